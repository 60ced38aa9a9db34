/*
 * Builds text keys that sort between two given keys, so a row can be placed without touching its
 * neighbours. Bounds are validated first, then split into an integer part and a fraction. Stepping
 * the integer by one is preferred because it keeps keys short; only when no whole step fits is the
 * fraction halved by recursion. Batches of keys are made by feeding each new key back in as the
 * next bound. No state is kept between calls, and bad input ends in an exception.
 */
#include "common/text/indexing.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr char zeroDigit = '0';
constexpr char lastDigit = 'z';
constexpr int base = static_cast<int>(Indexing::digits.size());

// Head 'A' demands 27 characters, hence 26 zeros. No key can sort below this one, so it is refused
// as a bare key and serves only as a prefix for fractions.
const std::string &smallestInteger()
{
    static const std::string value = "A" + std::string(26, zeroDigit);
    return value;
}

// Gives -1 for a character outside the alphabet, so callers must check before using the result as
// an index.
int digitValue(char c)
{
    const auto pos = Indexing::digits.find(c);
    return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

[[noreturn]] void fail(const std::string &message)
{
    throw std::invalid_argument(message);
}

[[noreturn]] void failOrder(const std::string &a, const std::string &b)
{
    fail("Second order key must be greater than the first: " + a + ", " + b);
}

} // namespace

// The length includes the head and grows away from the a/Z boundary: 'a' and 'Z' give 2, 'b' and
// 'Y' give 3, 'z' and 'A' give 27. This makes longer positive integers sort higher and longer
// negative ones lower.
int Indexing::_getIntegerLength(char head)
{
    if (head >= 'a' && head <= 'z')
        return head - 'a' + 2;
    if (head >= 'A' && head <= 'Z')
        return 'Z' - head + 2;
    fail("Invalid order key head: " + std::string(1, head));
}

std::string Indexing::_getIntegerPart(const std::string &key)
{
    if (key.empty())
        fail("Invalid order key: " + key);
    const auto length = static_cast<std::size_t>(_getIntegerLength(key.front()));
    if (length > key.size())
        fail("Invalid order key: " + key);
    return key.substr(0, length);
}

void Indexing::_validateOrderKey(const std::string &key)
{
    if (key == smallestInteger())
        fail("Invalid order key: " + key);
    const std::string integer = _getIntegerPart(key);
    // Digits outside the alphabet would break the arithmetic below.
    if (!std::all_of(key.begin() + 1, key.end(), [](char c) { return digitValue(c) >= 0; }))
        fail("Invalid order key: " + key);
    // A fraction ending in "0" would leave no room directly above its shorter form: nothing sorts
    // between "a1" and "a10".
    if (key.size() > integer.size() && key.back() == zeroDigit)
        fail("Invalid order key: " + key);
}

void Indexing::_validateInteger(const std::string &integer)
{
    if (integer.empty() || integer.size() != static_cast<std::size_t>(_getIntegerLength(integer.front())))
        fail("Invalid integer part of order key: " + integer);
}

// Adds one with carry from the last digit: "a0" gives "a1", "az" gives "b00", "Zz" gives "a0".
// Empty only when every digit under head 'z' is already the highest.
std::optional<std::string> Indexing::_incrementInteger(const std::string &integer)
{
    _validateInteger(integer);
    const char head = integer.front();
    std::string digitsPart = integer.substr(1);
    bool carry = true;
    for (auto i = digitsPart.size(); carry && i-- > 0;) {
        const int d = digitValue(digitsPart[i]) + 1;
        if (d == base) {
            digitsPart[i] = zeroDigit;
        } else {
            digitsPart[i] = digits[static_cast<std::size_t>(d)];
            carry = false;
        }
    }
    if (!carry)
        return std::string(1, head) + digitsPart;
    if (head == 'Z')
        return std::string("a") + zeroDigit;
    if (head == 'z')
        return std::nullopt;
    // The carry ran through all digits, so the head moves and the digit count must follow the
    // length it now fixes: "Yzz" shrinks to "Z0".
    const char next = static_cast<char>(head + 1);
    if (next > 'a')
        digitsPart.push_back(zeroDigit);
    else
        digitsPart.pop_back();
    return std::string(1, next) + digitsPart;
}

// Mirror of the increment: "b00" gives "az", "a0" gives "Zz", "Z0" gives "Yzz". Empty only for the
// smallest integer.
std::optional<std::string> Indexing::_decrementInteger(const std::string &integer)
{
    _validateInteger(integer);
    const char head = integer.front();
    std::string digitsPart = integer.substr(1);
    bool borrow = true;
    for (auto i = digitsPart.size(); borrow && i-- > 0;) {
        const int d = digitValue(digitsPart[i]) - 1;
        if (d < 0) {
            digitsPart[i] = lastDigit;
        } else {
            digitsPart[i] = digits[static_cast<std::size_t>(d)];
            borrow = false;
        }
    }
    if (!borrow)
        return std::string(1, head) + digitsPart;
    if (head == 'a')
        return std::string("Z") + lastDigit;
    if (head == 'A')
        return std::nullopt;
    const char previous = static_cast<char>(head - 1);
    if (previous < 'Z')
        digitsPart.push_back(lastDigit);
    else
        digitsPart.pop_back();
    return std::string(1, previous) + digitsPart;
}

// Finds a fraction strictly between a and b, where an empty a is the lowest value and an absent b
// is open above. The result never ends in "0".
std::string Indexing::_midpoint(const std::string &a, const std::optional<std::string> &b)
{
    if (b && a >= *b)
        failOrder(a, *b);
    if ((!a.empty() && a.back() == zeroDigit) || (b && !b->empty() && b->back() == zeroDigit))
        fail("Trailing zeros are not allowed: " + a + ", " + b.value_or(""));
    if (b) {
        // Shared leading digits (a read with "0" past its end) stay as they are.
        std::size_t n = 0;
        // A difference turns up before b runs out, because a is below b and b does not end in "0".
        while (n < b->size() && (n < a.size() ? a[n] : zeroDigit) == (*b)[n])
            ++n;
        if (n > 0)
            return b->substr(0, n) + _midpoint(n < a.size() ? a.substr(n) : std::string(), b->substr(n));
    }
    const int digitA = a.empty() ? 0 : digitValue(a.front());
    const int digitB = b && !b->empty() ? digitValue(b->front()) : base;
    // With a gap the middle digit, rounded up, is enough: open bounds give (0 + 62 + 1) / 2 = 31,
    // "V".
    if (digitB - digitA > 1)
        return std::string(1, digits[static_cast<std::size_t>((digitA + digitB + 1) / 2)]);
    // The first digits are adjacent, but b goes on, so its first digit alone lies between: "1" and
    // "25" give "2".
    if (b && b->size() > 1)
        return b->substr(0, 1);
    // No digit fits, so a's digit is kept and the search goes on above the rest of a: "1" and "2"
    // give "1V".
    return digits[static_cast<std::size_t>(digitA)] + _midpoint(a.empty() ? std::string() : a.substr(1), std::nullopt);
}

std::string Indexing::generateKeyBetween(const std::optional<std::string> &a, const std::optional<std::string> &b) const
{
    if (a)
        _validateOrderKey(*a);
    if (b)
        _validateOrderKey(*b);
    if (a && b && *a >= *b)
        failOrder(*a, *b);
    if (!a && !b)
        return std::string("a") + zeroDigit;
    if (!a) {
        const std::string ib = _getIntegerPart(*b);
        const std::string fb = b->substr(ib.size());
        if (ib == smallestInteger())
            return ib + _midpoint(std::string(), fb);
        // Dropping b's fraction already gives a lower key: "a1V" gives "a1".
        if (ib < *b)
            return ib;
        // Only the smallest integer has no predecessor, and it was handled above.
        return *_decrementInteger(ib);
    }
    const std::string ia = _getIntegerPart(*a);
    const std::string fa = a->substr(ia.size());
    if (!b) {
        if (auto next = _incrementInteger(ia))
            return *next;
        return ia + _midpoint(fa, std::nullopt);
    }
    const std::string ib = _getIntegerPart(*b);
    const std::string fb = b->substr(ib.size());
    if (ia == ib)
        return ia + _midpoint(fa, fb);
    // A whole step is taken only if it stays below b: "a1" and "a3" give "a2", but "a1" and "a2"
    // fall through to "a1V".
    if (auto next = _incrementInteger(ia); next && *next < *b)
        return *next;
    return ia + _midpoint(fa, std::nullopt);
}

std::vector<std::string> Indexing::generateNKeysBetween(const std::optional<std::string> &b, int n) const
{
    std::vector<std::string> keys;
    if (n < 1)
        return keys;
    keys.reserve(static_cast<std::size_t>(n));
    if (n == 1) {
        keys.push_back(generateKeyBetween(std::nullopt, b));
        return keys;
    }
    if (!b) {
        keys.push_back(std::string("a") + zeroDigit);
        while (static_cast<int>(keys.size()) < n)
            keys.push_back(generateKeyBetween(keys.back(), std::nullopt));
        return keys;
    }
    // Keys are made downwards from b, each below the last, then reversed: two keys before "a1"
    // come out as "Zz", "a0".
    keys.push_back(generateKeyBetween(std::nullopt, b));
    while (static_cast<int>(keys.size()) < n)
        keys.push_back(generateKeyBetween(std::nullopt, keys.back()));
    std::reverse(keys.begin(), keys.end());
    return keys;
}
