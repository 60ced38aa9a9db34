/*
 * Reads loosely typed JSON so that an odd number does not break a whole reply. The number readers
 * go through integerPart or parseInteger and turn what they cannot read into a fallback or none,
 * while the text readers throw on a wrong kind and name the key. textOf gives a printable form of
 * a value of any kind. parseDocument comes before all of these and limits the nesting before the
 * parser runs. The functions share no state.
 */
#include "velnor/models/lenient_json.h"

#include "common/text/string_ext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace VelnorJson {

namespace {

constexpr auto int64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto int64Min = std::numeric_limits<std::int64_t>::min();

// The integer part of a number, held within 64 bits.
std::optional<std::int64_t> integerPart(const Json &value)
{
    // The library counts unsigned values as integers too. They are left to the next branch,
    // because 2^63 or more read as a signed number would turn negative; there such a value becomes
    // int64Max.
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(int64Max) ? int64Max : static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isnan(number))
            return std::nullopt;
        // 2^63 is the first double beyond the range; every double below it converts exactly.
        if (number >= 9223372036854775808.0)
            return int64Max;
        // Covers negative infinity as well. Out-of-range values must be gone before the cast
        // below, which would be undefined behaviour for them.
        if (number <= -9223372036854775808.0)
            return int64Min;
        // 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int64_t>(std::trunc(number));
    }
    return std::nullopt;
}

std::string doubleText(double number)
{
    if (std::isnan(number))
        return "NaN";
    if (std::isinf(number))
        return number > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    // A whole number below 1e21 has at most 21 digits, so with sign, ".0" and terminator it fits
    // the buffer. 5.0 becomes "5.0"; other values, such as 2.5, take the shortest form that reads
    // back as the same double.
    if (number == std::trunc(number) && std::fabs(number) < 1e21) {
        std::snprintf(buffer, sizeof buffer, "%.1f", number);
        return buffer;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// The path holds just the member's key; readers of enclosing records prepend their own keys as the
// error passes through them.
[[noreturn]] void kindError(std::string_view key, std::string_view expected, const Json &value)
{
    throw JsonReadError(JsonReadError::Kind::type,
                        "Expected " + std::string(expected) + ", found " + std::string(jsonKindName(value)),
                        JsonPath{std::string(key)});
}

} // namespace

std::optional<std::int64_t> parseInteger(std::string_view text)
{
    std::string_view digits = StringExtension::trimBlanks(text);
    bool negative = false;
    // The sign is taken off here because std::from_chars does not accept a plus. Just one is
    // removed, so "+7" gives 7, while "+-7" and "-" give none.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Read with the sign so that the most negative 64-bit number still fits.
    // Appended, not "-" + std::string: GCC 12 reports a false
    // -Wstringop-overflow for that form at -O2.
    std::string withSign(negative ? "-" : "");
    withSign += digits;
    std::int64_t number = 0;
    const auto result = std::from_chars(withSign.data(), withSign.data() + withSign.size(), number);
    // Text beyond 64 bits gives none, whereas a JSON number of that size is held at the limit:
    // "9223372036854775808" is refused, the number 9223372036854775808 becomes int64Max.
    if (result.ec != std::errc() || result.ptr != withSign.data() + withSign.size())
        return std::nullopt;
    return number;
}

// The scan counts brackets outside strings and checks nothing else; mismatched brackets and other
// syntax errors are left to parseJson.
Json parseDocument(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        if (inString) {
            // A quote after a backslash stays inside the string. The flag covers one character, so
            // after two backslashes the next quote does close it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Closing brackets lower the count, so siblings do not add up: with a limit of 2,
            // "[[],[]]" passes and "[[[" fails at the third bracket.
            if (++depth > maxDepth)
                throw std::invalid_argument("The JSON text nests too deeply");
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return parseJson(text);
}

std::int64_t _int(const Json *value, std::int64_t fallback)
{
    if (!value)
        return fallback;
    if (value->is_number())
        return integerPart(*value).value_or(fallback);
    // A text that spells no integer, or one beyond 64 bits, ends in the fallback as well.
    if (value->is_string())
        return parseInteger(value->get_ref<const std::string &>()).value_or(fallback);
    if (value->is_boolean())
        return value->get<bool>() ? 1 : 0;
    return fallback;
}

std::optional<std::int64_t> _intOrNull(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return integerPart(*value);
    if (value->is_string())
        return parseInteger(value->get_ref<const std::string &>());
    return std::nullopt;
}

std::int64_t intOf(const Json &object, std::string_view key, std::int64_t fallback)
{
    return _int(findMember(object, key), fallback);
}

std::optional<std::int64_t> intOrNullOf(const Json &object, std::string_view key)
{
    return _intOrNull(findMember(object, key));
}

std::vector<std::string> _stringList(const Json *value)
{
    std::vector<std::string> list;
    if (!value)
        return list;
    // Elements need not be text: [" a ", "", 5] gives "a" and "5".
    const auto take = [&](const Json &element) {
        std::string text(StringExtension::trimBlanks(textOf(element)));
        if (!text.empty())
            list.push_back(std::move(text));
    };
    // A single text is trimmed and dropped when empty like the elements of a
    // list: the backend addresses of the remote configuration are used as
    // trimmed, non-empty texts, and an "api" of "" must not make a document
    // win with an empty address over the locations after it.
    if (value->is_string())
        take(*value);
    else if (value->is_array())
        for (const Json &element : *value)
            take(element);
    return list;
}

std::string textOf(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string: return value.get<std::string>();
    case Json::value_t::number_integer: return std::to_string(value.get<std::int64_t>());
    // Kept apart from the signed case so that values above int64Max print correctly.
    case Json::value_t::number_unsigned: return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float: return doubleText(value.get<double>());
    case Json::value_t::boolean: return value.get<bool>() ? "true" : "false";
    case Json::value_t::null: return "null";
    default: return dumpJson(value);
    }
}

std::optional<std::string> optionalText(const Json &object, std::string_view key)
{
    const Json *value = findMember(object, key);
    // Null must be handled before the kind test, which would otherwise reject it as a non-string.
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        kindError(key, "string", *value);
    return value->get<std::string>();
}

std::string text(const Json &object, std::string_view key)
{
    // A wrong kind still throws from optionalText, so a caller may ignore the result and use the
    // call purely as a check.
    return optionalText(object, key).value_or(std::string());
}

const Json &requireObject(const Json &value)
{
    if (!value.is_object())
        jsonTypeError("object", value);
    // This is the argument itself, not a copy, so the reference is valid only while the caller's
    // value lives.
    return value;
}

} // namespace VelnorJson
