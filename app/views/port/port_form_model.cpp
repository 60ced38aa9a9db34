/*
 * Keeps five port texts in an array indexed by Field and derives what the form shows from it.
 * Construction fills the array from the patch config, and setText filters typing into it and emits
 * changed. The errors, the banner and the decision to save all rest on issues, which runs
 * validatePort over the array afresh on each call, so no message is stored that could go stale.
 */
#include "views/port/port_form_model.h"

#include "providers/config.h"

namespace {

std::optional<qint64> portValueOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

PortFormModel::PortFormModel(QObject *parent) : SettingsViewModel(parent) { _load(); }

PortFormModel::PortFormModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent)
{
    _load();
}

void PortFormModel::_load()
{
    const PatchClashConfig patch = container().read(patchClashConfigProvider);
    // The order must follow the Field enum, because labels, validation and save pick entries by
    // that index.
    _texts = {QString::number(patch.mixedPort), QString::number(patch.port), QString::number(patch.socksPort),
              QString::number(patch.redirPort), QString::number(patch.tproxyPort)};
}

QStringList PortFormModel::labels() const
{
    const AppLocalizations texts = l10n();
    return {texts.mixedPort(), texts.port(), texts.socksPort(), texts.redirPort(), texts.tproxyPort()};
}

QStringList PortFormModel::texts() const { return QStringList(_texts.begin(), _texts.end()); }

void PortFormModel::setText(int field, const QString &text)
{
    if (field < 0 || field >= fieldCount)
        return;
    QString digits;
    // QChar::isDigit also accepts digits of other scripts, hence the ASCII test. "78-90123"
    // becomes "78901": the dash is dropped and the rest cut at maxLength.
    for (QChar c : text)
        if (c.isDigit() && c.unicode() < 128 && digits.size() < maxLength)
            digits.append(c);
    if (digits == _texts[std::size_t(field)])
        return;
    _texts[std::size_t(field)] = digits;
    Q_EMIT changed();
}

std::optional<QString> PortFormModel::validatePort(int field, const QString &text) const
{
    const AppLocalizations texts = l10n();
    const QString label = labels().value(field);
    if (text.isEmpty())
        return texts.emptyTip(label);
    const std::optional<qint64> value = portValueOf(text);
    if (!value)
        return texts.numberTip(label);
    // Zero is let through before the range and conflict checks, so several optional ports can be 0
    // together. A mixed port of 0 goes on and fails the range.
    if (optional(field) && *value == 0)
        return std::nullopt;
    if (*value < 1024 || *value > 49151)
        return texts.portTip(label);
    for (int other = 0; other < fieldCount; ++other) {
        // Compares numbers, not texts, so "07890" conflicts with "7890". An empty neighbour parses
        // to nullopt and matches nothing. Both fields of a clashing pair report it.
        if (other != field && portValueOf(_texts[std::size_t(other)]) == value)
            return texts.portConflictTip();
    }
    return std::nullopt;
}

QList<std::pair<int, QString>> PortFormModel::issues() const
{
    QList<std::pair<int, QString>> found;
    for (int field = 0; field < fieldCount; ++field)
        if (auto message = validatePort(field, _texts[std::size_t(field)]))
            found.append({field, *message});
    return found;
}

QStringList PortFormModel::errors() const
{
    QStringList out(fieldCount);
    for (const auto &[field, message] : issues())
        out[field] = message;
    return out;
}

QString PortFormModel::banner() const
{
    const auto found = issues();
    return found.isEmpty() ? QString() : found.first().second;
}

bool PortFormModel::save()
{
    if (!issues().isEmpty())
        return false;
    std::array<qint64, fieldCount> values{};
    // The dereference relies on the issues check above: a text that does not parse would already
    // have ended the save.
    for (int field = 0; field < fieldCount; ++field)
        values[std::size_t(field)] = *portValueOf(_texts[std::size_t(field)]);
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.mixedPort = values[mixedPort];
        patch.port = values[port];
        patch.socksPort = values[socksPort];
        patch.redirPort = values[redirPort];
        patch.tproxyPort = values[tproxyPort];
        return patch;
    });
    return true;
}

// Writes the config without reloading the texts, so the form must close or be built anew to show
// these values.
void PortFormModel::reset()
{
    container().notifier(patchClashConfigProvider)->update([](PatchClashConfig patch) {
        patch.mixedPort = 7890;
        patch.port = 0;
        patch.socksPort = 0;
        patch.redirPort = 0;
        patch.tproxyPort = 0;
        return patch;
    });
}
