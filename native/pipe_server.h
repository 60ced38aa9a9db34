#pragma once
// The app's end of the core pipe: a server for one client at a time. On
// Windows a named pipe (first instance only, local clients only, access for
// the current user, SYSTEM and Administrators); elsewhere a Unix-domain
// socket in a private folder that admits only the current user's processes.
// One I/O thread per server; events are handed to the sink in order.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::native {

// Free room that a server may leave in front of each message's payload, so
// that the report of the message can be written around it without a copy:
// the report's tag, kind, absent process id and byte-array length.
inline constexpr size_t kMessageReportRoom = 1 + 4 + 1 + 4;

struct PipeServerEvent {
    enum class Kind { connected, message, disconnected, failed } kind;
    std::optional<uint32_t> processId;
    std::string data;
    std::optional<std::string> error;
    // For a message: the payload starts at this offset of `data`; the bytes
    // before it are free room (0 or kMessageReportRoom).
    size_t dataOffset = 0;
};

class PipeServer {
public:
    using Sink = std::function<void(PipeServerEvent)>;

    // Creates the pipe and starts listening; throws std::runtime_error.
    static std::unique_ptr<PipeServer> bind(const std::string &pipeName);
    virtual ~PipeServer() = default;

    // Sets where events go; events raised before a sink exists are kept for it.
    virtual void setSink(Sink sink) = 0;
    // Sends messages to the connected client, one frame each, in order;
    // throws when none is connected. The frames are written together from the
    // calling thread when nothing else waits to go out, and copied only when
    // they must wait.
    virtual void send(const std::string_view *payloads, size_t count) = 0;
    void send(std::string_view payload) { send(&payload, 1); }
    // Disconnects the current client, if any.
    virtual void dropClient() = 0;
    // Stops listening and joins the I/O thread. Idempotent.
    virtual void stop() = 0;
};

// Hands a server's events to its sink in order, keeping the events raised
// before a sink exists until one is set. Called from the I/O thread and the
// caller's thread.
class PipeEventQueue {
public:
    void setSink(PipeServer::Sink sink)
    {
        std::lock_guard lock(_mutex);
        _sink = std::move(sink);
        while (!_early.empty()) {
            _sink(std::move(_early.front()));
            _early.pop_front();
        }
    }

    void emit(PipeServerEvent event)
    {
        std::lock_guard lock(_mutex);
        if (_sink)
            _sink(std::move(event));
        else
            _early.push_back(std::move(event));
    }

private:
    std::mutex _mutex;
    PipeServer::Sink _sink;
    std::deque<PipeServerEvent> _early;
};

} // namespace velnor::native
