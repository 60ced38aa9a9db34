/*
 * Checks small state records: user messages, the proxy state, the app state, migration data and
 * navigation items. Most checks concern equality, since a record that wrongly compares equal would
 * hide a change. Functions compare by identity, lists by order, and the traffic history by list
 * and version. The text forms are checked as well, above all that they leave secrets out.
 */
#include "models/state_records.h"

#include <gtest/gtest.h>

#include <regex>

TEST(StateRecords, MessagesShowLongerForWorseLevelsAndActions)
{
    using std::chrono::seconds;
    const std::pair<MessageLevel, seconds> levels[] = {{MessageLevel::info, seconds(3)},
                                                       {MessageLevel::success, seconds(3)},
                                                       {MessageLevel::warning, seconds(5)},
                                                       {MessageLevel::error, seconds(6)}};
    for (const auto &[level, duration] : levels) {
        EXPECT_EQ(CommonMessage::make("x", level).duration, duration) << enumText(level);
        // An action raises the time to at least 6 seconds: info goes from 3 to 6, warning from 5
        // to 6, and error stays at 6. The type is named for std::max because the two arguments
        // differ in type.
        EXPECT_EQ(CommonMessage::make("x", level, MessageActionState{"Undo", [] {}}).duration,
                  std::max<std::chrono::microseconds>(duration, seconds(6)));
    }
    const CommonMessage a = CommonMessage::make("Saved", MessageLevel::success);
    const CommonMessage b = CommonMessage::make("Saved", MessageLevel::success);
    // The pattern is that of a random UUID: the third group starts with the version digit 4, the
    // fourth with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(a.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    // Two messages with the same text and level still get separate ids, so they can be told apart.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.toString(), "CommonMessage(id: " + a.id + ", text: Saved, level: MessageLevel.success, duration: "
                            "0:00:03.000000, actionState: null)");
}

TEST(StateRecords, FunctionFieldsCompareByIdentityAndListsByOrder)
{
    int calls = 0;
    const MessageActionState action{"Retry", [&calls] { ++calls; }};
    // A copy keeps the identity of the function, so it equals the original and hashes the same.
    const MessageActionState copy = action;
    EXPECT_EQ(copy, action);
    EXPECT_EQ(copy.hashCode(), action.hashCode());
    // Calling through the copy raises the counter captured by reference, so the copy really runs
    // the same function.
    copy.action();
    EXPECT_EQ(calls, 1);
    EXPECT_NE((MessageActionState{"Retry", [&calls] { ++calls; }}), action); // made again: another function
    EXPECT_EQ(action.toString(), "MessageActionState(label: Retry, action: Closure)");

    // A reordered bypass list is a change of the system proxy.
    const ProxyState state{true, true, {"localhost", "*.lan"}, 7890};
    EXPECT_NE(state, (ProxyState{true, true, {"*.lan", "localhost"}, 7890}));
    EXPECT_EQ(state, (ProxyState{true, true, {"localhost", "*.lan"}, 7890}));
}

TEST(StateRecords, AppStateStartsAsTheSeededProvidersDoAndSeesEveryTrafficAppend)
{
    const AppState start;
    // These are the values that the first frame sees, before anything has been reported.
    EXPECT_EQ(start.pageLabel, PageLabel::dashboard);
    EXPECT_EQ(start.coreStatus, CoreStatus::connecting);
    EXPECT_EQ(start.tunAuthorizationState, TunAuthorizationState::none);
    EXPECT_EQ(start.viewSize, (LayoutSize{0, 0}));
    EXPECT_TRUE(start.traffics.list()->empty());

    // The traffic history is equal only as the same version of one list: an
    // append is a change even though the old value sees the item too.
    AppState running = start.copyWith([](AppState &s) { s.runTime = 1200; });
    // The copy shares the traffic list with running, which is why the append below has to be told
    // apart by version.
    const AppState before = running;
    EXPECT_EQ(before, running);
    // The result has to be assigned back: append returns the new version and does not move the one
    // held by the record.
    running.traffics = running.traffics.append(Traffic{.up = 1, .down = 2});
    EXPECT_NE(before, running);
    EXPECT_NE(before.hashCode(), running.hashCode());
    EXPECT_NE(running.toString().find("traffics: [Traffic(up: 1.0, down: 2.0)]"), std::string::npos) << running.toString();
    EXPECT_NE(AppState().traffics, AppState().traffics); // two empty histories are two lists
}

TEST(StateRecords, MigrationDataShowsNoSecrets)
{
    // The secrets are placed in three spots, each with its own way into the text: the profile's
    // key, a proxy's definition and the settings map.
    Profile profile = Profile::normal("Work", "https://sub.example/link?token=abc");
    profile.ageSecretKey = "AGE-SECRET-KEY-1QQQQ";
    CustomProxy proxy;
    proxy.id = 1;
    proxy.definition = {{"password", "pa55word"}};
    MigrationData data;
    data.configMap = {{"appSetting", {{"locale", "en"}}}, {"controllerSecret", "hunter2"}};
    data.profiles = {profile};
    data.customProxies = {proxy};
    const std::string text = data.toString();
    for (const char *secret : {"hunter2", "AGE-SECRET-KEY", "pa55word"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in " << text;
    // The profile's label is still printed, so the searches above did not pass merely because the
    // text is empty.
    EXPECT_NE(text.find("Work"), std::string::npos);
    // Left out of the text only: equality still sees the settings map.
    EXPECT_NE(data, data.copyWith([](MigrationData &d) { d.configMap["controllerSecret"] = "other"; }));
}

TEST(StateRecords, NavigationItemsShowInBothLayoutsUnlessToldAndCompareTheirBuilder)
{
    // The modes are left out here, so the item takes the default, which is both layouts.
    const NavigationItem item{.glyph = "home", .label = PageLabel::home, .builder = []() -> QQuickItem * { return nullptr; }};
    EXPECT_EQ(item.modes, (std::vector<NavigationItemMode>{NavigationItemMode::mobile, NavigationItemMode::desktop}));
    const NavigationItemsState items{{item}};
    EXPECT_EQ(items, NavigationItemsState{{item}});
    // The new builder has the same body but is another function, so the items differ; only a copy
    // of the item compares equal.
    EXPECT_NE(items, (NavigationItemsState{{item.copyWith([](NavigationItem &i) {
                  i.builder = []() -> QQuickItem * { return nullptr; };
              })}}));
}
