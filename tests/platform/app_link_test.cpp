/*
 * Checks the messages that carry app links to a running instance, first as bytes and then through
 * a real server. The decoder tests fix which byte strings are accepted and the size limit. The
 * server tests open an address of their own, probe it, send to it, and wait for the callbacks to
 * record what came in. The address is a named pipe on Windows and a path in a scratch folder
 * elsewhere.
 */
#include "platform/app_link.h"
#include "platform/error.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "scratch.h"
#endif

using platform::AppLinkMessage;

namespace {

AppLinkMessage linkMessage(std::string link)
{
    return AppLinkMessage{AppLinkMessage::Kind::link, std::move(link)};
}

TEST(AppLinkMessageTest, DecodesOnlyBoundedWellFormedLinks)
{
    struct Case {
        std::string bytes;
        bool accepted;
    };
    // The first byte gives the kind: A must stand alone, and L is followed by a link. A link needs
    // a scheme that starts with a letter, then ://, and may hold neither control bytes nor
    // malformed UTF-8.
    const std::vector<Case> cases = {
        {"A", true},
        {"Lquillex://install-config?url=https%3A%2F%2Fexample.com%2Fsub", true},
        {"Lclash://install-config?url=\xe4\xbd\xa0\xe5\xa5\xbd", true},
        {"", false},
        {"X", false},
        {"Aextra", false},
        {"L", false},
        {"Lno scheme here", false},
        {"L://missing-scheme", false},
        {"L1http://digit-first", false},
        {"Lquillex:", false},
        {"Lquillex://a\nb", false},
        {"Lquillex://a\x7f", false},
        {"Lquillex://\xc0\xaf", false},          // overlong form
        {"Lquillex://\xed\xa0\x80", false},      // surrogate
        {"Lquillex://" + std::string(platform::kAppLinkMaxBytes, 'a'), false},
    };
    // Only the first 40 bytes are shown on failure, as the last case is longer than the size
    // limit.
    for (const Case &c : cases)
        EXPECT_EQ(platform::decodeAppLinkMessage(c.bytes).has_value(), c.accepted) << c.bytes.substr(0, 40);

    const std::string longest = "Lquillex://" + std::string(platform::kAppLinkMaxBytes - 11, 'a');
    ASSERT_EQ(longest.size(), platform::kAppLinkMaxBytes);
    EXPECT_TRUE(platform::decodeAppLinkMessage(longest).has_value());
    EXPECT_FALSE(platform::decodeAppLinkMessage(longest + "a").has_value());

    // Encoding and decoding must give the same message back, both for a default one and for a
    // link.
    for (const AppLinkMessage &message : {AppLinkMessage{}, linkMessage("quillex://install-config?url=x")})
        EXPECT_EQ(platform::decodeAppLinkMessage(platform::encodeAppLinkMessage(message)), message);
}

// What a server received, waited for from the test's thread.
struct Received {
    // Guards both lists; the callbacks and the test take it before touching them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<AppLinkMessage> messages;
    std::vector<std::string> refusals;

    bool waitFor(std::size_t messageCount, std::size_t refusalCount)
    {
        std::unique_lock lock(mutex);
        // The condition is tested before the first wait, so messages that came in earlier count.
        // After ten seconds without enough of them the result is false, so a lost message fails
        // the test instead of hanging it.
        return changed.wait_for(lock, std::chrono::seconds(10), [&] {
            return messages.size() >= messageCount && refusals.size() >= refusalCount;
        });
    }
};

std::string testAddress()
{
#ifdef _WIN32
    // The process id keeps test runs at the same time from sharing one pipe.
    return "\\\\.\\pipe\\VelnorVPN.links.test." + std::to_string(GetCurrentProcessId());
#else
    return (scratch::freshDir("app-link") / "links").string();
#endif
}

TEST(AppLinkServerTest, TakesLinksOfItsUserAndRefusesASecondServer)
{
    const std::string address = testAddress();
    // Declared before the server, so it is destroyed after it: the callbacks hold references to
    // it.
    Received received;
    platform::AppLinkServer server(
        address,
        [&](AppLinkMessage message) {
            std::lock_guard lock(received.mutex);
            received.messages.push_back(std::move(message));
            received.changed.notify_all();
        },
        [&](std::string reason) {
            std::lock_guard lock(received.mutex);
            received.refusals.push_back(std::move(reason));
            received.changed.notify_all();
        });

    EXPECT_TRUE(platform::appLinkServerRunning(address));
    // The constructor itself must throw when the address is taken, so building the object is the
    // whole check.
    auto second = [&address] { platform::AppLinkServer other(address, [](AppLinkMessage) {}); };
    EXPECT_THROW(second(), platform::Error);

    const std::string link = "quillex://install-config?url=https%3A%2F%2Fexample.com%2F%E4%BD%A0";
    EXPECT_TRUE(platform::sendAppLinkMessage(address, linkMessage(link)));
    EXPECT_TRUE(platform::sendAppLinkMessage(address, AppLinkMessage{}));
    // waitFor locks the mutex itself, so it has to come before the guard below; the same thread
    // locking twice would be undefined.
    ASSERT_TRUE(received.waitFor(2, 0));
    // Locals are destroyed in reverse order, so this lock is released before the server shuts down
    // and cannot hold up a callback.
    std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.messages, (std::vector<AppLinkMessage>{linkMessage(link), AppLinkMessage{}}));
    // The probe of appLinkServerRunning is neither a message nor a refusal.
    EXPECT_TRUE(received.refusals.empty());
}

TEST(AppLinkServerTest, NothingRunsWhereNoServerListens)
{
    const std::string address = testAddress();
    EXPECT_FALSE(platform::appLinkServerRunning(address));
    // With no server the send reports false and does not throw.
    EXPECT_FALSE(platform::sendAppLinkMessage(address, AppLinkMessage{}));
}

} // namespace
