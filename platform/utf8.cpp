/*
 * Walks text one sequence at a time with sequenceLength. The check stops at the first ill-formed
 * sequence; the repair writes a replacement character there and goes on after the bytes reported
 * as invalid.
 */
#include "platform/utf8.h"

namespace platform {

namespace {
// Length of the well-formed sequence at `i`, or 0 when the bytes there are
// ill-formed; `invalidLength` then tells how many bytes form the maximal
// invalid subpart (at least 1).
std::size_t sequenceLength(std::string_view text, std::size_t i, std::size_t &invalidLength)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    invalidLength = 1;
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Bounds of the second byte, narrowed for four leads: E0 and F0 raise the low end against
    // overlong forms, ED lowers the high end against surrogates, and F4 lowers it to stay within
    // U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the final return of 0.
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (i + k >= text.size())
            return 0;
        const unsigned char next = byte(i + k);
        const unsigned char min = k == 1 ? low : 0x80;
        const unsigned char max = k == 1 ? high : 0xBF;
        if (next < min || next > max)
            return 0;
        // For E2 82 41, 82 fits and makes this 2, then 41 fails: E2 82 becomes one replacement and
        // 41 is read anew.
        invalidLength = k + 1;
    }
    return length;
}
} // namespace

bool isValidUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        std::size_t invalid = 0;
        const std::size_t length = sequenceLength(text, i, invalid);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string toValidUtf8(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t invalid = 0;
        const std::size_t length = sequenceLength(text, i, invalid);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            i += invalid;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out;
}

} // namespace platform
