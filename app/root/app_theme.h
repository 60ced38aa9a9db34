#pragma once
// The application's themes, light and dark: the colour scheme of the
// brightness, the font family for the locales (or the user's) with its
// fallback, and the text theme built from them. AppThemeCache keeps one
// theme per brightness and builds it again only when its inputs change, so
// switching the theme mode reuses both. AppThemeScope is the theme scope of
// the root: it publishes the theme it is handed instead of deriving one from
// a seed.

#include "color/color_scheme.h"
#include "enum/enums.h"
#include "ui/text/text_style.h"
#include "ui/theme/theme_scope.h"

#include <QLocale>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace state {
class ProviderContainer;
}

// What one brightness's theme is made of.
struct AppThemeInputs {
    ColorScheme scheme;
    // The locales joined with ",": the settings' locale, then the system's.
    QString locales;
    // Dark with pure black on: the same scheme without pure black.
    std::optional<ColorScheme> schemeWithoutPureBlack;
    std::optional<QString> fontFamily;
    bool pureBlack = false;

    bool operator==(const AppThemeInputs &) const = default;
};

struct AppTheme {
    ColorScheme scheme;
    // Dark only: the scheme raised layers (sheets, popups) switch to, the
    // elevated form of the scheme, or with pure black on the scheme without
    // pure black, so that they stay grey over the black page.
    std::optional<ColorScheme> elevatedScheme;
    QString fontFamily;       // empty: the platform's default
    QStringList fontFallback;
    TextTheme textTheme;
};

// The theme of the inputs: the font family is the user's or the locales'
// default; the text theme carries it, its fallback and the on-surface colour.
AppTheme buildAppTheme(Brightness brightness, const AppThemeInputs &inputs, const QList<QLocale> &locales);

class AppThemeCache {
public:
    using Build = std::function<AppTheme(Brightness, const AppThemeInputs &, const QList<QLocale> &)>;
    explicit AppThemeCache(Build build = buildAppTheme) : _build(std::move(build)) {}

    // The cached theme of the brightness when its inputs are equal; else a
    // new one, kept for the brightness.
    const AppTheme &theme(Brightness brightness, const AppThemeInputs &inputs, const QList<QLocale> &locales);
    int builds() const { return _builds; }

private:
    struct Entry {
        AppThemeInputs inputs;
        AppTheme theme;
    };
    Build _build;
    std::array<std::optional<Entry>, 2> _entries;
    int _builds = 0;
};

// The locale list of the theme: the settings' locale when it names one,
// followed by the system's locales.
QList<QLocale> appThemeLocales(const std::optional<std::string> &settingsLocale, const QList<QLocale> &systemLocales);

// The inputs of the brightness's theme as the container holds them now.
AppThemeInputs appThemeInputs(state::ProviderContainer &container, Brightness brightness,
                              const QList<QLocale> &locales);

// The root's theme scope: shows the scheme and text theme it is given, and
// carries the theme's elevated scheme for raised layers.
class AppThemeScope : public ThemeScope {
    Q_OBJECT
    QML_ELEMENT
public:
    // Made with the theme of startWith() when one waits.
    explicit AppThemeScope(QQuickItem *parent = nullptr);
    void setAppTheme(const AppTheme &theme);
    // The theme, text scale and reduced-motion flag the next AppThemeScope
    // made starts with, so that the items below it are not first bound to a
    // default theme and then to this one (nor enter with motion the platform
    // turned off).
    static void startWith(const AppTheme &theme, double textScale, bool reduceMotion);
    // Drops a start theme that no scope took.
    static void forgetStartTheme();

protected:
    ColorScheme deriveScheme() const override;
    std::optional<ColorScheme> deriveElevatedScheme() const override;

private:
    std::optional<ColorScheme> _scheme;
    std::optional<ColorScheme> _elevated;
};
