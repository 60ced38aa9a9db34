/*
 * Compares two SID texts byte by byte after a length check, folding only A to Z, so the result
 * does not depend on the locale.
 */
#include "platform/process_account.h"

namespace platform {

bool sameSid(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return true;
}

} // namespace platform
