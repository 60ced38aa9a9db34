#pragma once
// The app's end of the core pipe: a server for one client at a time. On
// Windows a named pipe (first instance only, local clients only, access for
// the current user, SYSTEM and Administrators); elsewhere a Unix-domain
// socket in a private folder that admits only the current user's processes.
// One I/O thread per server; events are handed to the sink in order.
//
// Every client that the server takes gets its own connection number (1, 2, ...
// for the life of the server), which its events carry. Whoever sends to a
// client or drops it names the connection it means, so that nothing meant for
// a client that has gone reaches the one that came after it.

#include "native/wire_codec.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace velnor::native {

struct PipeServerLimits {
    // Reported message bytes (payload plus kReportOverhead each) that the
    // receiver has not acknowledged yet, at which the server stops reading
    // from its client until acknowledgements bring it below; 0: no limit.
    size_t unacknowledged = 8u * 1024u * 1024u;
    // Bytes waiting to be written to the client, beyond which sends are
    // turned away (a message is always taken when nothing waits).
    size_t queued = 16u * 1024u * 1024u;
};

struct PipeServerEvent {
    enum class Kind { connected, message, disconnected, failed } kind;
    uint64_t connection = 0; // the client the event is about (0 for failed)
    std::optional<uint32_t> processId;
    std::string data;
    std::optional<std::string> error;
    // For a message: the payload starts at this offset of `data`; the bytes
    // before it are free room (0 or kMessageReportRoom).
    size_t dataOffset = 0;
};

// One message to send, with a tag by which it can be withdrawn while it still
// waits (0: no tag).
struct PipeMessage {
    uint64_t tag = 0;
    std::string_view payload;
};

// The named connection is not the server's connected client (it has gone, or
// never was).
class PipeClientGone : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// For tests: runs on the server's I/O thread once, after the pipe was
// created and before the server takes its first client, so that a test can
// let clients reach the pipe first.
using PipeServerFirstListen = std::function<void()>;

class PipeServer {
public:
    using Sink = std::function<void(PipeServerEvent)>;

    // Creates the pipe and starts listening; throws std::runtime_error.
    static std::unique_ptr<PipeServer> bind(const std::string &pipeName, PipeServerLimits limits = {},
                                            PipeServerFirstListen beforeFirstListen = {});
    virtual ~PipeServer() = default;

    // Sets where events go; events raised before a sink exists are kept for it.
    virtual void setSink(Sink sink) = 0;
    // Sends messages to the client of `connection`, one frame each, in order;
    // throws PipeClientGone when that is not the connected client and
    // runtime_error when the server has stopped. Gives how many of them it
    // took: all, or the first ones when the rest would fill the queue of
    // unwritten bytes beyond its limit. The frames are written together from
    // the calling thread when nothing else waits to go out, and copied only
    // when they must wait.
    virtual size_t send(uint64_t connection, const PipeMessage *messages, size_t count) = 0;
    size_t send(uint64_t connection, std::string_view payload)
    {
        const PipeMessage message {0, payload};
        return send(connection, &message, 1);
    }
    // Withdraws the waiting messages with these tags of which nothing has
    // been written yet; the others go out as they are.
    virtual void withdraw(const uint64_t *tags, size_t count) = 0;
    // Whether `connection` is the connected client now.
    virtual bool isConnected(uint64_t connection) = 0;
    // Disconnects the client of `connection` if it is still connected.
    virtual void dropClient(uint64_t connection) = 0;
    // The receiver of the events has dealt with `bytes` of reported messages
    // (counted as for PipeServerLimits::unacknowledged).
    virtual void acknowledge(size_t bytes) = 0;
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

// Counts the reported message bytes that the receiver has not acknowledged
// yet, against the server's limit. Reporting is the I/O thread's; the
// acknowledgements come from any thread.
class ReportCredit {
public:
    explicit ReportCredit(size_t limit) : _limit(limit) {}

    static size_t weightOf(size_t payload) { return payload + kReportOverhead; }

    // Whether the server may read more from its client.
    bool open() const { return _limit == 0 || _outstanding.load(std::memory_order_acquire) < _limit; }
    void reported(size_t payload) { _outstanding.fetch_add(weightOf(payload), std::memory_order_acq_rel); }
    // True when this acknowledgement reopened the credit.
    bool acknowledged(size_t bytes)
    {
        size_t before = _outstanding.load(std::memory_order_acquire);
        size_t after;
        do {
            after = before - std::min(before, bytes);
        } while (!_outstanding.compare_exchange_weak(before, after, std::memory_order_acq_rel));
        return _limit != 0 && before >= _limit && after < _limit;
    }

private:
    size_t _limit;
    std::atomic<size_t> _outstanding {0};
};

} // namespace velnor::native
