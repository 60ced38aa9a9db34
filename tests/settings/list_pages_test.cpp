// The excluded Wi-Fi names and the user agents pages over the real settings
// notifiers and file.
#include "views/on_demand/on_demand_model.h"
#include "views/rules/rule_form_model.h"
#include "views/user_agents/user_agents_model.h"

#include "settings_fixture.h"

#include <gmock/gmock.h>

using namespace settings_testing;
using ::testing::ElementsAre;

namespace {

using ListPagesTest = SettingsPageTest;

TEST_F(ListPagesTest, ExcludedWifiNamesAddEditReorderSelectAndDelete)
{
    OnDemandModel page(*container);
    EXPECT_TRUE(page.isEmpty());
    EXPECT_FALSE(page.showsPrerequisites());
    EXPECT_EQ(page.validateName(QString(), QString(), false), QStringLiteral("SSID cannot be empty"));

    page.add(QStringLiteral("home"));
    page.add(QStringLiteral("  "));                       // blanks are a name
    page.add(QStringLiteral("office"));
    page.add(QString(33, QLatin1Char('x')));               // cut to 32
    EXPECT_EQ(page.validateName(QStringLiteral("home"), QString(), false), QStringLiteral("SSID already exists"));
    page.add(QStringLiteral("home"));                      // refused
    EXPECT_EQ(page.names(), (QStringList{"home", "  ", "office", QString(32, QLatin1Char('x'))}));

    // Editing into an existing name is refused; into a new one moves it last.
    EXPECT_EQ(page.validateName(QStringLiteral("office"), QStringLiteral("home"), true), QStringLiteral("SSID already exists"));
    EXPECT_EQ(page.validateName(QStringLiteral("home"), QStringLiteral("home"), true), QString());
    page.update(QStringLiteral("home"), QStringLiteral("home"));
    EXPECT_EQ(page.names().first(), QStringLiteral("home")) << "unchanged keeps its place";
    page.update(QStringLiteral("home"), QStringLiteral("cafe"));
    EXPECT_EQ(page.names(), (QStringList{"  ", "office", QString(32, QLatin1Char('x')), "cafe"}));
    page.reorder(3, 0);
    EXPECT_EQ(page.names().first(), QStringLiteral("cafe"));
    Config saved = savedAfterDelay();
    EXPECT_THAT(saved.excludeSSIDs, ElementsAre("cafe", "  ", "office", std::string(32, 'x')));

    page.toggle(QStringLiteral("office"));
    EXPECT_TRUE(page.selecting());
    page.selectAll();
    EXPECT_EQ(page.selected().size(), 4);
    page.selectAll();
    EXPECT_FALSE(page.selecting());
    page.toggle(QStringLiteral("office"));
    page.deleteSelected();
    EXPECT_FALSE(page.selecting());
    EXPECT_EQ(page.names(), (QStringList{"cafe", "  ", QString(32, QLatin1Char('x'))}));
    page.selectAll();
    page.deleteSelected();
    EXPECT_TRUE(page.isEmpty());
    saved = savedAfterDelay();
    EXPECT_TRUE(saved.excludeSSIDs.empty());
}

TEST_F(ListPagesTest, UserAgentsShowTheChoiceAndSaveItWithAnyChange)
{
    UserAgentsModel page(*container);
    EXPECT_TRUE(page.defaultSelected());
    EXPECT_EQ(page.entries(), (QStringList{"zozed-oravu/v2.4.2", "ClashforWindows/0.19.23"}));

    // A choice that is not saved is shown last and saved with the next change.
    container->notifier(patchClashConfigProvider)->update([](PatchClashConfig p) {
        p.globalUa = "curl/8.0";
        return p;
    });
    EXPECT_EQ(page.entries().last(), QStringLiteral("curl/8.0"));
    EXPECT_EQ(page.selectedText(), QStringLiteral("curl/8.0"));
    page.add(QStringLiteral("  Mozilla/5.0  "));
    EXPECT_EQ(app().userAgents,
              (std::vector<std::string>{"zozed-oravu/v2.4.2", "ClashforWindows/0.19.23", "curl/8.0", "Mozilla/5.0"}));
    EXPECT_EQ(page.validateEntry(QStringLiteral(" Mozilla/5.0 "), QString(), false),
              QStringLiteral("User-Agent already exists"));
    EXPECT_EQ(page.validateEntry(QStringLiteral("  "), QString(), false), QStringLiteral("User-Agent cannot be empty"));

    // Editing the chosen entry keeps it chosen under its new text.
    page.edit(QStringLiteral("curl/8.0"), QStringLiteral("curl/8.1"));
    EXPECT_EQ(page.selectedText(), QStringLiteral("curl/8.1"));
    EXPECT_EQ(page.entries()[2], QStringLiteral("curl/8.1"));
    Config saved = savedAfterDelay();
    EXPECT_EQ(saved.patchClashConfig.globalUa, std::optional<std::string>("curl/8.1"));

    // Deleting the chosen one goes back to Default.
    page.remove(QStringLiteral("curl/8.1"));
    EXPECT_TRUE(page.defaultSelected());
    page.reorder(2, 0);
    EXPECT_EQ(page.entries().first(), QStringLiteral("Mozilla/5.0"));
    page.remove(QStringLiteral("Mozilla/5.0"));
    page.remove(QStringLiteral("zozed-oravu/v2.4.2"));
    EXPECT_FALSE(page.canSort()) << "one entry left";
    saved = savedAfterDelay();
    EXPECT_EQ(saved.patchClashConfig.globalUa, std::nullopt);
    EXPECT_EQ(saved.appSettingProps.userAgents, std::vector<std::string>{"ClashforWindows/0.19.23"});
}

// The limits of the name, user agent and rule content fields count the
// characters the user sees: a text of emoji (two UTF-16 units each) is kept
// whole up to the limit and cut after it, never in half.
TEST_F(ListPagesTest, LengthLimitsCountCharactersAsTheUserSeesThem)
{
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");
    const auto faces = [&](int count) { return face.repeated(count).toStdString(); };
    const auto text = [](const std::string &utf8) { return QString::fromStdString(utf8); };

    OnDemandModel wifi(*container);
    wifi.add(text(faces(32)));
    wifi.add(text("a" + faces(32)));
    ASSERT_EQ(wifi.names().size(), 2);
    EXPECT_EQ(wifi.names()[0].toStdString(), faces(32));
    EXPECT_EQ(wifi.names()[1].toStdString(), "a" + faces(31));
    EXPECT_EQ(wifi.validateName(text(faces(33)), QString(), false), QStringLiteral("SSID already exists"))
        << "checked as the 32 characters that are kept";

    UserAgentsModel agents(*container);
    agents.add(text(faces(513)));
    EXPECT_EQ(agents.entries().last().toStdString(), faces(512));

    RuleFormModel form(*container, std::nullopt);
    form.setContent(text(faces(1025)));
    EXPECT_EQ(form.content().toStdString(), faces(1024));
}

} // namespace
