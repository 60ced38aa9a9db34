/*
 * Passes QML's writes on to the typed binding, and supplies the field-name check and the refusal
 * warning that the binding calls.
 */
#include "ui/records/record_adapter.h"

#include <QDebug>

#include <array>
#include <string>

RecordAdapter::~RecordAdapter() = default;

QVariant RecordAdapter::updateValue(const QString &key, const QVariant &input)
{
    // The property map stores whatever this returns, so a refused write must give back the old
    // value.
    return _binding->write(key, input);
}

void RecordAdapter::checkFieldName(std::string_view record, std::string_view field)
{
    // Members of QQmlPropertyMap and QObject that a property may not shadow.
    static constexpr std::array<std::string_view, 7> kept{"keys",      "valueChanged", "QObject",          "destroyed",
                                                          "deleteLater", "objectName", "objectNameChanged"};
    for (std::string_view name : kept) {
        if (field == name) {
            throw std::logic_error("RecordAdapter: the field " + std::string(record) + "." + std::string(field) +
                                   " has a name QML objects keep for themselves");
        }
    }
}

void RecordAdapter::refuse(std::string_view record, std::string_view field, const QVariant &input, const char *why)
{
    // An invalid QVariant has a null type name, hence the fallback. Passing all texts to one arg()
    // call keeps a "%1" inside them from being substituted again.
    qWarning().noquote() << QStringLiteral("RecordAdapter: %1.%2 keeps its value: %3 (%4)")
                                .arg(keyOf(record), keyOf(field), QString::fromUtf8(why),
                                     QString::fromUtf8(input.metaType().name() ? input.metaType().name() : "undefined"));
}
