/*
 * Connects a settings row to the state container through the functions its Setup carries. Values
 * are not cached: title, value and subtitle are worked out afresh on each call, and the
 * subscription just announces that they should be read again. What the user chose comes in by
 * change, submitText or submitList, which check the row's kind and the input before handing it to
 * write. write is the one place that calls the page's writer, so its failures are handled there.
 */
#include "widgets/config_item/config_item.h"

#include "common/print.h"

#include <exception>

ConfigItem::ConfigItem(state::ProviderContainer &container, Setup setup, QObject *parent)
    : QObject(parent), _container(&container), _setup(std::move(setup))
{
    // The callback holds a guarded pointer instead of a bare this, so a notification arriving
    // after the row is destroyed does nothing.
    QPointer<ConfigItem> self(this);
    _subscription = _setup.listen(*_container, [self] {
        if (!self)
            return;
        // Counted before the signal, so a handler that reads rebuilds() sees the new number. The
        // signals sent by write after a failure are not counted.
        ++self->_rebuilds;
        Q_EMIT self->valueChanged();
    });
}

QString ConfigItem::title() const { return _setup.titleOf ? _setup.titleOf(currentAppLocalizations()) : QString(); }

QVariant ConfigItem::value() const { return _setup.read(*_container); }

QString ConfigItem::subtitle() const
{
    // An empty list shows the "none" text, while three entries show itemsCount(3). Toggle and
    // options rows have no subtitle.
    const AppLocalizations l10n = currentAppLocalizations();
    switch (_setup.kind) {
    case Text:
        return value().toString();
    case List: {
        const qsizetype count = value().toStringList().size();
        return count == 0 ? l10n.none() : l10n.itemsCount(qint64(count));
    }
    case Toggle:
    case Options:
        break;
    }
    return QString();
}

QVariantList ConfigItem::options() const
{
    QVariantList indices;
    // Three labels give 0, 1, 2; these are the indices change expects back for an options row.
    for (int i = 0; i < _setup.optionLabels.size(); ++i)
        indices.push_back(i);
    return indices;
}

void ConfigItem::write(const QVariant &value)
{
    try {
        _setup.write(*_container, value);
    } catch (const std::exception &error) {
        CommonPrint::log(QStringLiteral("%1 failed: %2").arg(title(), QString::fromUtf8(error.what())));
        Q_EMIT valueChanged(); // the control shows the stored value again
    } catch (...) {
        // Catches what does not derive from std::exception and so has no what() to log.
        CommonPrint::log(QStringLiteral("%1 failed: unknown error").arg(title()));
        Q_EMIT valueChanged();
    }
}

void ConfigItem::change(const QVariant &value)
{
    if (_setup.kind == Toggle) {
        write(QVariant(value.toBool()));
    } else if (_setup.kind == Options) {
        // toInt gives 0 for text that is no number, so without ok such a value would pick the
        // first option. With three options, 0 to 2 are written and -1 or 3 is dropped. The options
        // writer indexes its vector unchecked and relies on this test.
        bool ok = false;
        const int index = value.toInt(&ok);
        if (ok && index >= 0 && index < _setup.optionLabels.size())
            write(QVariant(index));
    }
}

std::optional<QString> ConfigItem::normalize(const std::optional<QString> &text) const
{
    if (!text)
        return std::nullopt;
    if (_setup.normalizer) {
        // A normaliser that gives nothing means "no replacement", and the text stays as entered.
        if (auto replaced = _setup.normalizer(*text))
            return replaced;
    }
    return text;
}

QString ConfigItem::validate(const QString &text) const
{
    const AppLocalizations l10n = currentAppLocalizations();
    // The check sees the normalised text, not the typed one. If that is empty, the validator is
    // skipped and allowEmpty alone decides.
    const std::optional<QString> n = normalize(text);
    if (n && !n->isEmpty())
        return _setup.validator ? _setup.validator(*n, l10n).value_or(QString()) : QString();
    return _setup.allowEmpty ? QString() : l10n.emptyTip(title());
}

void ConfigItem::submitText(const QVariant &result)
{
    if (_setup.kind != Text || !result.isValid() || result.isNull())
        return; // cancelled
    const std::optional<QString> n = normalize(result.toString());
    // validate normalises its argument again, so the normaliser must leave its own output
    // unchanged for the checked text and the written text to be the same.
    if (!n || !validate(*n).isEmpty())
        return;
    if (*n != value().toString())
        write(QVariant(*n));
}

void ConfigItem::submitList(const QStringList &entries)
{
    if (_setup.kind != List)
        return;
    // The comparison includes order, so moving an entry without altering its text is still
    // written.
    if (entries != value().toStringList())
        write(QVariant(entries));
}

ListEditModel *ConfigItem::listEditor()
{
    if (_setup.kind != List)
        return nullptr;
    TextValidator validator;
    if (_setup.itemValidator) {
        // The messages are copied into the check, so an open editor keeps the language it was
        // opened with.
        const AppLocalizations l10n = currentAppLocalizations();
        validator = [check = _setup.itemValidator, l10n](const std::optional<QString> &text) {
            return check(text.value_or(QString()), l10n);
        };
    }
    // Created without a parent, which is what lets the QML engine take ownership of it.
    return new ListEditModel(*_container, title(), value().toStringList(), _setup.maxLength, std::move(validator));
}

ConfigItem *ConfigTextItem::make(state::ProviderContainer &container, QObject *parent) const
{
    ConfigItem::Setup setup;
    setup.kind = ConfigItem::Text;
    setup.titleOf = titleOf;
    // The closures copy the functions they need and not this, so the row stays valid when the item
    // that made it was a temporary.
    auto read = selector.read;
    setup.read = [read](state::ProviderContainer &c) { return QVariant(read(c)); };
    setup.listen = selector.listen;
    auto writer = onChanged;
    setup.write = [writer](state::ProviderContainer &c, const QVariant &v) { writer(c, v.toString()); };
    setup.maxLength = maxLength;
    setup.numberKeyboard = numberKeyboard;
    setup.validator = validator;
    setup.normalizer = normalizer;
    setup.allowEmpty = allowEmpty;
    return new ConfigItem(container, std::move(setup), parent);
}

ConfigItem *ConfigListEditItem::make(state::ProviderContainer &container, QObject *parent) const
{
    ConfigItem::Setup setup;
    setup.kind = ConfigItem::List;
    setup.titleOf = titleOf;
    auto read = selector.read;
    setup.read = [read](state::ProviderContainer &c) { return QVariant(read(c)); };
    setup.listen = selector.listen;
    auto writer = onChanged;
    setup.write = [writer](state::ProviderContainer &c, const QVariant &v) { writer(c, v.toStringList()); };
    setup.maxLength = maxLength;
    setup.itemValidator = itemValidator;
    return new ConfigItem(container, std::move(setup), parent);
}

std::function<std::optional<QString>(const QString &)> ConfigListEditItem::boundValidator() const
{
    // An empty function tells the caller there is nothing to check, so it must be tested before it
    // is called.
    if (!itemValidator)
        return {};
    auto check = itemValidator;
    const AppLocalizations l10n = currentAppLocalizations();
    return [check, l10n](const QString &text) { return check(text, l10n); };
}
