// The link endpoint against raw clients: too long, not a link, half sent,
// another user.
#include "platform/app_link.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shared between the server's handlers and the test body: the handlers append under the mutex and
// notify, and the test waits on `changed` until enough entries are in. It is declared before the
// server in each test, so it is destroyed after the server whose handlers refer to it.
struct RawOutcome {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<platform::AppLinkMessage> messages;
    std::vector<std::string> refusals;
};

// Whether the socket took the connection; the bytes go after it as far as they
// can (a refusing server may hang up before all of them are sent).
bool sendRaw(const std::string &path, const std::string &bytes)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most one byte less than the field is copied, so the path
    // stays null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    for (std::size_t sent = 0; connected && sent < bytes.size();) {
        // Writing to a server that has hung up would raise SIGPIPE and end the test program;
        // MSG_NOSIGNAL turns that into an error return, which ends the loop. send may also take
        // only part of the bytes, so the next round resumes at `sent`.
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return connected;
}

TEST(AppLinkRawClientTest, RefusesOversizedInvalidAndForeignMessages)
{
    const std::filesystem::path folder = scratch::freshDir("app-link-raw");
    const std::string path = (folder / "links").string();
    RawOutcome outcome;
    platform::AppLinkServer server(
        path,
        [&](platform::AppLinkMessage message) {
            std::lock_guard lock(outcome.mutex);
            outcome.messages.push_back(std::move(message));
            outcome.changed.notify_all();
        },
        [&](std::string reason) {
            std::lock_guard lock(outcome.mutex);
            outcome.refusals.push_back(std::move(reason));
            outcome.changed.notify_all();
        });
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask keeps the group and other bits: 0600 & 077 is 0, while 0666 & 077 would leave 066.
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is owner-only";
    // Opened to everybody, so that only the peer check stands in another user's way.
    ::chmod(folder.c_str(), 0777);
    ::chmod(path.c_str(), 0666);

    // Pairs of the bytes to send and a fragment of the expected reason. Order matters: the clients
    // connect one after another, and the check at the end matches refusal i to entry i.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"Lquillex://" + std::string(platform::kAppLinkMaxBytes * 4, 'a'), "longer than"},
        {"Lquillex://\xff\xfe", "not a link"},
        {"L/etc/passwd", "not a link"},
        {"Run calc.exe", "not a link"},
    };
    for (const auto &[bytes, reason] : refused)
        sendRaw(path, bytes);
    std::size_t expected = refused.size();

    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        // A process of another user reaches the socket and is refused.
        const pid_t child = ::fork();
        if (child == 0) {
            // The group changes first, because after setuid the child would no longer have the
            // right to change it. _exit leaves without running the server's destructor or the exit
            // handlers that fork copied from the parent.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            ::_exit(sendRaw(path, "Lquillex://install-config?url=foreign") ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user could not connect";
        ++expected;
    }

    std::unique_lock lock(outcome.mutex);
    // The predicate is checked before the first sleep, so refusals that came in earlier count. The
    // wait releases the mutex, which lets the handlers append meanwhile.
    ASSERT_TRUE(outcome.changed.wait_for(lock, std::chrono::seconds(10),
                                         [&] { return outcome.refusals.size() >= expected; }));
    EXPECT_TRUE(outcome.messages.empty());
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_NE(outcome.refusals[i].find(refused[i].second), std::string::npos) << outcome.refusals[i];
    if (asRoot) {
        // The other user's process connects after the four raw clients, so its refusal is the last
        // of five.
        EXPECT_EQ(outcome.refusals.back(), "a process of another user");
    }
}

TEST(AppLinkRawClientTest, RefusesAFolderThatOthersMayEnter)
{
    const std::filesystem::path runtime = scratch::freshDir("app-link-runtime");
    const char *previous = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate what getenv returned. After that `previous` is
    // only tested for null, to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::chmod(runtime.c_str(), 0700);
    // At 0700 the runtime folder is used, at 0755 it is passed over. In the second check rfind
    // from position 0 can match only at the start, so npos means the address does not begin with
    // that folder.
    EXPECT_EQ(platform::appLinkAddress(), (runtime / "VelnorVPN.links").string());
    ::chmod(runtime.c_str(), 0755);
    // Not owner-only: the user's own folder in the temporary folder instead.
    EXPECT_EQ(platform::appLinkAddress().rfind(runtime.string(), 0), std::string::npos);
    if (previous)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

} // namespace

namespace {

TEST(AppLinkRawClientTest, SecondProcessHandsItsLinkOverAndExits)
{
    const std::string path = (scratch::freshDir("app-link-second") / "links").string();
    RawOutcome outcome;
    platform::AppLinkServer server(path, [&](platform::AppLinkMessage message) {
        std::lock_guard lock(outcome.mutex);
        outcome.messages.push_back(std::move(message));
        outcome.changed.notify_all();
    });
    const std::string link = "quillex://install-config?url=https%3A%2F%2Fexample.com%2Fsub";
    // The runner's hand-over: find the running instance, give it the link, bring it up.
    const pid_t child = ::fork();
    if (child == 0) {
        if (!platform::appLinkServerRunning(path))
            ::_exit(3);
        // The default-constructed message goes out only if sending the link succeeded, which fixes
        // the order compared below. Exit code 3 means no server was found, 4 that a send failed.
        const bool sent = platform::sendAppLinkMessage(path, {platform::AppLinkMessage::Kind::link, link}) &&
                          platform::sendAppLinkMessage(path, {});
        ::_exit(sent ? 0 : 4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::unique_lock lock(outcome.mutex);
    ASSERT_TRUE(outcome.changed.wait_for(lock, std::chrono::seconds(10), [&] { return outcome.messages.size() >= 2; }));
    // Comparing the whole vector checks the order and that the link's percent-encoding arrives
    // unchanged.
    EXPECT_EQ(outcome.messages, (std::vector<platform::AppLinkMessage>{
                                    {platform::AppLinkMessage::Kind::link, link}, platform::AppLinkMessage{}}));
}

} // namespace
