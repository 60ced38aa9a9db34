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
        EXPECT_EQ(CommonMessage::make("x", level, MessageActionState{"Undo", [] {}}).duration,
                  std::max<std::chrono::microseconds>(duration, seconds(6)));
    }
    const CommonMessage a = CommonMessage::make("Saved", MessageLevel::success);
    const CommonMessage b = CommonMessage::make("Saved", MessageLevel::success);
    EXPECT_TRUE(std::regex_match(a.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.toString(), "CommonMessage(id: " + a.id + ", text: Saved, level: MessageLevel.success, duration: "
                            "0:00:03.000000, actionState: null)");
}

TEST(StateRecords, FunctionFieldsCompareByIdentityAndListsByOrder)
{
    int calls = 0;
    const MessageActionState action{"Retry", [&calls] { ++calls; }};
    const MessageActionState copy = action;
    EXPECT_EQ(copy, action);
    EXPECT_EQ(copy.hashCode(), action.hashCode());
    copy.action();
    EXPECT_EQ(calls, 1);
    EXPECT_NE((MessageActionState{"Retry", [&calls] { ++calls; }}), action); // made again: another function
    EXPECT_EQ(action.toString(), "MessageActionState(label: Retry, action: Closure)");

    // A reordered bypass list is a change of the system proxy.
    const ProxyState state{true, true, {"localhost", "*.lan"}, 7890};
    EXPECT_NE(state, (ProxyState{true, true, {"*.lan", "localhost"}, 7890}));
    EXPECT_EQ(state, (ProxyState{true, true, {"localhost", "*.lan"}, 7890}));
}
