#pragma once
// Fractional order keys: texts whose byte order is the order of reorderable
// rows. A row moved between two others gets a key between theirs, so no other
// row is rewritten. Keys are base-62: a variable-length integer part (a head
// letter that fixes its length, then digits) followed by a fraction that never
// ends in "0". The first key is "a0".
//
// Every failure is a std::invalid_argument whose message names the offending
// key; nothing is changed when one occurs.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Indexing {
public:
    // The 62 digits in ascending order; they also sort in this order as bytes.
    static constexpr std::string_view digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

    // A key strictly between the lower key `a` and the upper key `b`; an absent
    // bound is open. Both absent gives "a0".
    std::string generateKeyBetween(const std::optional<std::string> &a, const std::optional<std::string> &b) const;
    // n keys in ascending order, all before `b` (or following "a0" when `b` is absent).
    std::vector<std::string> generateNKeysBetween(const std::optional<std::string> &b, int n) const;
    // "a0", "a1", "a2", ...: n keys that follow one another by increments.
    std::vector<std::string> generateNKeys(int n) const { return generateNKeysBetween(std::nullopt, n); }

private:
    static int _getIntegerLength(char head);
    static std::string _getIntegerPart(const std::string &key);
    static void _validateOrderKey(const std::string &key);
    static void _validateInteger(const std::string &integer);
    static std::optional<std::string> _incrementInteger(const std::string &integer);
    static std::optional<std::string> _decrementInteger(const std::string &integer);
    static std::string _midpoint(const std::string &a, const std::optional<std::string> &b);
};

// The process-wide instance (the generator holds no state).
inline constexpr Indexing indexing{};
