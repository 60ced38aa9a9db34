#pragma once
// Work deferred to the next turn of the event loop: after the code that is
// running now, before any timer.

#include <functional>

// Runs `function` once on the calling thread's event loop, after the current
// call stack has returned.
void scheduleMicrotask(std::function<void()> function);
