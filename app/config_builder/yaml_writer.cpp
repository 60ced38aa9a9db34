#include "config_builder/yaml_writer.h"

#include "common/scheduling/run_on_worker.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------- UTF-8

struct CodePoint {
    char32_t value = 0;
    std::size_t length = 1; // bytes taken (a whole ill-formed subsequence when invalid)
    bool valid = true;
};

// Decodes the code point at `p`. An ill-formed sequence is reported with the
// length of its maximal subpart (Unicode's recommended replacement unit), so
// each subpart becomes one U+FFFD.
inline CodePoint decodeUtf8(const unsigned char *p, const unsigned char *end)
{
    const unsigned char lead = *p;
    if (lead < 0x80)
        return {lead, 1, true};
    std::size_t need = 0;
    unsigned char low = 0x80, high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F; // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return {0xFFFD, 1, false};
    }
    std::size_t taken = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (p + taken >= end)
            return {0xFFFD, taken, false};
        const unsigned char next = p[taken];
        if (next < low || next > high)
            return {0xFFFD, taken, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3F);
        ++taken;
    }
    return {value, taken, true};
}

// Code points that YAML texts cannot hold unescaped.
inline bool needsEscaping(const CodePoint &cp)
{
    if (!cp.valid)
        return true;
    const char32_t c = cp.value;
    if (c < 0x20)
        return c != 0x09 && c != 0x0A;
    if (c < 0x7F)
        return false;
    if (c <= 0x9F)
        return true;
    return c == 0x2028 || c == 0x2029 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF;
}

// White space as ECMAScript regular expressions define it (\s).
inline bool isEcmaWhiteSpace(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// Bytes that end a run of a double-quoted text: controls, the quotation mark,
// the backslash, DEL and every non-ASCII byte (checked by decoding).
constexpr std::array<bool, 256> makeQuoteStops()
{
    std::array<bool, 256> stops{};
    for (int c = 0; c < 256; ++c)
        stops[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x7F;
    return stops;
}
constexpr std::array<bool, 256> quoteStops = makeQuoteStops();

// Whether any of the eight bytes of `word` is a quote stop: a byte below 0x20,
// a quotation mark, a backslash, DEL or a byte of 0x80 and above. (Each test
// is exact for the word as a whole.)
inline bool hasQuoteStop(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    auto hasZeroByte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below20 = (word - 0x20 * ones) & ~word & highs;
    return (word & highs) | below20 | hasZeroByte(word ^ ('"' * ones)) | hasZeroByte(word ^ ('\\' * ones)) |
           hasZeroByte(word ^ (0x7F * ones));
}

// The first quote stop in [p, end), or `end`.
inline const unsigned char *nextQuoteStop(const unsigned char *p, const unsigned char *end)
{
    while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (hasQuoteStop(word))
            break;
        p += 8;
    }
    while (p < end && !quoteStops[*p])
        ++p;
    return p;
}

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";
constexpr char hexDigits[] = "0123456789abcdef";

// ---------------------------------------------------------------- key words

bool isReservedWord(std::string_view key)
{
    // Words that a YAML 1.1 reader takes for null, a boolean or a merge key.
    auto oneOf = [key](std::initializer_list<std::string_view> words) {
        for (std::string_view word : words)
            if (key == word)
                return true;
        return false;
    };
    switch (key.size()) {
    case 1: return oneOf({"~", "y", "Y", "n", "N", "="});
    case 2: return oneOf({"no", "No", "NO", "on", "On", "ON", "<<"});
    case 3: return oneOf({"yes", "Yes", "YES", "off", "Off", "OFF"});
    case 4: return oneOf({"null", "Null", "NULL", "true", "True", "TRUE"});
    case 5: return oneOf({"false", "False", "FALSE"});
    default: return false;
    }
}

// 2 for the letters and "_", 1 for digits and "-./", 0 for every other byte.
constexpr std::array<unsigned char, 256> makePlainKeyBytes()
{
    std::array<unsigned char, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            kinds[static_cast<std::size_t>(c)] = 2;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/')
            kinds[static_cast<std::size_t>(c)] = 1;
    }
    return kinds;
}
constexpr std::array<unsigned char, 256> plainKeyBytes = makePlainKeyBytes();

bool beginsLikeNumber(std::string_view key)
{
    std::size_t i = 0;
    if (i < key.size() && (key[i] == '+' || key[i] == '-'))
        ++i;
    if (i < key.size() && key[i] == '.')
        ++i;
    return i < key.size() && key[i] >= '0' && key[i] <= '9';
}

bool isInfOrNan(std::string_view key)
{
    std::string_view rest = key;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        rest.remove_prefix(1);
        return rest == ".inf" || rest == ".Inf" || rest == ".INF";
    }
    return rest == ".inf" || rest == ".Inf" || rest == ".INF" || rest == ".nan" || rest == ".NaN" || rest == ".NAN";
}

inline bool isIndicator(unsigned char c)
{
    switch (c) {
    case '-': case '?': case ':': case ',': case '[': case ']': case '{': case '}': case '#': case '&': case '*':
    case '!': case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------- text rules

bool yaml_text::isPlainKey(std::string_view key)
{
    if (key.empty())
        return false;
    // Most keys are words of letters, digits and "-_./" that begin with a
    // letter: only the reserved words among them need quotes.
    if (std::all_of(key.begin(), key.end(), [](char c) { return plainKeyBytes[static_cast<unsigned char>(c)]; }) &&
        plainKeyBytes[static_cast<unsigned char>(key[0])] == 2)
        return !isReservedWord(key);
    const auto *p = reinterpret_cast<const unsigned char *>(key.data());
    const auto *end = p + key.size();
    if (isIndicator(*p))
        return false;
    if (isReservedWord(key) || beginsLikeNumber(key) || isInfOrNan(key))
        return false;
    if (key.back() == ':')
        return false;
    // "..." followed by white space (or nothing) at the start of a line ends
    // the document.
    if (key.starts_with("...") && (key.size() == 3 || key[3] == ' ' || key[3] == '\t'))
        return false;

    bool first = true;
    bool previousWhiteSpace = false;
    bool previousColon = false;
    bool lastWhiteSpace = false;
    while (p < end) {
        const CodePoint cp = decodeUtf8(p, end);
        if (needsEscaping(cp))
            return false;
        const char32_t c = cp.value;
        if (c == '\t' || c == '\n')
            return false;
        const bool whiteSpace = isEcmaWhiteSpace(c);
        if (first && whiteSpace)
            return false;
        if (c == ' ' && previousColon)
            return false;
        if (c == '#' && previousWhiteSpace)
            return false;
        previousWhiteSpace = whiteSpace;
        previousColon = c == ':';
        lastWhiteSpace = whiteSpace;
        first = false;
        p += cp.length;
    }
    return !lastWhiteSpace;
}

bool yaml_text::fitsLiteralBlock(std::string_view text)
{
    const std::size_t firstLineFeed = text.find('\n');
    if (firstLineFeed == std::string_view::npos || firstLineFeed == 0)
        return false;
    if (text.size() >= 2 && text[text.size() - 1] == '\n' && text[text.size() - 2] == '\n')
        return false;
    if (text[0] == ' ' || text[0] == '\t')
        return false;
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        if (*p >= 0x20 && *p < 0x7F) {
            ++p;
            continue;
        }
        const CodePoint cp = decodeUtf8(p, end);
        if (needsEscaping(cp))
            return false;
        p += cp.length;
    }
    return true;
}

void yaml_text::appendDoubleQuoted(std::string &out, std::string_view text)
{
    out.push_back('"');
    const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
    const auto *p = begin;
    const auto *end = p + text.size();
    const auto *run = p;
    auto flush = [&](const unsigned char *upTo) {
        if (upTo > run)
            out.append(reinterpret_cast<const char *>(run), static_cast<std::size_t>(upTo - run));
    };
    while (p < end) {
        p = nextQuoteStop(p, end);
        if (p == end)
            break;
        const CodePoint cp = decodeUtf8(p, end);
        const char32_t c = cp.value;
        std::string_view replacement;
        char hex[7];
        if (!cp.valid) {
            replacement = replacementCharacter;
        } else if (c >= 0xA0 && c != 0x2028 && c != 0x2029 && c != 0xFEFF && c != 0xFFFE && c != 0xFFFF) {
            p += cp.length; // stays in the run
            continue;
        } else {
            switch (c) {
            case '"': replacement = "\\\""; break;
            case '\\': replacement = "\\\\"; break;
            case 0x00: replacement = "\\0"; break;
            case 0x07: replacement = "\\a"; break;
            case 0x08: replacement = "\\b"; break;
            case 0x09: replacement = "\\t"; break;
            case 0x0A: replacement = "\\n"; break;
            case 0x0B: replacement = "\\v"; break;
            case 0x0C: replacement = "\\f"; break;
            case 0x0D: replacement = "\\r"; break;
            case 0x1B: replacement = "\\e"; break;
            case 0x85: replacement = "\\N"; break;
            case 0x2028: replacement = "\\L"; break;
            case 0x2029: replacement = "\\P"; break;
            case 0xFEFF: case 0xFFFE: case 0xFFFF:
                hex[0] = '\\';
                hex[1] = 'u';
                hex[2] = hexDigits[(c >> 12) & 0xF];
                hex[3] = hexDigits[(c >> 8) & 0xF];
                hex[4] = hexDigits[(c >> 4) & 0xF];
                hex[5] = hexDigits[c & 0xF];
                replacement = std::string_view(hex, 6);
                break;
            default: // other C0 controls, DEL and C1 controls
                hex[0] = '\\';
                hex[1] = 'x';
                hex[2] = hexDigits[(c >> 4) & 0xF];
                hex[3] = hexDigits[c & 0xF];
                replacement = std::string_view(hex, 4);
                break;
            }
        }
        flush(p);
        out.append(replacement);
        p += cp.length;
        run = p;
    }
    flush(end);
    out.push_back('"');
}

std::string yaml_text::formatDouble(double value)
{
    if (std::isnan(value))
        return ".nan";
    if (std::isinf(value))
        return value > 0 ? ".inf" : "-.inf";

    // Shortest round-trip digits in scientific form: "d[.ddd]e<sign>xx".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(written.ptr - buffer));
    std::string result;
    if (scientific.front() == '-') {
        result.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::from_chars(scientific.data() + e + (scientific[e + 1] == '+' ? 2 : 1), scientific.data() + scientific.size(),
                    exponent);
    // value = 0.<digits> * 10^n
    const int n = exponent + 1;
    const int k = static_cast<int>(digits.size());
    if (digits == "0") {
        result += "0.0";
    } else if (n > 0 && n <= 21) {
        if (k <= n) {
            result += digits;
            result.append(static_cast<std::size_t>(n - k), '0');
            result += ".0";
        } else {
            result.append(digits, 0, static_cast<std::size_t>(n));
            result.push_back('.');
            result.append(digits, static_cast<std::size_t>(n));
        }
    } else if (n <= 0 && n > -6) {
        result += "0.";
        result.append(static_cast<std::size_t>(-n), '0');
        result += digits;
    } else {
        // Exponent form keeps a fraction so that YAML 1.1 readers see a float too.
        result.push_back(digits[0]);
        result.push_back('.');
        if (k > 1)
            result.append(digits, 1);
        else
            result.push_back('0');
        result.push_back('e');
        result.push_back(n - 1 < 0 ? '-' : '+');
        result += std::to_string(std::abs(n - 1));
    }
    return result;
}

// ---------------------------------------------------------------- writer

namespace {

inline bool isNonEmptyMap(const Json &value) { return value.is_object() && !value.empty(); }
inline bool isNonEmptyList(const Json &value) { return value.is_array() && !value.empty(); }
inline bool isNonEmptyCollection(const Json &value) { return isNonEmptyMap(value) || isNonEmptyList(value); }

using Members = Json::object_t::Container;

const Members &membersOf(const Json &map)
{
    return static_cast<const Members &>(map.get_ref<const Json::object_t &>());
}

constexpr std::size_t estimateSamples = 64;
constexpr std::size_t estimateCountedDepth = 32;

// About the size of the text of `root`: its texts and keys plus a few
// characters of indentation, quotes and punctuation per node. Long lists and
// maps are estimated from evenly spread samples of their entries, so the
// estimate costs little beside the writing. Reserving it up front spares the
// output its step-wise growth, in which every larger buffer is fresh memory
// that a large document touches page by page.
//
// The walk keeps its own stack, and indentation is counted to a depth of 32
// only: a freakishly deep tree gets a short estimate (its text then grows as
// it is written), never a huge one.
std::size_t estimatedSize(const Json &root)
{
    auto scalarSize = [](const Json &value) -> std::size_t {
        return value.is_string() ? value.get_ref<const std::string &>().size() + 3 : 8;
    };
    if (!root.is_object() && !root.is_array())
        return scalarSize(root);

    // A map or list being estimated: every `stride`-th entry is measured
    // into `sum`, which is scaled up to all entries at the end.
    struct Frame {
        const Json *node;
        std::size_t indent, count, stride, next = 0, seen = 0, sum = 0;
    };
    auto frameOf = [](const Json &node, std::size_t depth) {
        const std::size_t count = node.size();
        return Frame{&node, 2 * std::min(depth, estimateCountedDepth), count,
                     count > 2 * estimateSamples ? count / estimateSamples : 1};
    };
    std::vector<Frame> frames;
    frames.push_back(frameOf(root, 0));
    while (true) {
        Frame &frame = frames.back();
        if (frame.next >= frame.count) {
            const std::size_t total = frame.seen == frame.count ? frame.sum : frame.sum * frame.count / frame.seen;
            frames.pop_back();
            if (frames.empty())
                return total;
            frames.back().sum += total;
            continue;
        }
        const std::size_t index = frame.next;
        frame.next += frame.stride;
        ++frame.seen;
        const Json *child;
        if (frame.node->is_object()) {
            const auto &member = membersOf(*frame.node)[index];
            child = &member.second;
            frame.sum += frame.indent + member.first.size() + 3;
        } else {
            child = &frame.node->get_ref<const Json::array_t &>()[index];
            frame.sum += frame.indent + 2;
        }
        if (child->is_object() || child->is_array())
            frames.push_back(frameOf(*child, frame.indent / 2 + 1)); // `frame` is not used past this
        else
            frame.sum += scalarSize(*child);
    }
}

} // namespace

void YamlWriter::document(const Json &root)
{
    _output.reserve(_output.size() + estimatedSize(root) * 9 / 8);
    if (isNonEmptyCollection(root))
        collection(root, 0, false);
    else if (root.is_binary() && !root.get_binary().empty())
        binaryItems(root, 0, false);
    else
        scalar(root, 2);
}

void YamlWriter::key(const std::string &text, std::size_t indent)
{
    const std::size_t start = _output.size();
    const bool plain = yaml_text::isPlainKey(text);
    if (plain && text.size() <= yaml_text::implicitKeyLimit) {
        _output.append(text);
        return;
    }
    if (!plain) {
        yaml_text::appendDoubleQuoted(_output, text);
        if (_output.size() - start <= yaml_text::implicitKeyLimit)
            return;
        _output.resize(start);
    }
    // Too long for an implicit key: "? " and the key, and the colon that
    // follows goes at the start of the next line.
    _output.append("? ", 2);
    yaml_text::appendDoubleQuoted(_output, text);
    _output.push_back('\n');
    indentation(indent);
}

void YamlWriter::enter(const Json &value, std::size_t indent, bool inlineFirst)
{
    Frame frame;
    if (value.is_object()) {
        const Members &members = membersOf(value);
        frame.member = members.data();
        frame.memberEnd = members.data() + members.size();
    } else {
        const Json::array_t &items = value.get_ref<const Json::array_t &>();
        frame.item = items.data();
        frame.itemEnd = items.data() + items.size();
    }
    frame.indent = indent;
    frame.inlineFirst = inlineFirst;
    _frames.push_back(frame);
}

void YamlWriter::collection(const Json &root, std::size_t indent, bool inlineFirst)
{
    const std::size_t base = _frames.size();
    enter(root, indent, inlineFirst);
    while (_frames.size() > base) {
        Frame &frame = _frames.back();
        const std::size_t at = frame.indent;
        if (frame.member) {
            if (frame.member == frame.memberEnd) {
                _frames.pop_back();
                continue;
            }
            const auto &[name, entry] = *frame.member++;
            if (!std::exchange(frame.inlineFirst, false))
                indentation(at);
            key(name, at);
            _output.push_back(':');
            if (isNonEmptyCollection(entry)) {
                _output.push_back('\n');
                enter(entry, at + 2, false); // `frame` is not used past this
            } else if (entry.is_binary() && !entry.get_binary().empty()) {
                _output.push_back('\n');
                binaryItems(entry, at + 2, false);
            } else {
                _output.push_back(' ');
                scalar(entry, at + 2);
            }
        } else {
            if (frame.item == frame.itemEnd) {
                _frames.pop_back();
                continue;
            }
            const Json &item = *frame.item++;
            if (!std::exchange(frame.inlineFirst, false))
                indentation(at);
            _output.append("- ", 2);
            // Collections continue on the dash's line.
            if (isNonEmptyCollection(item))
                enter(item, at + 2, true);
            else if (item.is_binary() && !item.get_binary().empty())
                binaryItems(item, at + 2, true);
            else
                scalar(item, at + 2);
        }
    }
}

// Binary values are the one kind that is not JSON-like: they are written as
// the list of their bytes.
void YamlWriter::binaryItems(const Json &value, std::size_t indent, bool inlineFirst)
{
    bool first = true;
    for (const auto byte : value.get_binary()) {
        if (!(std::exchange(first, false) && inlineFirst))
            indentation(indent);
        _output.append("- ", 2);
        scalar(Json(static_cast<unsigned>(byte)), indent + 2);
    }
}

void YamlWriter::scalar(const Json &item, std::size_t indent)
{
    switch (item.type()) {
    case Json::value_t::string: {
        const std::string &text = item.get_ref<const std::string &>();
        const auto *begin = reinterpret_cast<const unsigned char *>(text.data());
        if (nextQuoteStop(begin, begin + text.size()) == begin + text.size()) {
            // Nothing to escape and no line feed: the text as it stands.
            _output.push_back('"');
            _output.append(text);
            _output.push_back('"');
        } else if (yaml_text::fitsLiteralBlock(text)) {
            std::string_view rest(text);
            if (rest.back() == '\n') {
                _output.push_back('|');
                rest.remove_suffix(1);
            } else {
                _output.append("|-", 2);
            }
            while (true) {
                const std::size_t lineFeed = rest.find('\n');
                const std::string_view line = rest.substr(0, lineFeed);
                _output.push_back('\n');
                if (!line.empty()) {
                    indentation(indent);
                    _output.append(line);
                }
                if (lineFeed == std::string_view::npos)
                    break;
                rest.remove_prefix(lineFeed + 1);
            }
        } else {
            yaml_text::appendDoubleQuoted(_output, text);
        }
        break;
    }
    case Json::value_t::object: _output.append("{}", 2); break;
    case Json::value_t::array: _output.append("[]", 2); break;
    case Json::value_t::binary: _output.append("[]", 2); break; // only empty ones reach here
    case Json::value_t::boolean: _output.append(item.get<bool>() ? "true" : "false"); break;
    case Json::value_t::number_integer: {
        char buffer[24];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, item.get<std::int64_t>());
        _output.append(buffer, written.ptr);
        break;
    }
    case Json::value_t::number_unsigned: {
        char buffer[24];
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, item.get<std::uint64_t>());
        _output.append(buffer, written.ptr);
        break;
    }
    case Json::value_t::number_float: _output.append(yaml_text::formatDouble(item.get<double>())); break;
    case Json::value_t::null:
    case Json::value_t::discarded:
    default: _output.append("null", 4); break;
    }
    _output.push_back('\n');
}

std::string writeYaml(const Json &value)
{
    YamlWriter writer;
    writer.document(value);
    return writer.takeText();
}

std::string encodeYaml(Json value)
{
    return writeYaml(value);
}

QCoro::Task<std::string> encodeYamlTask(Json value)
{
    return runOnWorker([value = std::move(value)]() mutable { return encodeYaml(std::move(value)); });
}
