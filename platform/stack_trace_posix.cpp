/*
 * Takes up to 64 return addresses with backtrace, has backtrace_symbols turn them into text and
 * joins them one a line, numbered from 0; an exception on the way gives an empty string.
 */
#include "platform/stack_trace.h"

#include <execinfo.h>

#include <cstdlib>

namespace platform {

std::string currentStackTrace() noexcept
{
    try {
        constexpr int maxFrames = 64;
        void *frames[maxFrames];
        const int count = ::backtrace(frames, maxFrames);
        char **symbols = ::backtrace_symbols(frames, count);
        if (!symbols)
            return {};
        std::string text;
        for (int i = 1; i < count; ++i) { // frame 0 is this function
            if (!text.empty())
                text += '\n';
            text += '#';
            text += std::to_string(i - 1);
            text += ' ';
            text += symbols[i];
        }
        // The names lie in the same block as the pointers, so one free releases both, after their
        // last use.
        std::free(symbols);
        return text;
    } catch (...) {
        return {};
    }
}

} // namespace platform
