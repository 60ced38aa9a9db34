#pragma once
// Which client of the core's pipe is the core that was launched. The pipe
// server has one client at a time, and each client is kept here from its
// connection until it leaves. Once the launched process's id is known, the
// client with that id is the core. A client that connected and left before
// then is never taken for the core: the helper, for one, connects to the pipe
// to learn who serves it before it starts a core there. A client that stays
// holds the server's only place, so once the launched process's id is known a
// client of any other process (or of one the server could not name) is a
// stranger, to be refused at once: that frees the place for the core, which
// waits for it. Plain C++ without Qt, so that the Windows pipe tests run this
// very rule against the app's own Win32 pipe server.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

struct CorePipeClient {
    std::optional<int64_t> processId; // as the pipe server learnt it
    int64_t generation = 0;           // the connection's number on its transport
};

class CoreConnectionMatch {
public:
    // A client connected; true when it is the launched core.
    bool connected(CorePipeClient client)
    {
        _current = client;
        return matches();
    }

    // The client of `generation` left.
    void disconnected(int64_t generation)
    {
        if (!_current || _current->generation != generation)
            return;
        const auto pid = _current->processId;
        if (pid && std::find(_left.begin(), _left.end(), *pid) == _left.end())
            _left.push_back(*pid);
        _current.reset();
    }

    // The launched core's process id is known; true when its client is
    // connected already.
    bool expect(int64_t processId)
    {
        _expected = processId;
        return matches();
    }

    // The launched core's connection, while it is the current client.
    std::optional<CorePipeClient> core() const { return matches() ? _current : std::nullopt; }

    // The current client, when the launched core's process id is known and
    // this client is not of that process: the one to refuse.
    std::optional<CorePipeClient> stranger() const { return _expected && !matches() ? _current : std::nullopt; }

    // Whether the launched core connected and left again before it was known.
    bool coreLeft() const
    {
        return _expected && !matches() && std::find(_left.begin(), _left.end(), *_expected) != _left.end();
    }

    // The current client, whoever it is.
    const std::optional<CorePipeClient> &current() const { return _current; }

private:
    bool matches() const { return _expected && _current && _current->processId == _expected; }

    std::optional<int64_t> _expected;
    std::optional<CorePipeClient> _current;
    std::vector<int64_t> _left; // the processes whose clients left, each once
};
