#pragma once

#include <condition_variable>
#include <mutex>

namespace helper {

// A boolean that starts false; setting it wakes every waiter. Thread-safe.
class ShutdownSignal {
public:
    void set()
    {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }
    bool isSet() const
    {
        std::lock_guard lock(mutex_);
        return set_;
    }
    void wait()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return set_; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

} // namespace helper
