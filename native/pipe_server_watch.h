#pragma once
// For tests: the app's own pipe server at a core address, the events it
// reported as they came, and the app's choice of the core's connection among
// its clients (CoreConnectionMatch), fed with those events as they come. As
// the app does, it drops a client that the choice finds to be a stranger.

#include "app/core/desktop/core_connection_match.h"
#include "native/pipe_server.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velnor::native {

// One event as the server reported it, without its data.
struct SeenPipeEvent {
    PipeServerEvent::Kind kind;
    uint64_t connection;
    std::optional<uint32_t> processId;
    bool operator==(const SeenPipeEvent &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const SeenPipeEvent &seen)
{
    const char *kinds[] = {"connected", "message", "disconnected", "failed"};
    out << kinds[static_cast<int>(seen.kind)] << " #" << seen.connection;
    if (seen.processId)
        out << " pid " << *seen.processId;
    return out;
}

class PipeServerWatch {
public:
    explicit PipeServerWatch(const std::string &address, PipeServerFirstListen beforeFirstListen = {})
        : _server(PipeServer::bind(address, {}, std::move(beforeFirstListen)))
    {
        _server->setSink([this](PipeServerEvent event) {
            std::lock_guard lock(_mutex);
            _seen.push_back({event.kind, event.connection, event.processId});
            if (event.kind == PipeServerEvent::Kind::connected) {
                _match.connected({event.processId ? std::optional<int64_t>(*event.processId) : std::nullopt,
                                  static_cast<int64_t>(event.connection)});
                refuseStranger();
            } else if (event.kind == PipeServerEvent::Kind::disconnected) {
                _match.disconnected(static_cast<int64_t>(event.connection));
            }
            _changed.notify_all();
        });
    }
    ~PipeServerWatch() { _server->stop(); }
    PipeServerWatch(const PipeServerWatch &) = delete;
    PipeServerWatch &operator=(const PipeServerWatch &) = delete;

    PipeServer &server() { return *_server; }

    // The launched core's process id, as its lease gives it.
    void expect(uint32_t processId)
    {
        std::lock_guard lock(_mutex);
        _match.expect(processId);
        refuseStranger();
    }

    // The core's connection once the server has it, within `limit`.
    std::optional<CorePipeClient> core(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, limit, [&] { return _match.core().has_value(); });
        return _match.core();
    }

    // Every event so far, once there are `count` of them or `limit` passed.
    std::vector<SeenPipeEvent> seen(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, limit, [&] { return _seen.size() >= count; });
        return _seen;
    }

private:
    // Under _mutex.
    void refuseStranger()
    {
        if (const auto stranger = _match.stranger())
            _server->dropClient(static_cast<uint64_t>(stranger->generation));
    }

    std::unique_ptr<PipeServer> _server;
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<SeenPipeEvent> _seen;
    CoreConnectionMatch _match;
};

} // namespace velnor::native
