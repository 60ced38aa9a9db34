/*
 * Gathers the theme's inputs from the state container, builds a theme from them and publishes it
 * through the root's scope. appThemeInputs reads the providers, AppThemeCache compares the result
 * with the inputs it kept and builds on a difference, and AppThemeScope answers the base class's
 * derive hooks with the schemes it was handed. A start theme waits in a static slot until a scope
 * takes it, so startWith has to run before that scope is constructed.
 */
#include "root/app_theme.h"

#include "l10n/locale_value.h"
#include "providers/config.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "ui/theme/theme_extensions.h"

AppTheme buildAppTheme(Brightness brightness, const AppThemeInputs &inputs, const QList<QLocale> &locales)
{
    AppTheme theme;
    theme.scheme = inputs.scheme;
    if (brightness == Brightness::dark)
        theme.elevatedScheme = inputs.schemeWithoutPureBlack ? *inputs.schemeWithoutPureBlack : elevated(inputs.scheme);
    const std::optional<QString> family = inputs.fontFamily ? inputs.fontFamily : appDefaultFontFamily(locales);
    theme.fontFamily = family.value_or(QString());
    theme.fontFallback = appFontFamilyFallback(inputs.fontFamily, locales);
    theme.textTheme = withAppTypography(
        TextTheme::uniform(theme.fontFamily, theme.fontFallback, inputs.scheme.get(ColorRole::onSurface)));
    return theme;
}

const AppTheme &AppThemeCache::theme(Brightness brightness, const AppThemeInputs &inputs,
                                     const QList<QLocale> &locales)
{
    // Slot 0 is light, slot 1 dark. The returned reference points into the slot, so a later build
    // for the same brightness overwrites what it refers to; copy the theme to keep it.
    std::optional<Entry> &entry = _entries[brightness == Brightness::dark ? 1 : 0];
    // `locales` itself is not compared. A change of it shows only through inputs.locales, so the
    // inputs must come from the same list.
    if (!entry || !(entry->inputs == inputs)) {
        ++_builds;
        entry = Entry{inputs, _build(brightness, inputs, locales)};
    }
    return entry->theme;
}

QList<QLocale> appThemeLocales(const std::optional<std::string> &settingsLocale, const QList<QLocale> &systemLocales)
{
    QList<QLocale> locales;
    const std::optional<QString> text =
        settingsLocale ? std::optional<QString>(QString::fromStdString(*settingsLocale)) : std::nullopt;
    if (const std::optional<LocaleValue> named = getLocaleForString(text))
        locales.append(QLocale(named->toString()));
    locales.append(systemLocales);
    return locales;
}

AppThemeInputs appThemeInputs(state::ProviderContainer &container, Brightness brightness,
                              const QList<QLocale> &locales)
{
    const ThemeProps theme = container.read(themeSettingProvider);
    AppThemeInputs inputs;
    inputs.scheme = container.read(genColorSchemeProvider(ColorSchemeRequest{brightness, std::nullopt}));
    QStringList names;
    for (const QLocale &locale : locales)
        names.append(locale.name());
    // Order counts: "de_DE,en_US" and "en_US,de_DE" are different inputs and cause a new build.
    inputs.locales = names.join(QLatin1Char(','));
    if (brightness == Brightness::dark && theme.pureBlack)
        inputs.schemeWithoutPureBlack = container.read(genColorSchemeProvider(ColorSchemeRequest{brightness, false}));
    if (theme.fontFamily)
        inputs.fontFamily = QString::fromStdString(*theme.fontFamily);
    inputs.pureBlack = theme.pureBlack;
    return inputs;
}

namespace {

struct StartTheme {
    AppTheme theme;
    double textScale = 1.0;
    bool reduceMotion = false;
};

std::optional<StartTheme> &startTheme()
{
    static std::optional<StartTheme> waiting;
    return waiting;
}

} // namespace

AppThemeScope::AppThemeScope(QQuickItem *parent) : ThemeScope(parent)
{
    // The exchange empties the slot, so one start theme serves one scope and a second scope begins
    // with the base's defaults.
    if (std::optional<StartTheme> start = std::exchange(startTheme(), std::nullopt)) {
        setAppTheme(start->theme);
        setTextScale(start->textScale);
        setReduceMotion(start->reduceMotion);
    }
}

void AppThemeScope::startWith(const AppTheme &theme, double textScale, bool reduceMotion)
{
    startTheme() = StartTheme{theme, textScale, reduceMotion};
}

void AppThemeScope::forgetStartTheme() { startTheme().reset(); }

void AppThemeScope::setAppTheme(const AppTheme &theme)
{
    // Both schemes are stored before setDark and rebuild, because the derive overrides below read
    // them.
    _scheme = theme.scheme;
    _elevated = theme.elevatedScheme;
    setDark(theme.scheme.isDark());
    // An equal text theme again would have every font below bound anew.
    if (!std::equal(std::begin(theme.textTheme.slots), std::end(theme.textTheme.slots), std::begin(textTheme().slots)))
        setTextTheme(theme.textTheme);
    rebuild();
}

ColorScheme AppThemeScope::deriveScheme() const
{
    return _scheme ? *_scheme : ThemeScope::deriveScheme();
}

std::optional<ColorScheme> AppThemeScope::deriveElevatedScheme() const
{
    // Tests _scheme, not _elevated: a light theme has no elevated scheme, and that absence must be
    // passed on instead of being filled by the base's derived one.
    return _scheme ? _elevated : ThemeScope::deriveElevatedScheme();
}
