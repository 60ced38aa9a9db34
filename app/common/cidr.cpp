/*
 * Works out which address blocks remain when excluded CIDR blocks are taken from included ones.
 * Texts become inclusive ranges of 128-bit integers, which are merged, subtracted, cut into
 * aligned blocks and written as text again. subtract relies on sorted, disjoint input, so merge
 * has to run on both lists first. IPv4 addresses sit in the low 32 bits, and a width of 32 or 128
 * travels alongside to keep the families apart. Reading is lenient and drops what it cannot parse,
 * whereas isCidr is a stricter check of a single text.
 */
#include "common/cidr.h"

#include "common/scheduling/run_on_worker.h"
#include "common/text/string_ext.h"

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <bit>

namespace Cidr {

// The lowest `bits` bits set. The cases are split at 64 and 128 because shifting a 64-bit value by
// 64 is undefined. For 96 bits, lo is all ones and hi is shifted right by 32.
UInt128 UInt128::lowMask(int bits)
{
    if (bits <= 0)
        return {};
    if (bits >= 128)
        return max();
    if (bits >= 64)
        return {bits == 64 ? 0 : (~std::uint64_t{0} >> (128 - bits)), ~std::uint64_t{0}};
    return {0, (std::uint64_t{1} << bits) - 1};
}

// Zero has no set bit and yields 128, which toCidrs must replace for IPv4.
int UInt128::countTrailingZeros() const
{
    if (lo != 0)
        return std::countr_zero(lo);
    if (hi != 0)
        return 64 + std::countr_zero(hi);
    return 128;
}

// Position of the highest set bit plus one, and 0 for zero: 256 gives 9.
int UInt128::bitLength() const
{
    if (hi != 0)
        return 64 + std::bit_width(hi);
    return static_cast<int>(std::bit_width(lo));
}

UInt128 operator+(const UInt128 &a, const UInt128 &b)
{
    // Unsigned addition wraps, so a sum smaller than an operand means a carry into hi. The maximum
    // plus one wraps to zero, which callers have to rule out where it matters.
    const std::uint64_t lo = a.lo + b.lo;
    return {a.hi + b.hi + (lo < a.lo ? 1 : 0), lo};
}

UInt128 operator-(const UInt128 &a, const UInt128 &b)
{
    return {a.hi - b.hi - (a.lo < b.lo ? 1 : 0), a.lo - b.lo};
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "0", or one to three digits without a leading zero.
bool isPlainDecimal(std::string_view text)
{
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), isDigit))
        return false;
    return text == "0" || text.front() != '0';
}

// Integer parse that accepts a sign and the 0x form; saturates far outside
// the range any prefix can have.
std::optional<long long> parseLenientInteger(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // Needs at least one character after the x. A bare "0x" stays in base 10 and fails on the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    // Covers empty text as well as a lone sign.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    for (char c : text) {
        const int digit = base == 16 ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        // Capping at 2^40 after each digit keeps the next multiplication by up to 16 inside a long
        // long, however long the text is.
        value = std::min<long long>(value * base + digit, 1LL << 40);
    }
    return negative ? -value : value;
}

} // namespace

std::optional<std::uint32_t> parseIpv4(std::string_view text)
{
    std::uint32_t value = 0;
    int parts = 0;
    std::size_t pos = 0;
    while (true) {
        const std::size_t dot = text.find('.', pos);
        const std::string_view part = text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
        if (!isPlainDecimal(part))
            return std::nullopt;
        // Cannot throw: isPlainDecimal has already limited the part to one to three digits.
        const int octet = std::stoi(std::string(part));
        if (octet > 255 || ++parts > 4)
            return std::nullopt;
        value = (value << 8) | static_cast<std::uint32_t>(octet);
        if (dot == std::string_view::npos)
            break;
        pos = dot + 1;
    }
    if (parts != 4)
        return std::nullopt;
    return value;
}

// Groups are stored without a hole, and gap remembers where "::" stood; the zeros are put in at
// the end. For 2001:db8::1, count is 3 and gap is 2, so one group moves to the last place.
std::optional<UInt128> parseIpv6(std::string_view text)
{
    std::uint16_t groups[8] = {};
    int count = 0;
    int gap = -1; // index of the group where "::" stands
    std::size_t i = 0;
    const std::size_t n = text.size();
    // A leading "::" is handled here because the loop expects a group first. A single leading
    // colon is refused.
    if (n >= 2 && text[0] == ':' && text[1] == ':') {
        gap = 0;
        i = 2;
    } else if (n == 0 || text[0] == ':') {
        return std::nullopt;
    }
    while (i < n) {
        std::size_t j = i;
        // Also runs over the first octet of a dotted tail. The dot after it reveals this, and
        // parseIpv4 then reads again from i.
        while (j < n && hexValue(text[j]) >= 0)
            ++j;
        if (j < n && text[j] == '.') {
            // Dotted IPv4 form in the last 32 bits.
            if (count > 6)
                return std::nullopt;
            const auto v4 = parseIpv4(text.substr(i));
            if (!v4)
                return std::nullopt;
            groups[count++] = static_cast<std::uint16_t>(*v4 >> 16);
            groups[count++] = static_cast<std::uint16_t>(*v4 & 0xffff);
            i = n;
            break;
        }
        // Refuses an empty group, one of more than four digits, and a ninth group before it could
        // be written past the array.
        if (j == i || j - i > 4 || count == 8)
            return std::nullopt;
        std::uint16_t group = 0;
        for (std::size_t k = i; k < j; ++k)
            group = static_cast<std::uint16_t>((group << 4) | hexValue(text[k]));
        groups[count++] = group;
        i = j;
        if (i == n)
            break;
        if (text[i] != ':')
            return std::nullopt;
        ++i;
        if (i < n && text[i] == ':') {
            if (gap >= 0)
                return std::nullopt;
            gap = count;
            ++i;
        } else if (i == n) {
            return std::nullopt; // a single trailing colon
        }
    }
    // Without "::" all eight groups must be present. With it at most seven may be, so it stands
    // for at least one group of zeros.
    if (gap < 0 ? count != 8 : count > 7)
        return std::nullopt;
    std::uint16_t full[8] = {};
    if (gap < 0) {
        std::copy(groups, groups + 8, full);
    } else {
        std::copy(groups, groups + gap, full);
        // Groups after the gap are aligned to the end; the zeros already in full fill the space
        // between.
        const int tail = count - gap;
        std::copy(groups + gap, groups + count, full + (8 - tail));
    }
    UInt128 value;
    for (int k = 0; k < 4; ++k)
        value.hi = (value.hi << 16) | full[k];
    for (int k = 4; k < 8; ++k)
        value.lo = (value.lo << 16) | full[k];
    return value;
}

std::optional<ParsedCidr> parse(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view address = StringExtension::trimBlanks(text.substr(0, slash));
    const std::string_view prefixText = StringExtension::trimBlanks(text.substr(slash + 1));

    int width = 0;
    UInt128 value;
    if (const auto v4 = parseIpv4(address)) {
        width = 32;
        value = UInt128(*v4);
    } else if (const auto v6 = parseIpv6(address)) {
        width = 128;
        value = *v6;
    } else {
        return std::nullopt;
    }
    // Forms such as "+8" or "0x18" (24) are accepted here, though isCidr refuses them.
    const auto prefix = parseLenientInteger(prefixText);
    if (!prefix || *prefix < 0 || *prefix > width)
        return std::nullopt;

    const UInt128 hostMask = UInt128::lowMask(width - static_cast<int>(*prefix));
    const UInt128 start = value & ~hostMask;
    return ParsedCidr{width, {start, start | hostMask}};
}

// Texts that do not parse are skipped without notice. A width with no valid text has no entry, and
// subtractCidrs attaches a meaning to that.
std::map<int, std::vector<AddressRange>> parseAll(const std::vector<std::string> &texts)
{
    std::map<int, std::vector<AddressRange>> parsed;
    for (const auto &text : texts) {
        if (const auto cidr = parse(text))
            parsed[cidr->width].push_back(cidr->range);
    }
    return parsed;
}

// The result is sorted with a gap of at least one address between ranges, which is the form
// subtract needs.
std::vector<AddressRange> merge(std::vector<AddressRange> ranges)
{
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const AddressRange &a, const AddressRange &b) { return a.start < b.start; });
    std::vector<AddressRange> result;
    for (const auto &range : ranges) {
        if (!result.empty()) {
            AddressRange &last = result.back();
            // Overlapping or adjacent; a range ending at the top absorbs everything after it.
            if (last.end == UInt128::max() || range.start <= last.end + 1) {
                // The maximum matters when the new range lies wholly inside the last one; taking
                // its end would shorten the result.
                last.end = std::max(last.end, range.end);
                continue;
            }
        }
        result.push_back(range);
    }
    return result;
}

// Both lists must be sorted and disjoint. Taking 3..4 from 0..9 leaves 0..2 and 5..9.
std::vector<AddressRange> subtract(const std::vector<AddressRange> &a, const std::vector<AddressRange> &b)
{
    std::vector<AddressRange> result;
    std::size_t i = 0;
    for (const auto &[s, e] : a) {
        // Cuts that end before this range cannot touch later ones either, so i only moves forward.
        // The inner loop uses its own index because one cut may reach into several ranges.
        while (i < b.size() && b[i].end < s)
            ++i;
        UInt128 cursor = s;
        bool covered = false; // the cursor went past e
        for (std::size_t j = i; j < b.size(); ++j) {
            const AddressRange &cut = b[j];
            if (cut.start > e)
                break;
            if (cut.start > cursor)
                result.push_back({cursor, cut.start - 1});
            // Must be tested before the cursor moves on: a cut ending at the highest address would
            // make cut.end + 1 wrap to zero.
            if (cut.end >= e) {
                covered = true;
                break;
            }
            cursor = cut.end + 1; // cut.end < e, so this cannot wrap
        }
        if (!covered && cursor <= e)
            result.push_back({cursor, e});
    }
    return result;
}

std::vector<std::string> toCidrs(int width, const AddressRange &range)
{
    std::vector<std::string> blocks;
    UInt128 cursor = range.start;
    while (true) {
        // A block of 2^n addresses must start at a multiple of 2^n. Zero is a multiple of them
        // all, so the address width is the limit there.
        const int alignment = cursor.isZero() ? width : cursor.countTrailingZeros();
        const UInt128 rest = range.end - cursor; // block count minus one
        // The largest power of two that fits in the remaining addresses: for 5 left, the bit
        // length is 3 and the result 2, a block of four. With the whole IPv6 space left, rest + 1
        // would wrap to zero, so 128 is given directly.
        const int fit = rest == UInt128::max() ? 128 : (rest + 1).bitLength() - 1;
        const int bits = std::min(alignment, fit);
        blocks.push_back(format(width, cursor) + "/" + std::to_string(width - bits));
        const UInt128 last = cursor + UInt128::lowMask(bits);
        // Compared before adding 1, so that a range ending at the highest address does not send
        // the cursor back to zero.
        if (last >= range.end)
            break;
        cursor = last + 1;
    }
    return blocks;
}

namespace {

void appendDottedQuad(std::string &text, std::uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        text += std::to_string((v >> shift) & 0xff);
        if (shift > 0)
            text += '.';
    }
}

void appendHexGroup(std::string &text, std::uint16_t group)
{
    static constexpr char digits[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const int digit = (group >> shift) & 0xf;
        // Leading zeros are dropped, but the last digit is written regardless: 0x0db8 becomes
        // "db8" and 0 becomes "0".
        if (digit != 0 || started || shift == 0) {
            text += digits[digit];
            started = true;
        }
    }
}

} // namespace

std::string format(int width, const UInt128 &value)
{
    std::string text;
    text.reserve(40);
    if (width == 32) {
        appendDottedQuad(text, static_cast<std::uint32_t>(value.lo));
        return text;
    }
    std::uint16_t groups[8];
    for (int k = 0; k < 4; ++k) {
        groups[k] = static_cast<std::uint16_t>(value.hi >> (48 - 16 * k));
        groups[k + 4] = static_cast<std::uint16_t>(value.lo >> (48 - 16 * k));
    }
    // IPv4-mapped addresses keep their dotted tail.
    const bool mapped = value.hi == 0 && (value.lo >> 32) == 0xffff;
    // The last two groups of a mapped address are printed as dotted decimal, so they take no part
    // in the search for zeros.
    const int hexGroups = mapped ? 6 : 8;
    // The first longest run of at least two zero groups becomes "::".
    int bestStart = -1, bestLength = 1;
    for (int k = 0; k < hexGroups;) {
        if (groups[k] != 0) {
            ++k;
            continue;
        }
        int end = k;
        while (end < hexGroups && groups[end] == 0)
            ++end;
        if (end - k > bestLength) {
            bestStart = k;
            bestLength = end - k;
        }
        k = end;
    }
    for (int k = 0; k < hexGroups; ++k) {
        // The "::" already separates both sides, which is why no colon is added after text ending
        // in one. The loop's own increment makes up the last skipped group.
        if (k == bestStart) {
            text += "::";
            k += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        appendHexGroup(text, groups[k]);
    }
    if (mapped) {
        if (text.back() != ':')
            text += ':';
        appendDottedQuad(text, static_cast<std::uint32_t>(value.lo));
    }
    return text;
}

} // namespace Cidr

std::vector<std::string> subtractCidrs(const std::vector<std::string> &routeAddress,
                                       const std::vector<std::string> &excluded)
{
    using namespace Cidr;
    const auto includes = parseAll(routeAddress);
    const auto excludes = parseAll(excluded);
    std::vector<std::string> result;
    for (const int width : {32, 128}) {
        const auto included = includes.find(width);
        const std::vector<AddressRange> ranges = included != includes.end()
            ? included->second
            : std::vector<AddressRange>{{UInt128(), UInt128::lowMask(width)}};
        const auto cut = excludes.find(width);
        // Merging is needed even without cuts, because overlapping includes would otherwise
        // produce duplicate blocks.
        const auto kept = subtract(merge(ranges), cut != excludes.end() ? merge(cut->second) : std::vector<AddressRange>{});
        for (const auto &range : kept) {
            auto blocks = toCidrs(width, range);
            result.insert(result.end(), std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
        }
    }
    return result;
}

// Not a coroutine itself: GCC 12 mishandles coroutine parameters moved into a
// lambda's captures (both end up owning the same buffer).
QCoro::Task<std::vector<std::string>> subtractCidrsTask(std::vector<std::string> routeAddress,
                                                        std::vector<std::string> excluded)
{
    // The lambda owns both lists, so the work does not depend on the caller's copies staying
    // alive.
    return runOnWorker(
        [routeAddress = std::move(routeAddress), excluded = std::move(excluded)] {
            return subtractCidrs(routeAddress, excluded);
        });
}

// Accepts plain notation only: no blanks, sign, hexadecimal form or leading zeros in the prefix,
// and no zone after a percent sign. Host bits may be set.
bool isCidr(std::string_view text)
{
    const std::size_t slash = text.rfind('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view prefixText = text.substr(slash + 1);
    const std::string_view address = text.substr(0, slash);
    if (!Cidr::isPlainDecimal(prefixText) || address.find('%') != std::string_view::npos)
        return false;
    int width = 32;
    // A colon decides the family, and with it whether the prefix may go up to 32 or 128.
    if (address.find(':') != std::string_view::npos) {
        if (!Cidr::parseIpv6(address))
            return false;
        width = 128;
    } else if (!Cidr::parseIpv4(address)) {
        return false;
    }
    return std::stoi(std::string(prefixText)) <= width;
}
