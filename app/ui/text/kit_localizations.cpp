/*
 * Holds the one registered set of kit texts for the process and announces its replacement through
 * the locale notifier, so that a new registration and a change of locale reach QML by the same
 * signal. The labels of modal routes do not use that set: they choose between two built-in
 * languages by the current locale name.
 */
#include "ui/text/kit_localizations.h"

#include "l10n/messages_all.h"

#include <stdexcept>

namespace {

std::shared_ptr<const UiLocalizations> &installedUiTexts()
{
    static std::shared_ptr<const UiLocalizations> texts;
    return texts;
}

} // namespace

const UiLocalizations &UiLocalizations::of()
{
    const UiLocalizations *texts = maybeOf();
    if (!texts)
        throw std::logic_error("UiLocalizations::of: the app has registered no kit texts");
    // The reference does not share ownership: a later install() may free the texts behind it, so
    // callers should not keep it.
    return *texts;
}

const UiLocalizations *UiLocalizations::maybeOf() { return installedUiTexts().get(); }

void UiLocalizations::install(std::shared_ptr<const UiLocalizations> texts)
{
    // Stored before the signal, since listeners read the texts again while it is emitted.
    installedUiTexts() = std::move(texts);
    // Everything bound to a text reads it again, as after a change of locale.
    Q_EMIT localeNotifier().localeChanged();
}

UiLocalizationsObject::UiLocalizationsObject(QObject *parent) : QObject(parent)
{
    connect(&localeNotifier(), &LocaleNotifier::localeChanged, this, &UiLocalizationsObject::changed);
}

namespace {

bool chineseTexts()
{
    const std::optional<QString> locale = currentLocaleName();
    // Any name beginning with "zh" counts, such as "zh_TW"; with no locale set the labels are
    // English.
    return locale && locale->startsWith(QLatin1String("zh"));
}

} // namespace

QString modalBarrierDismissLabel() { return chineseTexts() ? QStringLiteral("关闭") : QStringLiteral("Dismiss"); }

QString scrimLabel() { return chineseTexts() ? QStringLiteral("纱罩") : QStringLiteral("Scrim"); }

QString bottomSheetLabel() { return chineseTexts() ? QStringLiteral("底部动作条") : QStringLiteral("Bottom Sheet"); }

QString dialogLabel() { return chineseTexts() ? QStringLiteral("对话框") : QStringLiteral("Dialog"); }

QString scrimOnTapHint(const QString &contentName)
{
    return (chineseTexts() ? QStringLiteral("关闭") : QStringLiteral("Close ")) + contentName;
}
