// The settings pages end to end: the stand-in core started by the real
// CoreService, a file profile applied, and the settings following through
// the core container: an override re-applies the profile, a live setting
// costs one update call, presets reach the rules of the configuration.
#include "views/general/general_page_model.h"
#include "views/override/override_editor_model.h"
#include "views/port/port_form_model.h"
#include "views/rules/added_rules_model.h"
#include "views/rules/rule_presets.h"

#include "providers/core_container.h"

#include "core_fixture.h"
#include "shell_recorder.h"

#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace state_testing;
using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

#ifndef _WIN32

namespace {

class SettingsCoreTest : public CoreActionsTest {
protected:
    void SetUp() override
    {
        CoreActionsTest::SetUp();
        _methods["validateConfig"] = {{"result", ""}};
        _methods["updateConfig"] = {{"result", ""}};
        // The profile's own DNS and TUN settings.
        _methods["getProfileBase"] = {
            {"result",
             {{"config",
               {{"dns", {{"enable", true}, {"enhanced-mode", "redir-host"}, {"nameserver", {"223.5.5.5"}}}},
                {"tun", {{"mtu", 1400}}},
                {"rules", {"MATCH,DIRECT"}}}},
              {"digest", "d"},
              {"match-rules", Json::array()},
              {"proxies", 1}}}};
        writeScript();
        Profile profile;
        profile.id = 1;
        profile.label = "File";
        profile.type = ProfileType::file;
        useProfiles({profile}, 1);
        startCore();
        ASSERT_TRUE(runTask(setup()->applyProfile(false), 20s));
        _owner = std::make_unique<CoreContainer>(*container);
    }
    void TearDown() override
    {
        // Lets the last application finish its follow-up calls (groups,
        // providers) before the core goes, so no task is left waiting on it.
        spinFor(300ms);
        _owner.reset();
        CoreActionsTest::TearDown();
    }
    // Steps past the debounce and waits for the hand-over number `times`.
    bool applied(std::size_t times)
    {
        clock.advance(700ms);
        return received("setupConfig", times) && spinUntil([&] { return setup()->appliedInputs().has_value(); });
    }

    // The configuration last handed over: the profile's base with its overlay.
    QString lastSetup() const
    {
        std::string text;
        for (const Json &frame : frames())
            if (frame["method"] == "setupConfig")
                text = frame["arguments"]["base"].value("overlay", "");
        return QString::fromStdString(text);
    }

    std::unique_ptr<CoreContainer> _owner;
    ShellRecorder shell;
};

TEST_F(SettingsCoreTest, OverridesReachTheCoreAndRemovingThemRestoresTheProfilesOwn)
{
    const QString before = lastSetup();
    ASSERT_TRUE(before.contains("enhanced-mode: \"redir-host\"")) << before.toStdString();
    ASSERT_TRUE(before.contains("mtu: 1400"));
    ASSERT_EQ(count("setupConfig"), 1u);

    OverrideEditorModel dns(*container, QStringLiteral("dns"));
    OverrideEditorModel tun(*container, QStringLiteral("tun"));
    dns.add(QStringLiteral("enhanced-mode"));
    dns.setValue(QStringLiteral("enhanced-mode"), QStringLiteral("fakeIp"));
    tun.add(QStringLiteral("mtu"));
    EXPECT_EQ(tun.submitText(QStringLiteral("mtu"), QStringLiteral("1500")), QString());
    ASSERT_TRUE(applied(2));
    spinFor(100ms);
    EXPECT_EQ(count("setupConfig"), 2u) << "one re-application for the burst";
    const QString overridden = lastSetup();
    EXPECT_TRUE(overridden.contains("enhanced-mode: \"fake-ip\"")) << overridden.toStdString();
    EXPECT_TRUE(overridden.contains("mtu: 1500")) << overridden.toStdString();
    EXPECT_TRUE(overridden.contains("223.5.5.5")) << "the profile's nameserver stays";

    dns.remove(QStringLiteral("enhanced-mode"));
    tun.remove(QStringLiteral("mtu"));
    ASSERT_TRUE(applied(3));
    const QString restored = lastSetup();
    EXPECT_TRUE(restored.contains("enhanced-mode: \"redir-host\"")) << restored.toStdString();
    EXPECT_TRUE(restored.contains("mtu: 1400")) << restored.toStdString();
    EXPECT_FALSE(restored.contains("mtu: 1500"));
    EXPECT_TRUE(shell.notices.empty());
}

TEST_F(SettingsCoreTest, ALogLevelChangeAndThePortFormEachCostOneUpdateCall)
{
    GeneralPageModel page(*container);
    page.setLogLevel(QStringLiteral("debug"));
    clock.advance(1s);
    ASSERT_TRUE(received("updateConfig", 1));
    spinFor(100ms);
    EXPECT_EQ(count("updateConfig"), 1u);
    EXPECT_EQ(count("setupConfig"), 1u) << "a live setting re-applies nothing";

    PortFormModel form(*container);
    form.setText(PortFormModel::mixedPort, QStringLiteral("7999"));
    ASSERT_TRUE(form.save());
    clock.advance(1s);
    ASSERT_TRUE(received("updateConfig", 2));
    std::vector<Json> updates;
    for (const Json &frame : frames())
        if (frame["method"] == "updateConfig")
            updates.push_back(frame["arguments"]);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].value("log-level", ""), "debug") << updates[0].dump();
    EXPECT_EQ(updates[1].value("mixed-port", 0), 7999) << updates[1].dump();
}

TEST_F(SettingsCoreTest, APresetsRulesReachTheRulesSection)
{
    AddedRulesModel page(*container);
    ASSERT_TRUE(spinUntil([&] { return container->read(globalRulesProvider).hasData(); }));
    RulePresetSheetModel *sheet = page.makePresetSheet();
    sheet->toggle(2); // Block DNS over TLS
    sheet->confirm();
    ASSERT_TRUE(spinUntil([&] { return container->notifier(globalRulesProvider)->writes().pending() == 0; }));
    clock.advance(1ms); // the setup state nothing watches is let go and read anew
    ASSERT_TRUE(runTask(setup()->applyProfile(true), 20s));
    const QString text = lastSetup();
    EXPECT_TRUE(text.contains("DST-PORT,853,REJECT")) << text.toStdString();
    EXPECT_LT(text.indexOf("DST-PORT,853,REJECT"), text.indexOf("MATCH,DIRECT")) << "added rules come first";
}

} // namespace

#endif
