#include "common/json/json.h"

#include "common/hash_mix.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>

std::string formatJsonPath(const JsonPath &path)
{
    std::string text;
    for (const JsonPathSegment &segment : path) {
        if (const auto *key = std::get_if<std::string>(&segment)) {
            if (!text.empty())
                text += '.';
            text += *key;
        } else {
            text += '[';
            text += std::to_string(std::get<std::size_t>(segment));
            text += ']';
        }
    }
    return text;
}

std::string_view jsonKindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "object";
    case Json::value_t::array: return "list";
    case Json::value_t::string: return "text";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::binary:
        if (isDamagedJson(value))
            return value.get_binary().subtype() == static_cast<std::uint8_t>(JsonDamage::numberOutOfRange)
                ? "number out of range"
                : "value nested too deeply";
        return "binary";
    case Json::value_t::discarded: return "discarded";
    }
    return "value";
}

void jsonTypeError(std::string_view expected, const Json &value)
{
    std::string message = "Expected ";
    message += expected;
    message += ", found ";
    message += jsonKindName(value);
    throw JsonReadError(JsonReadError::Kind::type, message);
}

void jsonArgumentError(const std::string &message)
{
    throw JsonReadError(JsonReadError::Kind::argument, message);
}

void jsonFormatError(const std::string &message)
{
    throw JsonReadError(JsonReadError::Kind::format, message);
}

namespace {

using ObjectStorage = Json::object_t::Container;

// Builds an ordered_json from SAX events, without recursion.
//
// An object's members are collected in a list of their own while the object
// is open and moved into its storage, reserved to the exact size, when it
// closes: the storage's elements hold a const key, so growing it would copy
// every member (and everything inside) instead of moving it. Duplicate keys
// are found through a hash index once an object grows past a few members, so
// parsing stays linear.
//
// A container that opens below maxJsonDepth becomes a damaged-value marker
// and everything inside it is skipped. Numbers are counted in text order;
// those whose ordinals are listed in `outOfRange` (the text has a neutral
// number in their place, see parseJson) become damaged-value markers too.
class LinearSaxBuilder {
public:
    LinearSaxBuilder(Json &root, const std::vector<std::size_t> &outOfRange) : _root(root), _outOfRange(outOfRange) {}

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return number(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return number(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string &) { return number(Json(value)); }
    bool string(std::string &value) { return _skipped ? true : scalar(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return _skipped ? true : scalar(Json(Json::binary_t(std::move(value)))); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }

    bool key(std::string &key)
    {
        if (_skipped)
            return true;
        Frame &frame = _stack.back();
        auto &members = frame.members;
        constexpr std::size_t indexFrom = 16;
        if (members.size() < indexFrom) {
            for (auto &member : members) {
                if (member.first == key) {
                    _pending = &member.second;
                    return true;
                }
            }
        } else {
            if (frame.index.empty()) {
                frame.index.reserve(members.size() * 2);
                for (std::size_t i = 0; i < members.size(); ++i)
                    frame.index.emplace(members[i].first, i);
            }
            if (auto found = frame.index.find(key); found != frame.index.end()) {
                _pending = &members[found->second].second;
                return true;
            }
        }
        if (!frame.index.empty())
            frame.index.emplace(key, members.size());
        members.emplace_back(std::move(key), Json());
        _pending = &members.back().second;
        return true;
    }

    bool end_object()
    {
        if (_skipped) {
            --_skipped;
            return true;
        }
        Frame &frame = _stack.back();
        auto &storage = static_cast<ObjectStorage &>(frame.container->get_ref<Json::object_t &>());
        storage.reserve(frame.members.size());
        for (auto &member : frame.members)
            storage.emplace_back(std::move(member.first), std::move(member.second));
        _stack.pop_back();
        return true;
    }

    bool start_array(std::size_t) { return open(Json::value_t::array); }

    bool end_array()
    {
        if (_skipped) {
            --_skipped;
            return true;
        }
        _stack.pop_back();
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    struct Frame {
        Json *container;
        std::vector<std::pair<std::string, Json>> members; // of an open object
        std::unordered_map<std::string, std::size_t> index;
    };

    bool open(Json::value_t kind)
    {
        if (_skipped) {
            ++_skipped;
            return true;
        }
        if (_stack.size() >= maxJsonDepth) {
            place(damagedJsonValue(JsonDamage::nestedTooDeeply));
            _skipped = 1;
            return true;
        }
        Json *container = place(Json(kind));
        _stack.push_back(Frame{container, {}, {}});
        return true;
    }

    bool number(Json value)
    {
        const std::size_t ordinal = _numbers++;
        const bool outOfRange = _nextOutOfRange < _outOfRange.size() && _outOfRange[_nextOutOfRange] == ordinal;
        if (outOfRange)
            ++_nextOutOfRange;
        if (_skipped)
            return true;
        place(outOfRange ? damagedJsonValue(JsonDamage::numberOutOfRange) : std::move(value));
        return true;
    }

    bool scalar(Json value)
    {
        if (!_skipped)
            place(std::move(value));
        return true;
    }

    Json *place(Json value)
    {
        if (_stack.empty()) {
            _root = std::move(value);
            return &_root;
        }
        Json *container = _stack.back().container;
        if (container->is_array()) {
            auto &array = container->get_ref<Json::array_t &>();
            array.push_back(std::move(value));
            return &array.back();
        }
        *_pending = std::move(value);
        return _pending;
    }

    Json &_root;
    std::vector<Frame> _stack;
    Json *_pending = nullptr;
    std::size_t _skipped = 0; // open containers inside a marker
    const std::vector<std::size_t> &_outOfRange;
    std::size_t _nextOutOfRange = 0;
    std::size_t _numbers = 0;
};

// True when a JSON number token (valid JSON syntax) lies beyond the range of
// a double, which nlohmann's parser refuses for the whole text.
bool beyondDoubleRange(std::string_view token)
{
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc())
        return std::isinf(value);
    if (error != std::errc::result_out_of_range)
        return false;
    // Too large or too small (which reads as 0): tell them apart by the
    // decimal exponent of the first significant digit.
    std::size_t i = token.front() == '-' ? 1 : 0;
    long long scale = 0;
    bool significant = false;
    for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
        if (significant || token[i] != '0') {
            significant = true;
            ++scale;
        }
    }
    if (significant)
        --scale;
    if (i < token.size() && token[i] == '.') {
        for (++i; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i) {
            if (!significant) {
                --scale;
                significant = token[i] != '0';
            }
        }
    }
    if (!significant)
        return false;
    long long exponent = 0;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        const bool negative = i < token.size() && token[i] == '-';
        if (i < token.size() && (token[i] == '-' || token[i] == '+'))
            ++i;
        for (; i < token.size() && std::isdigit(static_cast<unsigned char>(token[i])); ++i)
            exponent = std::min<long long>(exponent * 10 + (token[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    return scale + exponent > 0;
}

bool isNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Length of the JSON number token at the start of `text` (an optional minus,
// an integer part without leading zeros, an optional fraction, an optional
// exponent), or 0 when the text does not start with one.
std::size_t numberTokenLength(std::string_view text)
{
    const auto digit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    if (!digit(i))
        return 0;
    if (text[i] == '0') {
        ++i;
    } else {
        while (digit(i))
            ++i;
    }
    if (i < text.size() && text[i] == '.') {
        if (!digit(i + 1))
            return i;
        for (++i; digit(i); ++i) {
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t at = i + 1;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digit(at))
            return i;
        for (i = at; digit(i); ++i) {
        }
    }
    return i;
}

struct NeutralisedNumbers {
    std::vector<std::size_t> ordinals; // of the replaced numbers among all numbers, in order
    std::optional<std::size_t> firstMalformed; // offset of the first run of number characters that is no number
};

// Replaces, in JSON text, every number beyond the double range by a neutral
// number padded with blanks (so positions in error messages stay).
//
// Outside strings, a number of valid JSON is always a whole run of the
// characters 0-9 + - . e E: what may stand before it ([ , : or a blank) and
// after it (] } , or a blank) is none of them. So only a run that is exactly
// one number token is a number; a run that is anything else ("1e400-1",
// "1.e400", "01e400", the "e" of true) stays as it is, and the parser then
// refuses the text as it would without the out-of-range number. Replacing a
// whole token by another token keeps the text's sequence of tokens, so the
// replaced text is valid exactly when the original is valid apart from range.
NeutralisedNumbers neutraliseOutOfRangeNumbers(std::string &text)
{
    NeutralisedNumbers result;
    std::size_t ordinal = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                if (text[i] == '\\')
                    ++i;
            }
            ++i;
            continue;
        }
        if (!isNumberChar(c)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isNumberChar(text[end]))
            ++end;
        const std::string_view run = std::string_view(text).substr(i, end - i);
        if (numberTokenLength(run) == run.size()) {
            if (beyondDoubleRange(run)) {
                result.ordinals.push_back(ordinal);
                text[i] = '0';
                std::fill(text.begin() + static_cast<std::ptrdiff_t>(i) + 1, text.begin() + static_cast<std::ptrdiff_t>(end), ' ');
            }
            ++ordinal;
        } else if (!result.firstMalformed && (c == '-' || (c >= '0' && c <= '9'))) {
            result.firstMalformed = i;
        }
        i = end;
    }
    return result;
}

Json parseWith(std::string_view text, const std::vector<std::size_t> &outOfRange)
{
    Json result;
    LinearSaxBuilder builder(result, outOfRange);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return result;
}

bool containsDamage(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::binary: return isDamagedJson(value);
    case Json::value_t::array:
        for (const Json &item : value.get_ref<const Json::array_t &>()) {
            if (containsDamage(item))
                return true;
        }
        return false;
    case Json::value_t::object:
        for (const auto &member : value.get_ref<const Json::object_t &>()) {
            if (containsDamage(member.second))
                return true;
        }
        return false;
    default: return false;
    }
}

// A copy with every damaged-value marker replaced by null.
Json withoutDamage(const Json &value)
{
    if (isDamagedJson(value))
        return nullptr;
    if (value.is_array()) {
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(value.size());
        for (const Json &item : value.get_ref<const Json::array_t &>())
            items.push_back(withoutDamage(item));
        return array;
    }
    if (value.is_object()) {
        Json object = Json::object();
        const auto &members = static_cast<const ObjectStorage &>(value.get_ref<const Json::object_t &>());
        auto &storage = static_cast<ObjectStorage &>(object.get_ref<Json::object_t &>());
        storage.reserve(members.size());
        for (const auto &member : members)
            storage.emplace_back(member.first, withoutDamage(member.second));
        return object;
    }
    return value;
}

bool findDamage(const Json &value, JsonPath &path)
{
    if (isDamagedJson(value))
        return true;
    if (value.is_array()) {
        const auto &items = value.get_ref<const Json::array_t &>();
        for (std::size_t i = 0; i < items.size(); ++i) {
            path.emplace_back(i);
            if (findDamage(items[i], path))
                return true;
            path.pop_back();
        }
    } else if (value.is_object()) {
        for (const auto &member : value.get_ref<const Json::object_t &>()) {
            path.emplace_back(member.first);
            if (findDamage(member.second, path))
                return true;
            path.pop_back();
        }
    }
    return false;
}

bool numbersEqual(const Json &a, const Json &b)
{
    const bool aFloat = a.is_number_float();
    const bool bFloat = b.is_number_float();
    if (aFloat || bFloat) {
        const double x = a.get<double>();
        const double y = b.get<double>();
        if (std::isnan(x) && std::isnan(y))
            return true;
        return x == y;
    }
    // Both integers, one of them possibly unsigned above the signed range.
    if (a.is_number_unsigned() && b.is_number_unsigned())
        return a.get<std::uint64_t>() == b.get<std::uint64_t>();
    if (a.is_number_integer() && !a.is_number_unsigned() && b.is_number_integer() && !b.is_number_unsigned())
        return a.get<std::int64_t>() == b.get<std::int64_t>();
    const Json &signedValue = a.is_number_unsigned() ? b : a;
    const Json &unsignedValue = a.is_number_unsigned() ? a : b;
    const std::int64_t s = signedValue.get<std::int64_t>();
    return s >= 0 && static_cast<std::uint64_t>(s) == unsignedValue.get<std::uint64_t>();
}

// Length of the well-formed UTF-8 sequence that starts at `s` (a byte of
// 0x80 or above), or 0 when the bytes there are not one: the same table of
// byte ranges by which the library's reader and writer tell UTF-8.
std::size_t utf8SequenceLength(const unsigned char *s, const unsigned char *end)
{
    const auto within = [&](std::size_t at, unsigned char low, unsigned char high) {
        return s + at < end && s[at] >= low && s[at] <= high;
    };
    const unsigned char lead = s[0];
    if (lead >= 0xC2 && lead <= 0xDF)
        return within(1, 0x80, 0xBF) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
        return within(1, low, high) && within(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
        return within(1, low, high) && within(2, 0x80, 0xBF) && within(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// Reads the plain JSON that the app exchanges most (objects and lists of
// moderate depth, texts, integers that fit 64 bits, finite doubles) straight
// into a Json, without the token buffer and position tracking of the
// library's lexer. Anything else (an error, a repeated key, a number the
// library reads otherwise, deep nesting) gives up, and the full reader reads
// the text again: whatever this gives is what the full reader gives.
class PlainJsonReader {
public:
    explicit PlainJsonReader(std::string_view text)
        : _p(reinterpret_cast<const unsigned char *>(text.data())), _end(_p + text.size())
    {
    }

    bool read(Json &out)
    {
        skipSpace();
        if (!value(out, 0))
            return false;
        skipSpace();
        return _p == _end;
    }

private:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kIndexFrom = 16;

    void skipSpace()
    {
        while (_p != _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    bool literal(const char *word, std::size_t length)
    {
        if (static_cast<std::size_t>(_end - _p) < length || std::memcmp(_p, word, length) != 0)
            return false;
        _p += length;
        return true;
    }

    bool value(Json &out, int depth)
    {
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            return object(out, depth + 1);
        case '[':
            return array(out, depth + 1);
        case '"': {
            std::string text;
            if (!string(text))
                return false;
            out = Json(std::move(text));
            return true;
        }
        case 't':
            return literal("true", 4) && (out = Json(true), true);
        case 'f':
            return literal("false", 5) && (out = Json(false), true);
        case 'n':
            return literal("null", 4) && (out = Json(nullptr), true);
        default:
            return number(out);
        }
    }

    bool object(Json &out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++_p;
        skipSpace();
        // The members of every open object wait on one stack, each object's
        // above those of the objects around it.
        const std::size_t base = _members.size();
        // The keys of a larger object, to find a repeated one.
        std::unordered_set<std::string> keys;
        if (_p != _end && *_p == '}') {
            ++_p;
        } else {
            for (;;) {
                if (_p == _end || *_p != '"')
                    return false;
                std::string key;
                if (!string(key))
                    return false;
                const std::size_t count = _members.size() - base;
                if (count < kIndexFrom) {
                    for (std::size_t i = base; i < _members.size(); ++i) {
                        if (_members[i].first == key)
                            return false;
                    }
                } else {
                    if (keys.empty()) {
                        keys.reserve(count * 2);
                        for (std::size_t i = base; i < _members.size(); ++i)
                            keys.insert(_members[i].first);
                    }
                    if (!keys.insert(key).second)
                        return false;
                }
                skipSpace();
                if (_p == _end || *_p != ':')
                    return false;
                ++_p;
                skipSpace();
                Json item;
                if (!value(item, depth))
                    return false;
                _members.emplace_back(std::move(key), std::move(item));
                skipSpace();
                if (_p == _end)
                    return false;
                if (*_p == '}') {
                    ++_p;
                    break;
                }
                if (*_p != ',')
                    return false;
                ++_p;
                skipSpace();
            }
        }
        out = Json::object();
        auto &storage = static_cast<ObjectStorage &>(out.get_ref<Json::object_t &>());
        storage.reserve(_members.size() - base);
        for (std::size_t i = base; i < _members.size(); ++i)
            storage.emplace_back(std::move(_members[i].first), std::move(_members[i].second));
        _members.erase(_members.begin() + static_cast<std::ptrdiff_t>(base), _members.end());
        return true;
    }

    bool array(Json &out, int depth)
    {
        if (depth > kMaxDepth)
            return false;
        ++_p;
        skipSpace();
        out = Json::array();
        auto &items = out.get_ref<Json::array_t &>();
        if (_p != _end && *_p == ']') {
            ++_p;
            return true;
        }
        for (;;) {
            items.emplace_back();
            if (!value(items.back(), depth))
                return false;
            skipSpace();
            if (_p == _end)
                return false;
            if (*_p == ']') {
                ++_p;
                return true;
            }
            if (*_p != ',')
                return false;
            ++_p;
            skipSpace();
        }
    }

    bool string(std::string &out)
    {
        ++_p;
        const unsigned char *run = _p;
        const auto flush = [&] { out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(_p - run)); };
        while (_p != _end) {
            const unsigned char c = *_p;
            if (c == '"') {
                flush();
                ++_p;
                return true;
            }
            if (c == '\\') {
                flush();
                if (++_p == _end)
                    return false;
                switch (*_p) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                    if (!escapedCodePoint(out))
                        return false;
                    run = _p;
                    continue;
                default: return false;
                }
                run = ++_p;
                continue;
            }
            if (c < 0x20)
                return false;
            if (c < 0x80) {
                ++_p;
                continue;
            }
            const std::size_t length = utf8SequenceLength(_p, _end);
            if (length == 0)
                return false;
            _p += length;
        }
        return false;
    }

    // The four hex digits of a \u escape that start at `at`; -1 when they
    // are not there.
    long hexQuad(const unsigned char *at) const
    {
        if (_end - at < 4)
            return -1;
        long value = 0;
        for (int i = 0; i < 4; ++i) {
            const unsigned char c = at[i];
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + digit;
        }
        return value;
    }

    // A \u escape (with _p on the "u"), a surrogate pair as one code point,
    // appended as UTF-8; false for what the library refuses (a lone
    // surrogate, bad digits).
    bool escapedCodePoint(std::string &out)
    {
        long code = hexQuad(_p + 1);
        if (code < 0)
            return false;
        _p += 5;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                return false;
            const long low = hexQuad(_p + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            _p += 6;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        return true;
    }

    static bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    bool number(Json &out)
    {
        const unsigned char *start = _p;
        const bool negative = *_p == '-';
        if (negative)
            ++_p;
        if (_p == _end)
            return false;
        if (*_p == '0') {
            ++_p;
        } else if (*_p >= '1' && *_p <= '9') {
            while (_p != _end && isDigit(*_p))
                ++_p;
        } else {
            return false;
        }
        bool fractional = false;
        if (_p != _end && *_p == '.') {
            fractional = true;
            if (++_p == _end || !isDigit(*_p))
                return false;
            while (_p != _end && isDigit(*_p))
                ++_p;
        }
        if (_p != _end && (*_p == 'e' || *_p == 'E')) {
            fractional = true;
            ++_p;
            if (_p != _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (_p == _end || !isDigit(*_p))
                return false;
            while (_p != _end && isDigit(*_p))
                ++_p;
        }
        const char *first = reinterpret_cast<const char *>(start);
        const char *last = reinterpret_cast<const char *>(_p);
        if (fractional) {
            double number = 0;
            const auto [end, error] = std::from_chars(first, last, number);
            if (error != std::errc() || end != last || !std::isfinite(number))
                return false;
            out = Json(number);
        } else if (negative) {
            std::int64_t number = 0;
            const auto [end, error] = std::from_chars(first, last, number);
            if (error != std::errc() || end != last)
                return false;
            out = Json(number);
        } else {
            std::uint64_t number = 0;
            const auto [end, error] = std::from_chars(first, last, number);
            if (error != std::errc() || end != last)
                return false;
            out = Json(number);
        }
        return true;
    }

    const unsigned char *_p;
    const unsigned char *_end;
    std::vector<std::pair<std::string, Json>> _members;
};

// Writes the compact text of a value as the library's serializer does,
// handing the values it does not write itself (doubles, binary values, texts
// that are not UTF-8) to the library.
void appendText(std::string &out, const std::string &text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = s + text.size();
    for (const auto *p = s; p != end;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t length = utf8SequenceLength(p, end);
        if (length == 0) {
            out += Json(text).dump(); // throws the library's error
            return;
        }
        p += length;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const auto *run = s;
    for (const auto *p = s; p != end; ++p) {
        const unsigned char c = *p;
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(end - run));
    out += '"';
}

void appendValue(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        char digits[24];
        const auto [end, error] = value.is_number_unsigned()
                                      ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
                                      : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
        out.append(digits, end);
        return;
    }
    case Json::value_t::string:
        appendText(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : value.get_ref<const Json::array_t &>()) {
            if (!std::exchange(first, false))
                out += ',';
            appendValue(out, item);
        }
        out += ']';
        return;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &member : value.get_ref<const Json::object_t &>()) {
            if (!std::exchange(first, false))
                out += ',';
            appendText(out, member.first);
            out += ':';
            appendValue(out, member.second);
        }
        out += '}';
        return;
    }
    default:
        out += value.dump();
        return;
    }
}

} // namespace

Json parseJson(std::string_view text)
{
    {
        Json plain;
        if (PlainJsonReader(text).read(plain))
            return plain;
    }
    try {
        return parseWith(text, {});
    } catch (const Json::out_of_range &error) {
        if (error.id != 406) // a number beyond the double range
            throw;
    }
    // Damaged numbers are rare: only then is the text scanned for them.
    std::string neutral(text);
    const NeutralisedNumbers numbers = neutraliseOutOfRangeNumbers(neutral);
    try {
        return parseWith(neutral, numbers.ordinals);
    } catch (const Json::out_of_range &error) {
        if (error.id != 406)
            throw;
    }
    // A number out of range is left only inside a run that is no number (say
    // "1e4001e400"), where the library stops at the out-of-range part before
    // it sees the rest: the text is not JSON, and is refused as such.
    throw Json::parse_error::create(101, numbers.firstMalformed.value_or(0) + 1,
                                    "syntax error while parsing value - invalid number", nullptr);
}

std::string dumpJson(const Json &value, int indent)
{
    if (containsDamage(value))
        return withoutDamage(value).dump(indent, ' ', false, Json::error_handler_t::replace);
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

Json damagedJsonValue(JsonDamage damage)
{
    return Json::binary(Json::binary_t::container_type(), static_cast<std::uint8_t>(damage));
}

bool isDamagedJson(const Json &value)
{
    if (!value.is_binary())
        return false;
    const auto &binary = value.get_binary();
    return binary.empty() && binary.has_subtype()
        && (binary.subtype() == static_cast<std::uint8_t>(JsonDamage::nestedTooDeeply)
            || binary.subtype() == static_cast<std::uint8_t>(JsonDamage::numberOutOfRange));
}

std::optional<JsonPath> findDamagedJson(const Json &value)
{
    JsonPath path;
    if (findDamage(value, path))
        return path;
    return std::nullopt;
}

void requireIntactJson(const Json &value)
{
    if (!containsDamage(value))
        return;
    JsonPath path;
    if (!findDamage(value, path))
        return;
    const Json *marker = &value;
    for (const JsonPathSegment &segment : path) {
        if (const auto *key = std::get_if<std::string>(&segment))
            marker = findMember(*marker, *key);
        else
            marker = &(*marker)[std::get<std::size_t>(segment)];
    }
    throw JsonReadError(JsonReadError::Kind::format, "Unreadable " + std::string(jsonKindName(*marker)), std::move(path));
}

void appendCompactJson(std::string &out, const Json &value)
{
    appendValue(out, value);
}

void appendMember(Json &object, std::string key, Json value)
{
    auto &storage = static_cast<ObjectStorage &>(object.get_ref<Json::object_t &>());
    storage.emplace_back(std::move(key), std::move(value));
}

const Json *findMember(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    for (const auto &member : object.get_ref<const Json::object_t &>()) {
        if (member.first == key)
            return &member.second;
    }
    return nullptr;
}

bool jsonEquals(const Json &a, const Json &b)
{
    if (&a == &b)
        return true;
    if (a.is_number() && b.is_number())
        return numbersEqual(a, b);
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Json::value_t::array: {
        const auto &x = a.get_ref<const Json::array_t &>();
        const auto &y = b.get_ref<const Json::array_t &>();
        if (x.size() != y.size())
            return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!jsonEquals(x[i], y[i]))
                return false;
        }
        return true;
    }
    case Json::value_t::object: {
        const auto &x = static_cast<const ObjectStorage &>(a.get_ref<const Json::object_t &>());
        const auto &y = static_cast<const ObjectStorage &>(b.get_ref<const Json::object_t &>());
        if (x.size() != y.size())
            return false;
        // Same order is the common case: walk both while the keys agree.
        std::size_t i = 0;
        for (; i < x.size() && x[i].first == y[i].first; ++i) {
            if (!jsonEquals(x[i].second, y[i].second))
                return false;
        }
        if (i == x.size())
            return true;
        std::unordered_map<std::string_view, const Json *> rest;
        rest.reserve(y.size() - i);
        for (std::size_t j = i; j < y.size(); ++j)
            rest.emplace(y[j].first, &y[j].second);
        for (std::size_t j = i; j < x.size(); ++j) {
            auto found = rest.find(x[j].first);
            if (found == rest.end() || !jsonEquals(x[j].second, *found->second))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

std::size_t jsonHash(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null: return 0x9e3779b9;
    case Json::value_t::boolean: return value.get<bool>() ? 1231 : 1237;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: {
        double number = value.get<double>();
        if (std::isnan(number))
            return 0x7ff8;
        if (number == 0)
            number = 0; // -0.0 and 0.0 hash alike
        std::uint64_t bits;
        std::memcpy(&bits, &number, sizeof bits);
        return mixHash(bits);
    }
    case Json::value_t::string: return mixHash(std::hash<std::string>{}(value.get_ref<const std::string &>()));
    case Json::value_t::array: {
        std::size_t h = 17;
        for (const Json &item : value)
            h = mixHash(h * 31 + jsonHash(item));
        return h;
    }
    case Json::value_t::object: {
        std::size_t sum = 0;
        for (const auto &member : value.get_ref<const Json::object_t &>())
            sum += mixHash(std::hash<std::string>{}(member.first) * 31 + jsonHash(member.second));
        return mixHash(sum + 0x51ed);
    }
    default: return std::hash<std::string>{}(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}
