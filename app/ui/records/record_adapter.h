#pragma once
// RecordAdapter shows a record (models/record.h) to QML: one property per
// field of its VELNOR_RECORD list, under the field's name, each with its own
// change signal, so a binding to `settings.mixedPort` wakes only when that
// field changes. Field values take the forms of ui/records/qml_value.h; a
// field that is itself a record is a nested RecordAdapter
// (`config.patchClashConfig.tun.enable`).
//
// The record belongs to its owner (in the app, the state container). A write
// from QML never changes the adapter by itself: the adapter makes the whole
// new record and hands it to the owner's callback; the owner decides and, when
// it takes the record, passes it back with setRecord. A write to a nested
// field reaches the owner as a new top-level record too.
//
//   auto *adapter = new RecordAdapter(config, [this](Config next) { _store.set(std::move(next)); }, parent);
//   ...                                            // and whenever the owner's record changes:
//   adapter->setRecord(_store.value());            // notifies the changed fields only
//
// A value QML writes that the field cannot hold (a text for a number, 7.5 for
// an integer, an unknown wire name, a record object for a nested record) is
// refused with a warning and changes nothing. Field names must differ from
// the names QQmlPropertyMap keeps for itself (keys, valueChanged, destroyed,
// deleteLater, objectName).

#include "models/record.h"
#include "ui/records/qml_value.h"

#include <QQmlPropertyMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

class RecordAdapter : public QQmlPropertyMap {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A record adapter is made by the owner of its record.")
public:
    // `write(R next)` receives every change QML asks for, as a whole record.
    template <records::Record R, class Write>
        requires std::is_invocable_v<Write &, R>
    RecordAdapter(R record, Write &&write, QObject *parent = nullptr)
        : QQmlPropertyMap(this, parent)
    {
        auto binding = std::make_unique<Binding<R>>(*this, std::move(record), std::function<void(R)>(std::forward<Write>(write)));
        Binding<R> &typed = *binding;
        _binding = std::move(binding);
        typed.publish();
    }
    ~RecordAdapter() override;

    // The owner's current record; notifies the fields that differ from the
    // record shown so far (nested adapters likewise). Throws std::logic_error
    // when R is not the adapter's record type.
    template <records::Record R>
    void setRecord(const R &record)
    {
        typed<R>().update(record);
    }

    template <records::Record R>
    const R &record() const
    {
        return typed<R>().record;
    }

protected:
    QVariant updateValue(const QString &key, const QVariant &input) override;

private:
    struct BindingBase {
        virtual ~BindingBase() = default;
        virtual QVariant write(const QString &key, const QVariant &input) = 0;
    };
    template <records::Record R>
    struct Binding;

    template <records::Record R>
    Binding<R> &typed() const
    {
        auto *binding = dynamic_cast<Binding<R> *>(_binding.get());
        if (!binding)
            throw std::logic_error("RecordAdapter: the adapter shows another record type");
        return *binding;
    }

    static QString keyOf(std::string_view name) { return QString::fromUtf8(name.data(), qsizetype(name.size())); }
    static void checkFieldName(std::string_view record, std::string_view field);
    static void refuse(std::string_view record, std::string_view field, const QVariant &input, const char *why);

    std::unique_ptr<BindingBase> _binding;
};

template <records::Record R>
struct RecordAdapter::Binding final : BindingBase {
    Binding(RecordAdapter &adapter, R record, std::function<void(R)> write)
        : adapter(adapter), record(std::move(record)), owner(std::move(write))
    {
    }

    RecordAdapter &adapter;
    R record;
    std::function<void(R)> owner;
    // The nested adapters of the fields that are records, by field name.
    std::unordered_map<std::string_view, RecordAdapter *> nested;

    template <class Visit>
    static void forEachField(Visit &&visit)
    {
        std::apply([&](const auto &...fields) { (visit(fields), ...); }, R::fields());
    }

    void publish()
    {
        forEachField([&](const auto &field) {
            using T = typename std::remove_cvref_t<decltype(field)>::Type;
            checkFieldName(R::recordName, field.name);
            if constexpr (records::Record<T>) {
                const auto member = field.member;
                auto *child = new RecordAdapter(
                    record.*member,
                    [this, member](T next) {
                        R whole = record;
                        whole.*member = std::move(next);
                        owner(std::move(whole));
                    },
                    &adapter);
                nested.emplace(field.name, child);
                adapter.insert(keyOf(field.name), QVariant::fromValue<QObject *>(child));
            } else {
                adapter.insert(keyOf(field.name), RecordQml::toVariant(record.*(field.member)));
            }
        });
    }

    void update(const R &next)
    {
        const R previous = std::exchange(record, next);
        forEachField([&](const auto &field) {
            using T = typename std::remove_cvref_t<decltype(field)>::Type;
            const T &value = record.*(field.member);
            if (records::valueEquals(previous.*(field.member), value))
                return;
            if constexpr (records::Record<T>)
                nested.at(field.name)->setRecord(value);
            else
                adapter.insert(keyOf(field.name), RecordQml::toVariant(value));
        });
    }

    // The value the property keeps after QML wrote `input` to it: the owner's
    // value once the owner has been asked.
    QVariant write(const QString &key, const QVariant &input) override
    {
        const QByteArray name = key.toUtf8();
        QVariant kept = adapter.value(key);
        forEachField([&](const auto &field) {
            using T = typename std::remove_cvref_t<decltype(field)>::Type;
            if (field.name != std::string_view(name.constData(), std::size_t(name.size())))
                return;
            if constexpr (records::Record<T>) {
                refuse(R::recordName, field.name, input, "a nested record changes field by field");
            } else {
                auto value = RecordQml::fromVariant<T>(input);
                if (!value) {
                    refuse(R::recordName, field.name, input, "the field cannot hold this value");
                    return;
                }
                if (records::valueEquals(record.*(field.member), *value))
                    return;
                R whole = record;
                whole.*(field.member) = std::move(*value);
                owner(std::move(whole));
                kept = RecordQml::toVariant(record.*(field.member));
            }
        });
        return kept;
    }
};
