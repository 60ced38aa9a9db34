/*
 * Each read or change of the lines holds the ring's own lock, so callers on different threads need
 * none.
 */
#include "service/log_ring.h"

namespace helper {

void LogRing::push(std::string line)
{
    std::lock_guard lock(_mutex);
    // Room is made before the append, so the count never passes 100: at 100 lines the oldest goes,
    // then the new one is added.
    while (_lines.size() >= capacity)
        _lines.pop_front();
    _lines.push_back(std::move(line));
}

std::string LogRing::joined() const
{
    std::lock_guard lock(_mutex);
    std::string text;
    for (std::size_t i = 0; i < _lines.size(); ++i) {
        if (i > 0)
            text.push_back('\n');
        text += _lines[i];
    }
    return text;
}

std::size_t LogRing::size() const
{
    std::lock_guard lock(_mutex);
    return _lines.size();
}

void LogRing::clear()
{
    std::lock_guard lock(_mutex);
    _lines.clear();
}

LogRing &logRing()
{
    static LogRing *ring = new LogRing;
    return *ring;
}

void push_log_line(std::string line)
{
    logRing().push(std::move(line));
}

} // namespace helper
