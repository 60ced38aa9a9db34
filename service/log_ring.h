#pragma once
// The helper's log: the newest lines kept in memory only, readable over the
// logs route.

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace helper {

// The helper's in-memory log: the newest 100 lines, oldest first.
class LogRing {
public:
    static constexpr std::size_t capacity = 100;

    void push(std::string line);
    // The lines joined by "\n", without a newline after the last.
    std::string joined() const;
    std::size_t size() const;
    void clear();

private:
    mutable std::mutex _mutex;
    std::deque<std::string> _lines;
};

// The process-wide ring (LOG_RING). It is never destroyed, so detached
// watcher threads may still append while the process ends.
LogRing &logRing();

void push_log_line(std::string line);

} // namespace helper
