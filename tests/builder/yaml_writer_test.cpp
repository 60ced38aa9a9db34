/*
 * Pins down the text the YAML writer produces and checks that an outside parser reads the same
 * data back from it. Fixed tables compare output byte for byte, while the random tests build
 * awkward trees in pairs, one side for the writer and one holding what a reader must see. The
 * first side goes through writeYaml and YAML::Load, fromYaml turns the nodes back into Json,
 * withNextLineFixed repairs a yaml-cpp decoding quirk, and sameTree compares the result with the
 * second side. The repair has to come after the parse and before the comparison. Very long keys
 * and very deep trees have tests of their own.
 */
#include "config_builder/yaml_writer.h"

#include "small_stack.h"
#include "support/support.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <QString>

#include <cmath>
#include <limits>
#include <random>
#include <regex>
#include <set>

namespace {

using testing_support::runTask;
using testing_support::runWithStack;
using testing_support::windowsThreadStack;

// One row of the exact-output table. The name is only printed on failure, and yaml is the whole
// expected output, final line feed included.
struct DocumentCase {
    const char *name;
    Json value;
    std::string yaml;
};

TEST(YamlWriter, WritesDocumentsExactly)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The literal block rows show when a block is possible. "a\nb\n" takes | and "a\nb" takes |-,
    // because the header records whether the text ends in a line feed. Two final feeds, a leading
    // space or a carriage return fall back to quotes: a plain | keeps a single final feed, leading
    // spaces would count as indentation, and a reader normalises a raw carriage return.
    const std::vector<DocumentCase> cases = {
        {"empty map", Json::object(), "{}\n"},
        {"empty list", Json::array(), "[]\n"},
        {"single text", "rule", "\"rule\"\n"},
        {"empty collections as values", {{"a", Json::array()}, {"b", Json::object()}}, "a: []\nb: {}\n"},
        {"text values are quoted", {{"mode", "rule"}}, "mode: \"rule\"\n"},
        {"reserved and number-like keys",
         Json::parse(R"({"yes":1,"1x":2,"a: b":3,"a-b":4,"-a":5,"<<":6,"~":7,"=":8,".inf":9,"-.5":10,"+1":11,".NaN":12})"),
         "\"yes\": 1\n\"1x\": 2\n\"a: b\": 3\na-b: 4\n\"-a\": 5\n\"<<\": 6\n\"~\": 7\n\"=\": 8\n\".inf\": 9\n\"-.5\": 10\n"
         "\"+1\": 11\n\".NaN\": 12\n"},
        {"keys with YAML punctuation",
         Json::parse(R"({"a #b":1,"a#b":2,"end:":3,"a:b":4," lead":5,"trail ":6,"tab\tkey":7,"":8,"café":9})"),
         "\"a #b\": 1\na#b: 2\n\"end:\": 3\na:b: 4\n\" lead\": 5\n\"trail \": 6\n\"tab\\tkey\": 7\n\"\": 8\ncafé: 9\n"},
        // "..." and "... " at the start of a line end a YAML document.
        {"document end look-alikes", Json::parse(R"({"...":1,"... x":2,"...\tx":3,"...x":4,"..":5,"---":6})"),
         "\"...\": 1\n\"... x\": 2\n\"...\\tx\": 3\n...x: 4\n..: 5\n\"---\": 6\n"},
        {"literal blocks",
         {{"keep", "a\nb\n"}, {"strip", "a\nb"}, {"two feeds", "a\n\n"}, {"leading space", " a\nb"}, {"cr", "a\r\nb"}},
         "keep: |\n  a\n  b\nstrip: |-\n  a\n  b\ntwo feeds: \"a\\n\\n\"\nleading space: \" a\\nb\"\n"
         "cr: \"a\\r\\nb\"\n"},
        {"literal block with an empty line", {{"k", Json::array({"x\n\ny"})}}, "k:\n  - |-\n    x\n\n    y\n"},
        {"escapes",
         Json::array({std::string("\x01\x07\x1b\x7f", 4), std::string("q\"b\\", 4), "\xC2\x85\xE2\x80\xA8\xE2\x80\xA9",
                       "\xEF\xBB\xBF\xEF\xBF\xBE", std::string("\0", 1), "é😀"}),
         "- \"\\x01\\a\\e\\x7f\"\n- \"q\\\"b\\\\\"\n- \"\\N\\L\\P\"\n- \"\\ufeff\\ufffe\"\n- \"\\0\"\n- \"é😀\"\n"},
        {"invalid UTF-8 becomes U+FFFD",
         Json::array({"a\xFF" "b", "\xE2\x82", "\xED\xA0\x80"}),
         "- \"a\xEF\xBF\xBD" "b\"\n- \"\xEF\xBF\xBD\"\n- \"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"\n"},
        {"maps in lists and lists in lists",
         Json::parse(R"([{"name":"a","type":"ss","opts":{"x":1}},[1,[2,3]],[]])"),
         "- name: \"a\"\n  type: \"ss\"\n  opts:\n    x: 1\n- - 1\n  - - 2\n    - 3\n- []\n"},
        {"nested map and list under keys", Json::parse(R"({"a":{"b":[true,null,false]}})"),
         "a:\n  b:\n    - true\n    - null\n    - false\n"},
        {"numbers",
         Json::array({-7, std::numeric_limits<std::uint64_t>::max(), 1.0, 0.1, -2.5, 1e21, 1e-7, 123456789012.0, 1e-6, nan,
                      inf, -inf, -0.0}),
         "- -7\n- 18446744073709551615\n- 1.0\n- 0.1\n- -2.5\n- 1.0e+21\n- 1.0e-7\n- 123456789012.0\n- 0.000001\n"
         "- .nan\n- .inf\n- -.inf\n- -0.0\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(writeYaml(c.value), c.yaml) << c.name;
}

// Reserved words are quoted as keys in every spelling a YAML 1.1 reader knows;
// look-alikes that are plain words stay plain.
TEST(YamlWriter, ReservedWordKeysAreQuoted)
{
    // Json{{word, 1}} is a one-member object, not a list: a braced list whose items are all pairs
    // starting with a text becomes a map.
    for (const char *word : {"~", "null", "Null", "NULL", "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO",
                             "true", "True", "TRUE", "false", "False", "FALSE", "on", "On", "ON", "off", "Off", "OFF",
                             "=", "<<"})
        EXPECT_EQ(writeYaml(Json{{word, 1}}), std::string("\"") + word + "\": 1\n");
    // These guard against matching too much. "yES" mixes cases in a way that is not reserved, and
    // "offs" merely begins with a reserved word, so a case-blind or prefix comparison would quote
    // them and fail.
    for (const char *word : {"nil", "yES", "tRue", "of", "offs", "onx", "falsey", "<", "a/b.c-d_e"})
        EXPECT_EQ(writeYaml(Json{{word, 1}}), std::string(word) + ": 1\n");
}

// Texts are scanned for characters to escape several bytes at a time: every
// byte value at every offset of a long text is written as it is alone.
TEST(YamlWriter, EscapesAtEveryOffsetOfALongText)
{
    // Nineteen letters plus the tested byte make a 20-byte text, so the byte visits offsets 0 to
    // 19 and thus each position within an 8-byte or 16-byte group. The letters are ASCII, so they
    // can never complete a multi-byte sequence that the tested byte starts.
    const std::string filler = "abcdefghijklmnopqrs";
    auto quotedInner = [](const std::string &text) {
        const std::string yaml = writeYaml(Json::array({text}));
        // Three characters go in front and two behind, five in total: `- "a"` with its line feed
        // is 6 bytes long, so substr(3, 1) yields the a.
        return yaml.substr(3, yaml.size() - 5); // between `- "` and `"\n`
    };
    // An int counter can reach 256 and end the loop, which an 8-bit one could not. It also prints
    // as a number in the failure message.
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\n')
            continue; // texts with line feeds may become literal blocks
        const std::string alone(1, static_cast<char>(byte));
        // The escape of the byte on its own is the reference. The long text must show the same
        // escape with the letters around it untouched.
        const std::string inner = quotedInner(alone);
        for (std::size_t at = 0; at <= filler.size(); ++at) {
            const std::string text = filler.substr(0, at) + alone + filler.substr(at);
            ASSERT_EQ(quotedInner(text), filler.substr(0, at) + inner + filler.substr(at)) << byte << " at " << at;
        }
    }
}

TEST(YamlWriter, DoublesReadBackToTheSameValue)
{
    // The standard fixes the output of this generator for a given seed, so the same 20,000 bit
    // patterns are tried on each run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits rather than random values spread the exponents evenly, so tiny, huge and
        // subnormal numbers all have a chance to appear. Copying with memcpy reinterprets the bits
        // without breaking the aliasing rules.
        std::uint64_t bits = random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        // An infinity or NaN turns up about once in 2,048 draws. NaN would fail the equality below
        // even if it were written properly; both kinds have rows in the exact-output table.
        if (!std::isfinite(value))
            continue;
        const std::string text = yaml_text::formatDouble(value);
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

TEST(YamlWriter, EncodesOnAWorker)
{
    Json value = {{"a", Json::array({1, 2})}};
    EXPECT_EQ(runTask(encodeYamlTask(value)), "a:\n  - 1\n  - 2\n");
}

// ---------------------------------------------------------------- round trip through yaml-cpp

// The tree that a YAML reader builds: quoted and block texts are texts, plain
// scalars are resolved as YAML's core schema does.
Json fromYaml(const YAML::Node &node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map: {
        Json object = Json::object();
        // Recursion takes a stack frame per level, so this reader suits the shallow trees of the
        // round-trip tests. The deep-tree test compares strings instead.
        for (const auto &entry : node) {
            const std::string key = entry.first.Scalar();
            // Assigning through object[key] would silently replace an earlier value, so two keys
            // that the output made equal must be caught before it.
            if (object.contains(key))
                throw std::runtime_error("duplicate key " + key);
            object[key] = fromYaml(entry.second);
        }
        return object;
    }
    case YAML::NodeType::Sequence: {
        Json list = Json::array();
        for (const auto &item : node)
            list.push_back(fromYaml(item));
        return list;
    }
    // A null may arrive as a node type of its own or as a plain scalar; the text comparison below
    // handles the second form.
    case YAML::NodeType::Null: return nullptr;
    case YAML::NodeType::Scalar: {
        const std::string &text = node.Scalar();
        // yaml-cpp tags quoted and block scalars "!" and untagged plain ones "?". Returning here
        // keeps a quoted "12" or "null" a text; without this, it would be resolved to a number or
        // a null.
        if (node.Tag() == "!")
            return text;
        // Static, so the patterns are compiled once and not on each recursive call. Integers are
        // tried first because the second pattern matches them too: "12" stops at the first, while
        // "-0.0" and "1.0e+21" go on to the second.
        static const std::regex integer("[-+]?[0-9]+");
        static const std::regex real(R"([-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?)");
        if (text == "null" || text == "~")
            return nullptr;
        if (text == "true" || text == "false")
            return text == "true";
        if (text == ".nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (text == ".inf" || text == "-.inf")
            return text[0] == '-' ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        // Unsigned parsing lets 18446744073709551615 through, which a signed parse would reject.
        // Both arms are wrapped in Json because a bare conditional would convert the signed result
        // to unsigned, turning -7 into 18446744073709551609.
        if (std::regex_match(text, integer))
            return text[0] == '-' ? Json(std::stoll(text)) : Json(std::stoull(text));
        if (std::regex_match(text, real))
            return std::strtod(text.c_str(), nullptr);
        return text;
    }
    default: throw std::runtime_error("undefined node");
    }
}

// yaml-cpp 0.7 decodes the escape "\N" to the single byte 0x85 instead of
// the UTF-8 form of U+0085; the writer never leaves a lone 0x85 byte in its
// output, so such a byte in what yaml-cpp read stands for U+0085.
std::string undoYamlCppNextLine(const std::string &text)
{
    std::string fixed;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length of the sequence; 0 marks bytes 0x80 to 0xC1, which cannot
        // start one. Copying whole sequences protects an 0x85 that is a continuation byte: in C3
        // 85 the lead C3 gives length 2, so both bytes are copied and the 85 is not mistaken for a
        // next-line character.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        if (length == 0) { // a byte that begins no sequence: yaml-cpp's lone U+0085
            fixed += lead == 0x85 ? "\xC2\x85" : std::string(1, text[i]);
            ++i;
            continue;
        }
        fixed.append(text, i, length);
        i += length;
    }
    return fixed;
}

// Applies the repair to texts and keys at each level. Maps are rebuilt because a key cannot be
// changed in place; members are inserted in the order they are visited.
Json withNextLineFixed(const Json &value)
{
    if (value.is_string())
        return undoYamlCppNextLine(value.get<std::string>());
    if (value.is_array()) {
        Json list = Json::array();
        for (const auto &item : value)
            list.push_back(withNextLineFixed(item));
        return list;
    }
    if (value.is_object()) {
        Json object = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it)
            object[undoYamlCppNextLine(it.key())] = withNextLineFixed(it.value());
        return object;
    }
    return value;
}

// Random trees of awkward texts, each built together with the tree a reader
// must see: ill-formed UTF-8 becomes one U+FFFD per maximal ill-formed
// subsequence. No piece begins with a continuation byte, so pieces never
// merge into other sequences when joined.
class AwkwardTrees {
public:
    explicit AwkwardTrees(std::uint64_t seed) : _random(seed) {}

    // The same tree twice: written is handed to the writer and may hold ill-formed UTF-8, read is
    // the tree that must come back.
    struct Pair {
        Json written;
        Json read;
    };

    // With depth left, draws 0 to 2 give a number, 3 to 5 a text, 6 and 7 a list, 8 and 9 a map.
    // At depth 0 the draw stops at 5, so only leaves remain and the recursion ends: tree(4) nests
    // at most four collections.
    Pair tree(int depth)
    {
        const int kind = pick(depth > 0 ? 10 : 6);
        if (kind >= 8)
            return map(depth - 1);
        if (kind >= 6)
            return list(depth - 1);
        if (kind >= 3) {
            auto [written, read] = text();
            return {written, read};
        }
        const Json value = number();
        return {value, value};
    }

    // Joins up to four pieces into a raw text and, in step, the text a reader must see. Zero
    // pieces give the empty text, which is also a legal key.
    std::pair<std::string, std::string> text()
    {
        static const std::string fffd = "\xEF\xBF\xBD";
        // E2 82 is a valid start cut short and counts once. In ED A0 80 the A0 may not follow ED,
        // so each of the three bytes is replaced on its own.
        static const std::vector<std::pair<std::string, std::string>> illFormed = {
            {"\xFF", fffd}, {"\xC0\xAF", fffd + fffd}, {"\xE2\x82", fffd}, {"\xED\xA0\x80", fffd + fffd + fffd},
            {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, {"\xF0\x9F\x98", fffd},
        };
        // Joined pieces form new hazards, such as "-" before " " or "12" before ":". The zero byte
        // needs its explicit length, since a bare literal would end at it and be empty.
        static const std::vector<std::string> pieces = {
            "yes", "No", "on", "OFF", "~", "null", "true", "=", "<<", "y", "0x1F", "0o17", "017", "1e3", "+12", "-3.5",
            ".5", ".inf", "-.Inf", ".NaN", "1:20", "12", "-", "?", ":", ",", "[", "]", "{", "}", "#", "&", "*", "!",
            "|", ">", "'", "\"", "%", "@", "`", "a: b", "a #c", " ", "  ", "\t", "\n", "\n\n", "\r", "\r\n",
            std::string("\0", 1), "\x01", "\x1b", "\x7f", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\xA9",
            "\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF", "😀", "é", "中文", "\\", "\\n", "word", "proxy-groups",
            "DIRECT", "---", "...", "... ", "- a",
        };
        std::string written, read;
        const int count = pick(5);
        for (int i = 0; i < count; ++i) {
            if (pick(8) == 0) {
                const auto &[raw, replaced] = illFormed[static_cast<std::size_t>(pick(static_cast<int>(illFormed.size())))];
                written += raw;
                read += replaced;
            } else {
                const std::string &piece = pieces[static_cast<std::size_t>(pick(static_cast<int>(pieces.size())))];
                written += piece;
                read += piece;
            }
        }
        return {written, read};
    }

private:
    Pair map(int depth)
    {
        Pair pair{Json::object(), Json::object()};
        std::set<std::string> seen;
        const int count = pick(6);
        for (int i = 0; i < count; ++i) {
            auto [key, readKey] = text();
            // Different raw keys can read alike: FF and E2 82 both become a single U+FFFD. Writing
            // both would give a duplicate key that fromYaml rejects, so the first one wins and the
            // map may end up smaller than count.
            if (!seen.insert(readKey).second)
                continue;
            Pair value = tree(depth);
            pair.written[key] = std::move(value.written);
            pair.read[readKey] = std::move(value.read);
        }
        return pair;
    }

    Pair list(int depth)
    {
        Pair pair{Json::array(), Json::array()};
        const int count = pick(5);
        for (int i = 0; i < count; ++i) {
            Pair item = tree(depth);
            pair.written.push_back(std::move(item.written));
            pair.read.push_back(std::move(item.read));
        }
        return pair;
    }

    Json number()
    {
        switch (pick(6)) {
        case 0: return nullptr;
        case 1: return pick(2) == 0;
        case 2: return static_cast<std::int64_t>(_random());
        // Yields the five largest unsigned 64-bit values, which no signed integer can hold.
        case 3: return std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(pick(5));
        case 4: {
            static const double specials[] = {0.0, -0.0, 1e300, -1e-300, 5e-324, 0.1, 1e21, 1e-7,
                                              std::numeric_limits<double>::quiet_NaN(),
                                              std::numeric_limits<double>::infinity(),
                                              -std::numeric_limits<double>::infinity()};
            // The bound 11 must equal the number of entries in specials; raise it when adding one.
            return specials[pick(11)];
        }
        // The exponent runs from -90 to 29. As the integer's magnitude is at most 2^63, results
        // stay within 2^92 and many have fractions.
        default: return std::ldexp(static_cast<double>(static_cast<std::int64_t>(_random())), pick(120) - 90);
        }
    }

    // Gives 0 to bound - 1; bound must be positive, as zero would divide by zero. All draws share
    // one generator, so an added or removed pick changes the trees that follow.
    int pick(int bound) { return static_cast<int>(_random() % static_cast<std::uint64_t>(bound)); }

    std::mt19937_64 _random;
};

// Same kinds and values (numbers by kind and bits, NaN equal to NaN), same key order.
bool sameTree(const Json &a, const Json &b)
{
    // Comparing the dumps checks key order, but a dump writes NaN and infinities as null, so
    // jsonEquals is needed to tell those apart. The strict handler throws on ill-formed UTF-8
    // instead of hiding it.
    return a.dump(-1, ' ', false, Json::error_handler_t::strict) == b.dump(-1, ' ', false, Json::error_handler_t::strict)
           && jsonEquals(a, b);
}

TEST(YamlWriter, AwkwardTreesReadBackThroughAnIndependentParser)
{
    AwkwardTrees trees(20261214);
    for (int round = 0; round < 400; ++round) {
        const AwkwardTrees::Pair tree = trees.tree(4);
        const std::string yaml = writeYaml(tree.written);
        Json read;
        // A parser error is caught here so that the failure shows the round and the YAML that
        // caused it. FAIL leaves the test at once.
        try {
            read = withNextLineFixed(fromYaml(YAML::Load(yaml)));
        } catch (const std::exception &error) {
            FAIL() << "round " << round << ": " << error.what() << "\n" << yaml;
        }
        ASSERT_TRUE(sameTree(read, tree.read)) << "round " << round << "\n" << yaml;
    }
}

TEST(YamlWriter, AwkwardKeysStayTextsForAnIndependentParser)
{
    AwkwardTrees trees(99);
    // The number branch is deliberately broad: anything starting like a number, such as "1:20" or
    // "-.5", counts as another kind and must be quoted.
    static const std::regex otherKind(R"(~|null|Null|NULL|[yYnN]|yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|)"
                                      R"(FALSE|on|On|ON|off|Off|OFF|=|<<|[-+]?\.?[0-9].*|[-+]?\.(inf|Inf|INF)|)"
                                      R"(\.(nan|NaN|NAN))");
    for (int round = 0; round < 3000; ++round) {
        const auto [key, readKey] = trees.text();
        const std::string yaml = writeYaml(Json{{key, 1}});
        const YAML::Node read = YAML::Load(yaml);
        // A key wrongly left plain, such as one containing ": ", can change the shape of the
        // document. Stopping here also keeps begin() from being used on something that is not a
        // one-entry map.
        ASSERT_TRUE(read.IsMap() && read.size() == 1) << yaml;
        const YAML::Node keyNode = read.begin()->first;
        EXPECT_EQ(undoYamlCppNextLine(keyNode.Scalar()), readKey) << yaml;
        // A plain key is one that no YAML 1.1 reader resolves to another kind.
        if (keyNode.Tag() != "!") {
            EXPECT_FALSE(std::regex_match(key, otherKind)) << key;
        }
    }
}

// Keys written longer than YAML's 1024-character limit for implicit keys
// (some readers count bytes) take the explicit form; shorter keys keep the
// `key: value` form.
TEST(YamlWriter, LongKeysTakeTheExplicitForm)
{
    auto quoted = [](const std::string &text) {
        std::string out;
        yaml_text::appendDoubleQuoted(out, text);
        return out;
    };
    std::string twoByte;
    for (int i = 0; i < 1000; ++i)
        twoByte += "\xC3\xA9"; // 1,000 characters, 2,000 bytes
    struct Case {
        const char *name;
        std::string key;
        bool longForm;
    };
    // The limit applies to the written form, quotes and escapes included. A space and 1,021
    // letters are 1,022 characters, and two quotes make 1,024, which still fits. 300 control
    // characters at four written characters each, plus quotes, make 1,202.
    const std::vector<Case> cases = {
        {"1,024 letters", std::string(1024, 'k'), false},
        {"1,025 letters", std::string(1025, 'k'), true},
        {"quoted, 1,024 written", " " + std::string(1021, 'k'), false},
        {"quoted, 1,025 written", " " + std::string(1022, 'k'), true},
        {"300 characters grown past the limit by escapes", std::string(300, '\x01'), true},
        {"1,000 two-byte characters", twoByte, true},
    };
    for (const Case &c : cases) {
        // The second, short key shows that the writer returns to the ordinary form after an
        // explicit entry.
        const std::string yaml = writeYaml(Json{{c.key, 1}, {"next", 2}});
        const std::string written = yaml_text::isPlainKey(c.key) ? c.key : quoted(c.key);
        // The explicit form is quoted even if the key could stand plain: 1,025 letters are
        // expected inside quotes, 1,024 without them.
        EXPECT_EQ(yaml, (c.longForm ? "? " + quoted(c.key) + "\n: 1\n" : written + ": 1\n") + "next: 2\n") << c.name;
        const YAML::Node read = YAML::Load(yaml);
        ASSERT_TRUE(read.IsMap() && read.size() == 2) << c.name;
        EXPECT_EQ(read.begin()->first.Scalar(), c.key) << c.name;
        EXPECT_EQ(read[c.key].as<int>(), 1) << c.name;
    }
}

// The explicit form under every kind of value, at depth and as the first
// key of a map in a list item, reads back as the same tree.
TEST(YamlWriter, LongKeysWithEveryKindOfValueReadBack)
{
    const std::string k(1100, 'k');
    // The quote stays open on purpose; each use below adds the key's digit and the closing quote.
    const std::string q = "\"" + k;
    Json tree = Json::object();
    tree["a"] = {{k + "1", {{"x", 1}}}, {k + "2", Json::array({1, 2})}, {k + "3", Json::array()},
                 {k + "4", "l1\nl2\n"}, {k + "5", nullptr}};
    tree["list"] = Json::array({Json{{k + "6", 1}, {"b", 2}}, Json{{"c", 3}, {k + "7", Json::array({Json{{k + "8", 4}}})}}});
    const std::string yaml = writeYaml(tree);
    // Non-empty maps and lists start on the line after the colon, while scalars, [] and the block
    // header | stay beside it. In a list item the colon lines up under the question mark, not
    // under the dash.
    EXPECT_EQ(yaml, "a:\n  ? " + q + "1\"\n  :\n    x: 1\n  ? " + q + "2\"\n  :\n    - 1\n    - 2\n  ? " + q
                        + "3\"\n  : []\n  ? " + q + "4\"\n  : |\n    l1\n    l2\n  ? " + q + "5\"\n  : null\n"
                        + "list:\n  - ? " + q + "6\"\n    : 1\n    b: 2\n  - c: 3\n    ? " + q + "7\"\n    :\n      - ? "
                        + q + "8\"\n        : 4\n");
    EXPECT_TRUE(sameTree(fromYaml(YAML::Load(yaml)), tree)) << yaml;
}

// The writer and its size estimate keep their place in the tree on the heap:
// trees far deeper than a 1 MiB stack could recurse through are written.
TEST(YamlWriter, WritesAnyDepthOnAWindowsSizedStack)
{
    // One MiB over 100,000 levels leaves about 10 bytes per list level, and over 6,000 levels
    // about 174 per map level. The map is shallower because its indentation grows with depth:
    // those levels already take 35,994,000 spaces.
    constexpr int listDepth = 100000, mapDepth = 6000;
    Json lists = 1, maps = 1;
    for (int i = 0; i < listDepth; ++i) {
        Json outer = Json::array();
        // Moving the inner tree keeps each step cheap; copying it would repeat the whole depth at
        // each level.
        outer.push_back(std::move(lists));
        lists = std::move(outer);
    }
    for (int i = 0; i < mapDepth; ++i) {
        Json outer = Json::object();
        appendMember(outer, "a", std::move(maps));
        maps = std::move(outer);
    }
    std::string listYaml, mapYaml;
    // Only the writing runs on the small stack. The call waits for its thread, so the two captured
    // strings are complete once it returns.
    runWithStack(windowsThreadStack, [&] {
        listYaml = writeYaml(lists);
        mapYaml = writeYaml(maps);
    });
    std::string expected;
    for (int i = 0; i < listDepth; ++i)
        expected += "- ";
    // EXPECT_TRUE on a comparison keeps a failure from printing both huge strings, as EXPECT_EQ
    // would.
    EXPECT_TRUE(listYaml == expected + "1\n");
    expected.clear();
    // Level n is indented by 2n spaces and only the innermost carries the value; two levels would
    // read "a:", then "  a: 1".
    for (std::size_t level = 0; level < mapDepth; ++level)
        expected.append(2 * level, ' ').append(level + 1 < mapDepth ? "a:\n" : "a: 1\n");
    EXPECT_TRUE(mapYaml == expected);
}

} // namespace
