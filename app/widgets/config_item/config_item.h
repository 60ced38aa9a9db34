#pragma once
// The four settings rows (toggle, options, text, list) as objects QML shows
// with the kit's ListItem. A row reads one selected value of the state
// container, tells QML only when that value changes, and hands what the user
// chose to the writer its page gives: an options choice always, a text only
// when its normalised form differs from the stored one, a list only when it
// differs entry by entry; a cancelled dialog writes nothing. A writer that
// throws is caught here, before the event loop: the failure is logged as
// "<row title> failed: <error>" and the row shows the stored value again.
//
//   auto *row = ConfigToggleItem{
//       selectOf(appSettingProvider, [](const AppSettingProps &p) { return p.autoLaunch; }),
//       &AppLocalizations::autoLaunch,
//       [](state::ProviderContainer &c, bool on) {
//           c.notifier(appSettingProvider)->update([&](auto s) { s.autoLaunch = on; return s; });
//       }}.make(container);

#include "l10n/app_localizations.h"
#include "providers/state/container.h"
#include "widgets/edit_view/edit_view_model.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// A watchable part of one provider's value: how to read it now and how to be
// told (only) when it changes by value.
template <class T>
struct ConfigSelector {
    std::function<T(state::ProviderContainer &)> read;
    std::function<std::shared_ptr<void>(state::ProviderContainer &, std::function<void()>)> listen;
};

template <class P, class Select>
auto selectOf(const P &provider, Select select)
    -> ConfigSelector<std::decay_t<std::invoke_result_t<Select, const typename P::State &>>>
{
    using S = std::decay_t<std::invoke_result_t<Select, const typename P::State &>>;
    const P *source = &provider;
    return ConfigSelector<S>{
        [source, select](state::ProviderContainer &container) { return container.read(*source, select); },
        [source, select](state::ProviderContainer &container, std::function<void()> onChange) {
            auto subscription = container.listen(*source, select,
                                                 [onChange](const S *, const S &) { onChange(); });
            return state::keptSubscription(std::move(subscription));
        }};
}

using ConfigTitleOf = std::function<QString(const AppLocalizations &)>;
template <class T>
using ConfigWriter = std::function<void(state::ProviderContainer &, const T &)>;

// What QML binds: one object per row, whatever its kind.
class ConfigItem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings pages.")
    Q_PROPERTY(int kind READ kind CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY valueChanged)
    // Toggle: bool; options: the index of the current option (-1 when it is
    // not offered); text: the text; list: the entries.
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY valueChanged)
    // Options: their indices and labels.
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(QStringList optionLabels READ optionLabels CONSTANT)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
    Q_PROPERTY(bool numberKeyboard READ numberKeyboard CONSTANT)
public:
    enum Kind { Toggle, Options, Text, List };
    Q_ENUM(Kind)

    struct Setup {
        Kind kind = Toggle;
        ConfigTitleOf titleOf;
        std::function<QVariant(state::ProviderContainer &)> read;
        std::function<std::shared_ptr<void>(state::ProviderContainer &, std::function<void()>)> listen;
        // Called with a value already checked; may throw.
        std::function<void(state::ProviderContainer &, const QVariant &)> write;
        QStringList optionLabels;
        int maxLength = -1;
        bool numberKeyboard = false;
        std::function<std::optional<QString>(const QString &, const AppLocalizations &)> validator;
        std::function<std::optional<QString>(const QString &)> normalizer;
        bool allowEmpty = false;
        // List: the check of one entry.
        std::function<std::optional<QString>(const QString &, const AppLocalizations &)> itemValidator;
    };

    ConfigItem(state::ProviderContainer &container, Setup setup, QObject *parent = nullptr);

    int kind() const { return _setup.kind; }
    QString title() const;
    QVariant value() const;
    QString subtitle() const;
    QVariantList options() const;
    QStringList optionLabels() const { return _setup.optionLabels; }
    int maxLength() const { return _setup.maxLength; }
    bool numberKeyboard() const { return _setup.numberKeyboard; }
    // How often the row was told its own value changed.
    int rebuilds() const { return _rebuilds; }

    // Toggle: the new bool; options: the chosen index.
    Q_INVOKABLE void change(const QVariant &value);
    // Text: the dialog's result; undefined or null when it was cancelled.
    Q_INVOKABLE void submitText(const QVariant &result);
    // Text: "" when the entered text may be confirmed, else the message.
    Q_INVOKABLE QString validate(const QString &text) const;
    // List: the editor's list when it closed.
    Q_INVOKABLE void submitList(const QStringList &entries);
    // List: a new editor of the current entries (owned by QML).
    Q_INVOKABLE ListEditModel *listEditor();

    // The text the normaliser makes of `text` (the text itself without one).
    std::optional<QString> normalize(const std::optional<QString> &text) const;

Q_SIGNALS:
    void valueChanged();

private:
    void write(const QVariant &value);

    state::ProviderContainer *_container;
    Setup _setup;
    std::shared_ptr<void> _subscription;
    int _rebuilds = 0;
};

struct ConfigToggleItem {
    ConfigSelector<bool> selector;
    ConfigTitleOf titleOf;
    ConfigWriter<bool> onChanged;

    ConfigItem *make(state::ProviderContainer &container, QObject *parent = nullptr) const
    {
        ConfigItem::Setup setup;
        setup.kind = ConfigItem::Toggle;
        setup.titleOf = titleOf;
        auto read = selector.read;
        setup.read = [read](state::ProviderContainer &c) { return QVariant(read(c)); };
        setup.listen = selector.listen;
        auto writer = onChanged;
        setup.write = [writer](state::ProviderContainer &c, const QVariant &v) { writer(c, v.toBool()); };
        return new ConfigItem(container, std::move(setup), parent);
    }
};

template <class T>
struct ConfigOptionsItem {
    ConfigSelector<T> selector;
    ConfigTitleOf titleOf;
    ConfigWriter<T> onChanged;
    std::vector<T> options;
    std::function<QString(const T &)> textOf;

    ConfigItem *make(state::ProviderContainer &container, QObject *parent = nullptr) const
    {
        ConfigItem::Setup setup;
        setup.kind = ConfigItem::Options;
        setup.titleOf = titleOf;
        for (const T &option : options)
            setup.optionLabels.push_back(textOf(option));
        auto read = selector.read;
        auto offered = options;
        setup.read = [read, offered](state::ProviderContainer &c) {
            const T current = read(c);
            for (std::size_t i = 0; i < offered.size(); ++i)
                if (offered[i] == current)
                    return QVariant(int(i));
            return QVariant(-1);
        };
        setup.listen = selector.listen;
        auto writer = onChanged;
        setup.write = [writer, offered](state::ProviderContainer &c, const QVariant &v) {
            writer(c, offered[std::size_t(v.toInt())]);
        };
        return new ConfigItem(container, std::move(setup), parent);
    }
};

struct ConfigTextItem {
    ConfigSelector<QString> selector;
    ConfigTitleOf titleOf;
    ConfigWriter<QString> onChanged;
    int maxLength = -1;
    bool numberKeyboard = false;
    std::function<std::optional<QString>(const QString &, const AppLocalizations &)> validator;
    std::function<std::optional<QString>(const QString &)> normalizer;
    bool allowEmpty = false;

    ConfigItem *make(state::ProviderContainer &container, QObject *parent = nullptr) const;
};

struct ConfigListEditItem {
    ConfigSelector<QStringList> selector;
    ConfigTitleOf titleOf;
    ConfigWriter<QStringList> onChanged;
    int maxLength = -1;
    std::function<std::optional<QString>(const QString &, const AppLocalizations &)> itemValidator;

    ConfigItem *make(state::ProviderContainer &container, QObject *parent = nullptr) const;
    // The editor's entry check bound to the current messages; empty without one.
    std::function<std::optional<QString>(const QString &)> boundValidator() const;
};
