/*
 * Reads and writes the app settings' locale for the language choice and supplies the page's texts.
 * No copy of the locale is kept: each read goes to the container, and both constructors watch the
 * settings that hold it.
 */
#include "views/tools/tools_page_model.h"

#include "l10n/locale_value.h"
#include "providers/config.h"
#include "velnor/l10n/velnor_tr.h"
#include "views/tools/settings_glyphs.h"

ToolsPageModel::ToolsPageModel(QObject *parent) : SettingsViewModel(parent)
{
    SettingsGlyphs::registerGlyphs();
    watch(appSettingProvider);
}

ToolsPageModel::ToolsPageModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent)
{
    SettingsGlyphs::registerGlyphs();
    watch(appSettingProvider);
}

QString ToolsPageModel::title() const { return velnor::tr(QStringLiteral("高级设置"), QStringLiteral("Advanced settings")); }

QString ToolsPageModel::locale() const
{
    const auto stored = container().read(appSettingProvider).locale;
    return stored ? QString::fromStdString(*stored) : QString();
}

QStringList ToolsPageModel::localeOptions() const { return {QString(), QStringLiteral("en"), QStringLiteral("zh_CN")}; }

// Built from localeOptions() in the same order, so a label's index is also the index of its
// option.
QStringList ToolsPageModel::localeOptionLabels() const
{
    QStringList out;
    for (const QString &option : localeOptions())
        out << localeText(option);
    return out;
}

QString ToolsPageModel::localeText(const QString &locale) const
{
    // When no locale value comes back, the text for Default is used.
    const std::optional<LocaleValue> value = getLocaleForString(locale.isEmpty() ? std::nullopt : std::optional(locale));
    return value ? LocaleL10n::label(*value) : l10n().defaultText();
}

void ToolsPageModel::setLocale(const QString &locale)
{
    // The update edits a copy of the settings and returns it, so the other settings keep their
    // values.
    container().notifier(appSettingProvider)->update([&](AppSettingProps app) {
        app.locale = locale.isEmpty() ? std::nullopt : std::optional(locale.toStdString());
        return app;
    });
}
