// The root's theme cache over a real container: which setting changes
// build which brightness's theme again.
#include "common/scheduling/clock.h"
#include "providers/config.h"
#include "providers/shell_state.h"
#include "providers/state/container.h"
#include "root/app_theme.h"
#include "ui/theme/elevated_surface_theme.h"
#include "ui/theme/theme_extensions.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Checks which setting changes make the theme cache build a brightness's theme again, where the
// font family comes from and which colour scheme raised surfaces take. ThemeBuilds puts a counting
// builder behind a real cache and a real provider container. A row fills the cache, sets the
// counts to zero, changes one setting and asks for both themes again, so the counts are the builds
// which that change caused. The other tests call buildAppTheme directly, and the last one hands
// its result to a scope with nested surfaces.
struct ThemeBuilds {
    ManualClock clock;
    state::ProviderContainer container{{}, clock};
    int light = 0;
    int dark = 0;
    // The builder runs only when the cache has no fitting theme, so its counters tell a rebuild
    // from a reuse. It captures this, so an instance must stay where it was made.
    AppThemeCache cache{[this](Brightness brightness, const AppThemeInputs &inputs, const QList<QLocale> &locales) {
        ++(brightness == Brightness::dark ? dark : light);
        return buildAppTheme(brightness, inputs, locales);
    }};

    void watch()
    {
        // The locales are worked out again on each call, so a changed locale setting reaches the
        // cache through both the inputs and the list.
        const QList<QLocale> locales =
            appThemeLocales(container.read(appSettingProvider).locale, {QLocale(QStringLiteral("en_US"))});
        for (Brightness brightness : {Brightness::light, Brightness::dark})
            cache.theme(brightness, appThemeInputs(container, brightness, locales), locales);
    }
    void theme(const std::function<void(ThemeProps &)> &change)
    {
        // Starts from the stored props, so a row changes its one field and the others keep their
        // values.
        ThemeProps props = container.read(themeSettingProvider);
        change(props);
        container.notifier(themeSettingProvider)->setState(props);
    }
};

} // namespace

TEST(AppThemeCacheTest, OnlyTheInputsOfABrightnessRebuildItsTheme)
{
    struct Row {
        const char *change;
        std::function<void(ThemeBuilds &)> apply;
        int light;
        int dark;
    };
    // The two numbers of a row are the expected light and dark builds. The theme mode gives 0 and
    // 0: it selects between the themes but is an input of neither.
    const std::vector<Row> rows = {
        {"theme mode only", [](ThemeBuilds &b) { b.theme([](ThemeProps &t) { t.themeMode = ThemeMode::dark; }); }, 0, 0},
        {"primary colour", [](ThemeBuilds &b) { b.theme([](ThemeProps &t) { t.primaryColor = 0xFF00AA55; }); }, 1, 1},
        {"font family", [](ThemeBuilds &b) { b.theme([](ThemeProps &t) { t.fontFamily = "Noto Sans"; }); }, 1, 1},
        {"locale", [](ThemeBuilds &b) {
             AppSettingProps app = b.container.read(appSettingProvider);
             app.locale = "zh_CN";
             b.container.notifier(appSettingProvider)->setState(app);
         }, 1, 1},
        {"pure black", [](ThemeBuilds &b) { b.theme([](ThemeProps &t) { t.pureBlack = true; }); }, 1, 1},
        {"the system's dark seed, no colour of the user's", [](ThemeBuilds &b) {
             b.theme([](ThemeProps &t) { t.primaryColor.reset(); });
             b.watch();
             // Dropping the user's colour may rebuild themes by itself. Those builds are made by
             // the watch above and cleared here, so only the new dark seed is counted: 0 light, 1
             // dark.
             b.light = b.dark = 0;
             DynamicColors colors = b.container.read(dynamicColorProvider);
             colors.darkSeed = 0xFF884400;
             b.container.notifier(dynamicColorProvider)->setState(colors);
         }, 0, 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.change);
        ThemeBuilds builds;
        builds.watch();
        EXPECT_EQ(builds.light, 1);
        EXPECT_EQ(builds.dark, 1);
        // The first watch filled the empty cache with one build each; clearing the counts leaves
        // only what the row causes.
        builds.light = builds.dark = 0;
        row.apply(builds);
        builds.watch();
        EXPECT_EQ(builds.light, row.light);
        EXPECT_EQ(builds.dark, row.dark);
    }
}

TEST(AppThemeCacheTest, FontFamilyComesFromTheUserOrTheLocales)
{
    ColorScheme scheme;
    AppThemeInputs inputs{scheme, QStringLiteral("zh_CN"), std::nullopt, std::nullopt, false};
    const QList<QLocale> chinese = appThemeLocales(std::string("zh_CN"), {QLocale(QStringLiteral("en_US"))});
    // The settings' locale comes first and the system's en_US after it, which makes two. With no
    // font chosen by the user, the leading zh_CN decides the family.
    ASSERT_EQ(chinese.size(), 2);
    EXPECT_EQ(chinese.first().name(), QStringLiteral("zh_CN"));
    EXPECT_EQ(buildAppTheme(Brightness::light, inputs, chinese).fontFamily, QStringLiteral("Microsoft YaHei UI"));
    inputs.fontFamily = QStringLiteral("Noto Sans");
    const AppTheme chosen = buildAppTheme(Brightness::dark, inputs, chinese);
    EXPECT_EQ(chosen.fontFamily, QStringLiteral("Noto Sans"));
    // The chosen family has to reach the text slots too, not just the theme's own field.
    EXPECT_EQ(chosen.textTheme[TextThemeSlot::bodyLarge].family, QStringLiteral("Noto Sans"));
    ASSERT_TRUE(chosen.elevatedScheme.has_value());
    // A settings locale that names nothing leaves the system's alone.
    EXPECT_EQ(appThemeLocales(std::string("a_b_c_d"), {QLocale(QStringLiteral("en_US"))}).size(), 1);
}

TEST(AppThemeScopeTest, RaisedLayersTakeTheElevatedSchemeTheThemeCarries)
{
    // The app's colours, not the kit's default seed: raised layers follow
    // the scheme the root was handed, its elevated form in the dark, and the
    // grey dark scheme when the page is pure black.
    const ColorScheme light = seededColorScheme(Brightness::light, 0xFFFF5722);
    const ColorScheme dark = seededColorScheme(Brightness::dark, 0xFFFF5722);
    const ColorScheme black = ColorSchemeExtension::toPureBlack(dark, true);
    const QString names = QStringLiteral("en_US");
    const QList<QLocale> locales{QLocale(names)};
    // The rows run in order on the same scope. The last repeats the first, so that going from pure
    // black back to light must drop the elevated scheme the dark themes carried.
    const struct {
        Brightness brightness;
        AppThemeInputs inputs;
        ColorScheme raised;
    } cases[] = {
        {Brightness::light, {light, names, std::nullopt, std::nullopt, false}, light},
        {Brightness::dark, {dark, names, std::nullopt, std::nullopt, false}, elevated(dark)},
        {Brightness::dark, {black, names, dark, std::nullopt, true}, dark},
        {Brightness::light, {light, names, std::nullopt, std::nullopt, false}, light},
    };
    AppThemeScope root;
    ElevatedSurfaceTheme sheet;
    // Parent items only link the scopes and own nothing; the locals are destroyed in reverse
    // order, popup first and root last.
    sheet.setParentItem(&root);
    ElevatedSurfaceTheme popup;
    popup.setParentItem(&sheet);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inputs.pureBlack ? "pure black" : c.brightness == Brightness::dark ? "dark" : "light");
        const AppTheme theme = buildAppTheme(c.brightness, c.inputs, locales);
        EXPECT_EQ(theme.elevatedScheme.has_value(), c.brightness == Brightness::dark);
        root.setAppTheme(theme);
        EXPECT_EQ(root.scheme(), c.inputs.scheme);
        EXPECT_EQ(sheet.scheme(), c.raised);
        // A popup raised from the sheet looks like the sheet.
        EXPECT_EQ(popup.scheme(), c.raised);
    }
}
