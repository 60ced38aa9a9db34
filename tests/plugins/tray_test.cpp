/*
 * Tests the tray from its encoding up to the manager that keeps it current. TrayCodec turns a
 * TraySpec into channel values and numbered items, Tray sends them when the content changes and
 * routes selections back to callbacks, AppTray builds the spec from a TrayState, and TrayManager
 * decides when an update runs. A RecordingNative on the "tray" channel records the calls and also
 * sends events the other way. The manager test replaces the update with a coroutine held at a
 * gate, so that changes can be made while one is running.
 */
#include "plugins/tray/app_tray.h"
#include "plugins/tray/tray.h"
#include "recording_native.h"

#include "l10n/app_localizations.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "common/scheduling/completion.h"
#include "providers/shell_state.h"

#include "support/support.h"

#include <gtest/gtest.h>

using testing_support::runTask;
using testing_support::spinFor;
using testing_support::spinUntil;

namespace {

// The icon is fixed, so two specs from here differ only in tooltip and menu.
TraySpec spec(std::string toolTip, std::vector<TrayMenuItem> menu)
{
    return TraySpec{TrayIcon{"assets/images/tray/windows/status_1.ico", false, 16}, std::move(toolTip), std::move(menu)};
}

// Gives the same answer to every method, hide and openMenu included, since the handler ignores the
// call. It holds until the next answerShow.
void answerShow(RecordingNative &native, ChannelValue answer)
{
    native.answer = [answer](const MethodCall &, NativeResult &result) { result.success(answer); };
}

// Flattens a menu for comparison: a separator becomes "-" and a checked item gets a trailing "*",
// so a ticked TUN box reads "TUN*". Items without a "checked" key, such as plain actions, never
// equal true and stay unmarked.
std::vector<std::string> labels(const ChannelValue &menu)
{
    std::vector<std::string> result;
    for (const auto &item : *menu.toList()) {
        const std::string type = *item["type"].toString();
        if (type == "separator")
            result.push_back("-");
        else
            result.push_back(*item["label"].toString() + (item["checked"] == ChannelValue(true) ? "*" : ""));
    }
    return result;
}

} // namespace

TEST(TrayCodec, NumbersItemsFrom1024AndLeavesTheTitleOut)
{
    // Ids follow the position in the menu, starting at 1024, and separators use one up too: the
    // checkbox in third place is 1026, not 1025.
    const EncodedTray encoded = TrayCodec::encode(
        spec("tip", {TrayMenuAction{"Show", true, {}}, TrayMenuSeparator{}, TrayMenuCheckbox{"TUN", true, true, {}}}));
    ASSERT_EQ(encoded.menu.size(), 3u);
    EXPECT_EQ(encoded.menu[0], (ChannelValue::Map{{"id", 1024}, {"type", ChannelValue("action")},
                                                  {"label", ChannelValue("Show")}, {"enabled", true}}));
    EXPECT_EQ(encoded.menu[1], (ChannelValue::Map{{"id", 1025}, {"type", ChannelValue("separator")}}));
    EXPECT_EQ(encoded.menu[2], (ChannelValue::Map{{"id", 1026}, {"type", ChannelValue("checkbox")},
                                                  {"label", ChannelValue("TUN")}, {"enabled", true},
                                                  {"checked", true}}));
    EXPECT_EQ(encoded.items.size(), 3u);
    EXPECT_EQ(encoded.json.find("title"), std::string::npos);
    EXPECT_NE(encoded.json.find("\"asset\":\"assets/images/tray/windows/status_1.ico\""), std::string::npos);
}

TEST(Tray, ShowsOnlyChangedContentAndSelectsFromTheShownMap)
{
    ChannelMessenger messenger;
    RecordingNative native("tray", messenger);
    answerShow(native, true);
    Tray tray(messenger);
    // Both hooks are replaced so that the id and the icon path in the sent arguments do not depend
    // on the machine.
    tray.trayId = [] { return std::string("VelnorVPN"); };
    tray.iconPath = [](const std::string &asset) { return "/opt/velnor/data/app/" + asset; };
    std::vector<std::string> ran;
    std::vector<TrayEvent> events;
    const int token = tray.listen([&](TrayEvent event) { events.push_back(event); });

    runTask(tray.openMenu());
    EXPECT_TRUE(native.calls.empty()) << "no openMenu before a show";

    // The two specs differ only in their callbacks. Callbacks do not count as content, so nothing
    // is sent the second time, yet the new callback must still replace the old one, or a click
    // would run a stale action.
    runTask(tray.show(spec("tip", {TrayMenuAction{"A", true, [&] { ran.push_back("a1"); }}, TrayMenuSeparator{}})));
    runTask(tray.show(spec("tip", {TrayMenuAction{"A", true, [&] { ran.push_back("a2"); }}, TrayMenuSeparator{}})));
    ASSERT_EQ(native.calls.size(), 1u) << "equal content: one show";
    // Refers into native.calls, which may move its elements when another call is recorded. It is
    // read only before the next show.
    const ChannelValue &arguments = native.calls[0].arguments;
    EXPECT_EQ(arguments["id"], ChannelValue("VelnorVPN"));
    EXPECT_EQ(arguments["icon"]["path"], ChannelValue("/opt/velnor/data/app/assets/images/tray/windows/status_1.ico"));
    EXPECT_EQ(arguments["icon"]["size"], ChannelValue(16));
    EXPECT_EQ(arguments["title"], ChannelValue(""));

    native.send("onMenuItemSelected", ChannelValue::Map{{"id", 1024}}); // the newest callback
    native.send("onMenuItemSelected", ChannelValue::Map{{"id", 1025}}); // a separator: nothing
    native.send("onMenuItemSelected", ChannelValue::Map{{"id", 999}});
    native.send("onMenuItemSelected", ChannelValue::Map{{"id", 1024.0}});
    native.send("onIconActivated");
    native.send("onMenuRequested");
    native.send("unknown");
    // Seven sends, seven answers: even the unknown method is answered, so this count shows that
    // all of them have been handled.
    ASSERT_TRUE(spinUntil([&] { return native.answers == 7; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"a2"}));
    // Only the first of the four selections raises an event. The separator, the id 999 and the
    // floating-point 1024.0 match no selectable item and are passed over.
    EXPECT_EQ(events, (std::vector<TrayEvent>{TrayEvent::menuItemSelected, TrayEvent::iconActivated,
                                              TrayEvent::menuRequested}));

    // Refused content is sent again next time and keeps the old map.
    answerShow(native, ChannelValue());
    // A null answer means the show was refused, so this content is not remembered as shown. That
    // is why the identical spec after it is sent once more, making three shows in total.
    runTask(tray.show(spec("other", {TrayMenuAction{"B", true, [&] { ran.push_back("b"); }}})));
    answerShow(native, true);
    runTask(tray.show(spec("other", {TrayMenuAction{"B", true, [&] { ran.push_back("b"); }}})));
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"show", "show", "show"}));

    // The second hide sends nothing because the tray is already gone, and openMenu is again
    // silent, as it was before the first show.
    runTask(tray.hide());
    runTask(tray.hide());
    runTask(tray.openMenu());
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"show", "show", "show", "hide"}));
    tray.unlisten(token);
}

TEST(AppTray, IconTooltipAndMenuPerState)
{
    AppLocalizations::load(LocaleValue("en"));
    // With the first flag off the icon is status_1 even though the third is set. With it on, the
    // second flag gives status_4; without that, the third chooses between status_3 and status_2.
    EXPECT_EQ(AppTray::getTrayIcon(true, true, true), "assets/images/tray/windows/status_4.ico");
    EXPECT_EQ(AppTray::getTrayIcon(false, false, true), "assets/images/tray/windows/status_1.ico");
    EXPECT_EQ(AppTray::getTrayIcon(true, false, true), "assets/images/tray/windows/status_3.ico");
    EXPECT_EQ(AppTray::getTrayIcon(true, false, false), "assets/images/tray/windows/status_2.ico");

    ChannelMessenger messenger;
    RecordingNative native("tray", messenger);
    answerShow(native, true);
    Tray tray(messenger);
    AppTray appTray(tray);
    state::ProviderContainer container;

    struct Case {
        const char *name;
        TrayState state;
        std::string icon;
        std::string toolTip;
        std::vector<std::string> menu;
    };
    // The mode is left at its default here, which is why the expected menu below ticks "Rule".
    TrayState safeTun;
    safeTun.isStart = true;
    safeTun.tunEnable = true;
    safeTun.safeMode = true;
    TrayState suspended;
    suspended.isStart = true;
    suspended.suspended = true;
    suspended.mode = Mode::global;
    suspended.systemProxy = true;
    TrayState off;
    off.mode = Mode::direct;
    off.autoLaunch = true;
    // A suspended run shows the same icon as a stopped one but still offers "Stop". The TUN and
    // system proxy boxes appear only while started, so the last menu is shorter.
    const std::vector<Case> cases = {
        {"safe mode with TUN", safeTun, "status_4.ico", "Velnor VPN (Safe mode)",
         {"Show", "Stop", "-", "Rule*", "Global", "Direct", "-", "TUN*", "System proxy", "-", "Auto launch",
          "Copy environment variables", "-", "Exit"}},
        {"on and suspended", suspended, "status_1.ico", "Velnor VPN",
         {"Show", "Stop", "-", "Rule", "Global*", "Direct", "-", "TUN", "System proxy*", "-", "Auto launch",
          "Copy environment variables", "-", "Exit"}},
        {"off", off, "status_1.ico", "Velnor VPN",
         {"Show", "Start", "-", "Rule", "Global", "Direct*", "-", "Auto launch*", "Copy environment variables", "-",
          "Exit"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must account for exactly one show. This relies on neighbouring cases having
        // different content, since an equal one would be skipped by the tray.
        native.calls.clear();
        runTask(appTray.update(container, Traffic(), c.state));
        ASSERT_EQ(native.calls.size(), 1u);
        const ChannelValue &arguments = native.calls[0].arguments;
        EXPECT_NE(arguments["icon"]["path"].toString()->find(c.icon), std::string::npos);
        EXPECT_EQ(arguments["toolTip"], ChannelValue(c.toolTip));
        EXPECT_EQ(labels(arguments["menu"]), c.menu);
    }

    native.calls.clear();
    runTask(appTray.shutdown());
    runTask(appTray.update(container, Traffic(), off));
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"hide"})) << "no show after the shut-down";
}

TEST(TrayManager, FoldsChangesDuringAnUpdateIntoOneMore)
{
    ChannelMessenger messenger;
    RecordingNative native("tray", messenger);
    Tray tray(messenger);
    state::ProviderContainer container;
    int updates = 0;
    // Holds a running update until the test opens it. Every update takes the gate that is current
    // when it starts, and its own copy of the pointer keeps that gate alive after the variable is
    // replaced.
    std::shared_ptr<OneShot<bool>> gate = OneShot<bool>::create();
    bool shown = false;
    TrayManager manager(
        container, tray,
        [&]() -> QCoro::Task<void> {
            ++updates;
            auto waiting = gate;
            co_await waiting->wait();
        },
        [&] { shown = true; });
    EXPECT_EQ(updates, 0) << "no update at creation";

    auto port = [&](std::int64_t value) {
        container.notifier(patchClashConfigProvider)->update([value](PatchClashConfig config) {
            config.mixedPort = value;
            return config;
        });
    };
    port(7000);
    // Checked directly after the change: with nothing running, the update starts within the state
    // change itself.
    EXPECT_EQ(updates, 1);
    for (int i = 1; i <= 5; ++i)
        port(7000 + i);
    EXPECT_EQ(updates, 1) << "one at a time";
    // The new gate is put in place before the old one opens. Completing it may resume the update
    // and start the next one straight away, which must find a closed gate; in the other order it
    // would run through the open one.
    auto release = [&] {
        auto open = gate;
        gate = OneShot<bool>::create();
        open->complete(true);
    };
    release();
    ASSERT_TRUE(spinUntil([&] { return updates == 2; }));
    release();
    // Gives a third, unwanted update time to appear before the count is checked.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(updates, 2) << "five changes, one more update";
    EXPECT_FALSE(manager.isRunning());

    // A locale change counts only between two known locales.
    container.notifier(loadedLocaleProvider)->setState(LocaleValue("en"));
    // Going from no loaded locale to "en" starts nothing, while "en" to "zh" does, and again at
    // once.
    EXPECT_EQ(updates, 2);
    container.notifier(loadedLocaleProvider)->setState(LocaleValue("zh"));
    EXPECT_EQ(updates, 3);
    release();
    ASSERT_TRUE(spinUntil([&] { return !manager.isRunning(); }));

    // Activating the icon travels through the channel and the tray's listeners to the manager's
    // last constructor argument.
    native.send("onIconActivated");
    ASSERT_TRUE(spinUntil([&] { return shown; }));
}
