#pragma once
// The hand-over of a launch's link to the instance of the product that
// already runs: a local endpoint that only the current user can reach (a
// Unix-domain socket in an owner-only folder of the user, its peer's uid
// checked, on POSIX; an owner-only named pipe that refuses remote clients,
// its client's account checked, on Windows). One connection carries one
// message: "activate" or one link. The server takes a message only from its
// own user, bounds its size, and accepts as a link only well-formed UTF-8
// text of the form "<scheme>:<rest>" without control characters.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr std::size_t kAppLinkMaxBytes = 8192;

struct AppLinkMessage {
    enum class Kind { activate, link };
    Kind kind = Kind::activate;
    std::string link;
    bool operator==(const AppLinkMessage &) const = default;
};

// Whether `text` may travel as a link: well-formed UTF-8, no control
// characters, a scheme of a letter then letters, digits, "+", "-" or ".",
// then ":" and something more.
bool isAppLinkText(std::string_view text);

// The message's bytes: "A", or "L" followed by the link.
std::string encodeAppLinkMessage(const AppLinkMessage &message);
// The message in `bytes`, or none when they are empty, longer than
// kAppLinkMaxBytes, of an unknown kind or carry no valid link.
std::optional<AppLinkMessage> decodeAppLinkMessage(std::string_view bytes);

// The current user's endpoint. POSIX: "<folder>/VelnorVPN.links" where the
// folder is $XDG_RUNTIME_DIR when the user owns it and nobody else may enter
// it, else "<temp>/VelnorVPN-<uid>" (created owner-only; refused when it
// belongs to someone else or others may enter it). Windows:
// "\\.\pipe\VelnorVPN.links.<SID of the user>". Throws platform::Error.
std::string appLinkAddress();

// Whether a server of this user listens on `address`.
bool appLinkServerRunning(const std::string &address);
// Sends one message; true when a server of this user took the whole of it.
bool sendAppLinkMessage(const std::string &address, const AppLinkMessage &message);

// Listens on `address` on a thread of its own. `onMessage` gets each
// accepted message and `onRefused` the reason of each refused connection
// (both on that thread). A connection that sends nothing (a probe) is
// neither. Throws platform::Error when the endpoint cannot be set up, also
// when another server already listens on it.
class AppLinkServer {
public:
    using MessageHandler = std::function<void(AppLinkMessage message)>;
    using RefusalHandler = std::function<void(std::string reason)>;

    AppLinkServer(std::string address, MessageHandler onMessage, RefusalHandler onRefused = {});
    ~AppLinkServer();
    AppLinkServer(const AppLinkServer &) = delete;
    AppLinkServer &operator=(const AppLinkServer &) = delete;

    struct Impl;

private:
    // One connection's bytes: the message to `onMessage`, or the reason of
    // the refusal to `onRefused`; nothing for no bytes (a probe).
    static void deliver(std::string_view bytes, const MessageHandler &onMessage, const RefusalHandler &onRefused);

    std::unique_ptr<Impl> _impl;
};

} // namespace platform
