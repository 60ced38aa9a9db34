#include "service/log_ring.h"

namespace helper {

void LogRing::push(std::string line)
{
    std::lock_guard lock(mutex_);
    while (lines_.size() >= capacity)
        lines_.pop_front();
    lines_.push_back(std::move(line));
}

std::string LogRing::joined() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0)
            text.push_back('\n');
        text += lines_[i];
    }
    return text;
}

std::size_t LogRing::size() const
{
    std::lock_guard lock(mutex_);
    return lines_.size();
}

void LogRing::clear()
{
    std::lock_guard lock(mutex_);
    lines_.clear();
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
