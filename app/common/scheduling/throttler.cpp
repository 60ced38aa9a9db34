/*
 * A key's entry in the map is its open window, erased by its own timer.
 */
#include "common/scheduling/throttler.h"

void Throttler::openWindow(const std::string &key, std::chrono::milliseconds window)
{
    _windows[key] = _clock.singleShot(window, [this, key] { _windows.erase(key); });
}

Throttler &throttler()
{
    static Throttler instance;
    return instance;
}
