// Choosing the locale: name forms, the candidate chain over the tables, the locale text of
// the settings, the delegates and the one resolver of the app's locale.
#include "l10n_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/messages_en.h"
#include "l10n/messages_zh_CN.h"
#include "ui/text/kit_localizations.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Counts the locale changes that listeners are told about.
struct ChangeCounter {
    ChangeCounter() { QObject::connect(&localeNotifier(), &LocaleNotifier::localeChanged, &context, [this] { ++count; }); }
    QObject context;
    int count = 0;
};
} // namespace

TEST(LocaleNames, Forms)
{
    struct Case {
        QString name, canonical, languageAndRegion, languageOnly;
    };
    const Case cases[] = {
        {u"en"_s, u"en"_s, u"en"_s, u"en"_s},
        {u"EN"_s, u"EN"_s, u"EN"_s, u"en"_s},
        {u"en_US"_s, u"en_US"_s, u"en_US"_s, u"en"_s},
        {u"en-us"_s, u"en_US"_s, u"en-us"_s, u"en"_s},
        {u"zh-cn"_s, u"zh_CN"_s, u"zh-cn"_s, u"zh"_s},
        {u"zh_Hans_CN"_s, u"zh_Hans_CN"_s, u"zh_CN"_s, u"zh"_s},
        {u"zh-Hans-CN"_s, u"zh_Hans-CN"_s, u"zh_CN"_s, u"zh"_s},
        {u"zh_Hant_TW"_s, u"zh_Hant_TW"_s, u"zh_TW"_s, u"zh"_s},
        {u"fil_PH"_s, u"fil_PH"_s, u"fil_PH"_s, u"fil"_s},
        {u"garbage"_s, u"garbage"_s, u"garbage"_s, u"garbage"_s},
        {u"x"_s, u"x"_s, u"x"_s, u"x"_s},
        {u""_s, u""_s, u""_s, u""_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(LocaleNames::canonical(c.name), c.canonical);
        EXPECT_EQ(LocaleNames::languageAndRegion(c.name), c.languageAndRegion);
        EXPECT_EQ(LocaleNames::languageOnly(c.name), c.languageOnly);
    }
    EXPECT_EQ(LocaleNames::swapped(u"iw"_s), u"he"_s);
    EXPECT_EQ(LocaleNames::swapped(u"tl"_s), u"fil"_s);
    EXPECT_EQ(LocaleNames::swapped(u"in"_s), u"id"_s);
    EXPECT_EQ(LocaleNames::swapped(u"nb"_s), u"no"_s);
    EXPECT_EQ(LocaleNames::swapped(u"en"_s), u"en"_s);
    // The literal "fallback" comes last.
    EXPECT_EQ(LocaleNames::resolve(u"xx"_s, [](const QString &n) { return n == u"fallback"_s; }), u"fallback"_s);
    EXPECT_EQ(LocaleNames::resolve(u"iw_IL"_s, [](const QString &n) { return n == u"he"_s; }), u"he"_s);
}

TEST_F(L10nTest, LoadingANameSelectsItsTable)
{
    struct Case {
        const char16_t *name;
        const MessageLookupBase *table; // nullptr: English fallback texts
        bool initialized;
    };
    const Case cases[] = {
        {u"en", &messages_en::table(), true},         {u"en_US", &messages_en::table(), true},
        {u"en_GB", &messages_en::table(), true},      {u"EN", &messages_en::table(), true},
        {u"en-us", &messages_en::table(), true},      {u"zh_CN", &messages_zh_CN::table(), true},
        {u"zh-cn", &messages_zh_CN::table(), true},   {u"zh_Hans_CN", &messages_zh_CN::table(), true},
        {u"zh-Hans-CN", &messages_zh_CN::table(), true}, {u"zh", nullptr, false},
        {u"zh_TW", nullptr, false},                   {u"zh_Hant_TW", nullptr, false},
        {u"zh_HK", nullptr, false},                   {u"ja_JP", nullptr, false},
        {u"de_DE", nullptr, false},                   {u"garbage", nullptr, false},
        {u"", nullptr, false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        for (bool chineseFirst : {false, true}) {
            l10n_testing::resetLocaleState();
            if (chineseFirst) // a table registered earlier must not serve a name it does not match
                AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
            EXPECT_EQ(initializeMessages(LocaleNames::canonical(name)), c.initialized);
            const AppLocalizations l = AppLocalizations::load(*getLocaleForString(QString(name).replace(u'-', u'_')));
            const QString expected = c.table ? c.table->find(u"search"_s)->evaluate() : u"Search"_s;
            EXPECT_EQ(l.search(), expected);
        }
    }
}

TEST_F(L10nTest, CurrentLocaleAndTheInstanceForCodeWithoutAScreen)
{
    EXPECT_THROW(currentAppLocalizations(), std::logic_error);
    EXPECT_EQ(AppLocalizations().search(), u"Search"_s); // nothing loaded: English
    EXPECT_EQ(currentLocaleName(), std::nullopt);

    ChangeCounter changed;
    AppLocalizations::load(LocaleValue(u"zh"_s, u"Hans"_s, u"CN"_s));
    EXPECT_EQ(changed.count, 1);
    EXPECT_EQ(currentLocaleName(), u"zh_Hans_CN"_s);
    const AppLocalizations &current = currentAppLocalizations();
    EXPECT_EQ(current.search(), u"搜索"_s);
    // Instances are interchangeable: the kept one follows later loads.
    AppLocalizations::load(LocaleValue(u"en"_s));
    EXPECT_EQ(current.search(), u"Search"_s);
    // A region that is present but empty loads the language alone.
    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u""_s));
    EXPECT_EQ(currentLocaleName(), u"zh"_s);
    EXPECT_EQ(current.search(), u"Search"_s);
    // Switching back builds nothing new and finds the registered table again.
    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    EXPECT_EQ(current.search(), u"搜索"_s);
}

TEST(LocaleValue, FromTheSettingsText)
{
    EXPECT_EQ(getLocaleForString(std::nullopt), std::nullopt);
    EXPECT_EQ(getLocaleForString(u"a_b_c_d"_s), std::nullopt);
    EXPECT_EQ(getLocaleForString(u"zh_CN"_s), LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    EXPECT_EQ(getLocaleForString(u"zh_Hans_CN"_s), LocaleValue(u"zh"_s, u"Hans"_s, u"CN"_s));
    EXPECT_EQ(getLocaleForString(u"en"_s)->toString(), u"en"_s);
    EXPECT_EQ(getLocaleForString(u""_s)->languageCode(), u""_s);
    EXPECT_EQ(getLocaleForString(u"zh_"_s)->regionCode(), u""_s);
    EXPECT_EQ(getLocaleForString(u"zh_Hans_CN"_s)->toString(), u"zh_Hans_CN"_s);
    // Deprecated codes read as their current ones.
    EXPECT_EQ(getLocaleForString(u"iw_IL"_s)->toString(), u"he_IL"_s);
    EXPECT_EQ(getLocaleForString(u"in"_s)->toString(), u"id"_s);
    EXPECT_EQ(getLocaleForString(u"mo_BU"_s)->toString(), u"ro_MM"_s);
    EXPECT_EQ(getLocaleForString(u"de_DD"_s)->toString(), u"de_DE"_s);
    EXPECT_EQ(LocaleValue::fromQLocale(QLocale(u"zh_CN"_s)), LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
}

TEST_F(L10nTest, LabelsAndDelegates)
{
    AppLocalizations::load(LocaleValue(u"en"_s));
    EXPECT_EQ(LocaleL10n::label(LocaleValue(u"en"_s)), u"English"_s);
    EXPECT_EQ(LocaleL10n::label(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s)), u"Simplified Chinese"_s);
    EXPECT_EQ(LocaleL10n::label(LocaleValue(u"fr"_s)), u"fr"_s);
    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    EXPECT_EQ(LocaleL10n::label(LocaleValue(u"en"_s)), u"英语"_s);
    EXPECT_EQ(LocaleL10n::label(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s)), u"中文简体"_s);

    const AppLocalizationDelegate app;
    const AppUiLocalizationsDelegate kit;
    EXPECT_EQ(AppLocalizationDelegate::supportedLocales(),
              (QList<LocaleValue>{LocaleValue(u"en"_s), LocaleValue(u"zh"_s, std::nullopt, u"CN"_s)}));
    for (const char16_t *name : {u"en", u"en_GB", u"zh_TW", u"zh_Hant_TW", u"ja_JP", u"de", u"", u"EN"}) {
        const LocaleValue locale = *getLocaleForString(QString::fromUtf16(name));
        const bool supported = locale.languageCode() == u"en"_s || locale.languageCode() == u"zh"_s;
        EXPECT_EQ(app.isSupported(locale), supported) << locale.toString().toStdString();
        EXPECT_EQ(kit.isSupported(locale), supported) << locale.toString().toStdString();
    }
    EXPECT_FALSE(app.shouldReload(AppLocalizationDelegate()));
    EXPECT_FALSE(kit.shouldReload(AppUiLocalizationsDelegate()));

    // The kit's texts are the app's texts of the same keys, ready as soon as load returns.
    const AppUiLocalizations ui = kit.load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    const AppLocalizations l = currentAppLocalizations();
    const std::pair<QString, QString> pairs[] = {
        {ui.back(), l.back()},       {ui.cancel(), l.cancel()},           {ui.clearSearch(), l.clearSearch()},
        {ui.hidePassword(), l.hidePassword()}, {ui.more(), l.more()},     {ui.noSearchResults(), l.noSearchResults()},
        {ui.reset(), l.reset()},     {ui.search(), l.search()},           {ui.showPassword(), l.showPassword()},
        {ui.sort(), l.sort()},       {ui.submit(), l.submit()},
    };
    for (const auto &[kitText, appText] : pairs)
        EXPECT_EQ(kitText, appText);
    EXPECT_EQ(ui.cancel(), u"取消"_s);
    EXPECT_EQ(ui.noSearchResults(), u"没有匹配的结果"_s);
    app.load(LocaleValue(u"en"_s));
    EXPECT_EQ(ui.cancel(), u"Cancel"_s);
}

TEST_F(L10nTest, OneResolverForStartUpAndTheRoot)
{
    const LocaleValue en(u"en"_s), zhCN(u"zh"_s, std::nullopt, u"CN"_s);
    const QList<LocaleValue> taiwan{LocaleValue(u"zh"_s, u"Hant"_s, u"TW"_s), en};
    struct Case {
        std::optional<QString> settings;
        QList<LocaleValue> system;
        LocaleValue expected;
    };
    const Case cases[] = {
        {u"en"_s, {zhCN}, en},
        {u"zh_CN"_s, {en}, zhCN},
        {u"zh_TW"_s, {en}, zhCN},          // same language: the supported Chinese table
        {u"ja_JP"_s, {zhCN}, en},          // a setting that names no supported language: English
        {u"a_b_c_d"_s, {zhCN}, zhCN},      // an unreadable setting follows the system
        {std::nullopt, taiwan, zhCN},
        {std::nullopt, {LocaleValue(u"ja"_s, std::nullopt, u"JP"_s), LocaleValue(u"zh"_s)}, zhCN},
        {std::nullopt, {LocaleValue(u"en"_s, std::nullopt, u"GB"_s)}, en},
        {std::nullopt, {}, en},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings.value_or(u"(system)"_s).toStdString());
        EXPECT_EQ(resolveAppLocale(c.settings, c.system), c.expected);
    }

    // Start-up and every later call land on the same name: one load, no switch.
    ChangeCounter changed;
    EXPECT_EQ(applyAppLocale(u"zh_TW"_s), zhCN);
    EXPECT_EQ(currentAppLocalizations().search(), u"搜索"_s);
    EXPECT_EQ(applyAppLocale(u"zh_TW"_s), zhCN);
    EXPECT_EQ(applyAppLocale(u"zh_CN"_s), zhCN);
    EXPECT_EQ(changed.count, 1);
    applyAppLocale(u"en"_s);
    EXPECT_EQ(changed.count, 2);
    EXPECT_EQ(currentAppLocalizations().search(), u"Search"_s);
}
