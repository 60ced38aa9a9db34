#pragma once
// The service's stop request as a thread-safe flag that waiters can block on.

#include <condition_variable>
#include <mutex>

namespace helper {

// A boolean that starts false; setting it wakes every waiter. Thread-safe.
class ShutdownSignal {
public:
    void set()
    {
        {
            std::lock_guard lock(_mutex);
            _set = true;
        }
        _changed.notify_all();
    }
    bool isSet() const
    {
        std::lock_guard lock(_mutex);
        return _set;
    }
    void wait()
    {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [this] { return _set; });
    }

private:
    mutable std::mutex _mutex;
    std::condition_variable _changed;
    bool _set = false;
};

} // namespace helper
