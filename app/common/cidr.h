#pragma once
// CIDR arithmetic for TUN routes: the route addresses minus the excluded
// ranges as one plain list of CIDR blocks, IPv4 and IPv6 at once, and the
// strict validator of the settings forms.

#include <qcoro/qcorotask.h>

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Route addresses minus excluded ranges: IPv4 blocks first, then IPv6 blocks,
// each family in ascending address order. A family that the route addresses
// do not mention is routed whole (minus its exclusions). Unparseable entries
// of either list are ignored.
std::vector<std::string> subtractCidrs(const std::vector<std::string> &routeAddress,
                                       const std::vector<std::string> &excluded);

// `subtractCidrs` on a background worker; the lists are copied in and the
// result moved out.
QCoro::Task<std::vector<std::string>> subtractCidrsTask(std::vector<std::string> routeAddress,
                                                        std::vector<std::string> excluded);

// Strict CIDR check of the settings forms: a dotted quad without leading zeros
// or an IPv6 address without zone, "/", and a decimal prefix within the
// family's width. Host bits need not be zero.
bool isCidr(std::string_view text);

namespace Cidr {

// Unsigned 128-bit integer made of two 64-bit halves (portable: no __int128).
// Arithmetic wraps modulo 2^128; callers guard the ends of the space.
struct UInt128 {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;

    constexpr UInt128() = default;
    constexpr UInt128(std::uint64_t low) : lo(low) {}
    constexpr UInt128(std::uint64_t high, std::uint64_t low) : hi(high), lo(low) {}

    static constexpr UInt128 max() { return {~std::uint64_t{0}, ~std::uint64_t{0}}; }
    // 2^bits - 1 for bits in 0..128.
    static UInt128 lowMask(int bits);

    bool isZero() const { return hi == 0 && lo == 0; }
    // Number of trailing zero bits; 128 for zero.
    int countTrailingZeros() const;
    // Number of bits needed to write the value; 0 for zero.
    int bitLength() const;

    friend constexpr bool operator==(const UInt128 &, const UInt128 &) = default;
    friend constexpr std::strong_ordering operator<=>(const UInt128 &, const UInt128 &) = default;
    friend UInt128 operator+(const UInt128 &a, const UInt128 &b);
    friend UInt128 operator-(const UInt128 &a, const UInt128 &b);
    friend UInt128 operator&(const UInt128 &a, const UInt128 &b) { return {a.hi & b.hi, a.lo & b.lo}; }
    friend UInt128 operator|(const UInt128 &a, const UInt128 &b) { return {a.hi | b.hi, a.lo | b.lo}; }
    friend UInt128 operator~(const UInt128 &a) { return {~a.hi, ~a.lo}; }
};

// An inclusive address range, start <= end.
struct AddressRange {
    UInt128 start;
    UInt128 end;
    friend bool operator==(const AddressRange &, const AddressRange &) = default;
};

struct ParsedCidr {
    int width = 0; // 32 or 128
    AddressRange range;
};

// Lenient parse of "<address>/<prefix>": blanks around both parts, a signed or
// 0x-prefixed prefix; the range covers the whole block (host bits cleared).
std::optional<ParsedCidr> parse(std::string_view text);
// Every parseable text, grouped by width, in input order.
std::map<int, std::vector<AddressRange>> parseAll(const std::vector<std::string> &texts);
// Sorted copy with overlapping and adjacent ranges joined.
std::vector<AddressRange> merge(std::vector<AddressRange> ranges);
// a minus b; both merged. The result is sorted and disjoint.
std::vector<AddressRange> subtract(const std::vector<AddressRange> &a, const std::vector<AddressRange> &b);
// The smallest list of aligned blocks that covers the range exactly.
std::vector<std::string> toCidrs(int width, const AddressRange &range);
// Address text: dotted quad for width 32, RFC 5952 form for width 128.
std::string format(int width, const UInt128 &value);

std::optional<std::uint32_t> parseIpv4(std::string_view text);
std::optional<UInt128> parseIpv6(std::string_view text);

} // namespace Cidr
