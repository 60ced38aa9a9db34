#pragma once
// YAML text of a JSON-like value, in block style, for the core's YAML reader.
//
// Texts are double-quoted unless they fit a literal block; map keys are plain
// only when no YAML 1.1 reader could take them for anything but a text (the
// null/boolean words, the merge key "<<", number look-alikes, keys with YAML
// punctuation and keys that would read as the document end marker, "..." and
// "... x", are quoted). Bytes that are not UTF-8 are written as
// U+FFFD, one per maximal ill-formed subsequence; writing never fails.
//
// A key whose written form is longer than 1024 bytes (YAML's limit for an
// implicit key; readers count characters or bytes) is written in the explicit
// form, `? "key"` on a line of its own and then `: value`. Every shorter key is
// written in the usual `key: value` form.

#include "common/json/json.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One writer per document.
class YamlWriter {
public:
    // Writes the top-level value.
    void document(const Json &value);
    // The text written so far.
    const std::string &toString() const { return _output; }
    std::string takeText() { return std::move(_output); }

private:
    // A map or list being written: the entries left and where they go.
    struct Frame {
        const Json::object_t::value_type *member = nullptr, *memberEnd = nullptr; // a map's entries left
        const Json *item = nullptr, *itemEnd = nullptr;                           // a list's items left
        std::size_t indent = 0;
        bool inlineFirst = false; // the first entry continues the line (after a list item's dash)
    };

    // Writes a non-empty map or list and everything in it. Nesting is kept on
    // `_frames`, not on the call stack, so no tree is too deep to write.
    void collection(const Json &value, std::size_t indent, bool inlineFirst);
    void enter(const Json &value, std::size_t indent, bool inlineFirst);
    void binaryItems(const Json &value, std::size_t indent, bool inlineFirst);
    void scalar(const Json &value, std::size_t indent);
    void key(const std::string &key, std::size_t indent);
    void indentation(std::size_t indent) { _output.append(indent, ' '); }

    std::string _output;
    std::vector<Frame> _frames;
};

// The YAML text of `value`.
std::string writeYaml(const Json &value);

// writeYaml for a background worker (takes the value over).
std::string encodeYaml(Json value);

// writeYaml on a background worker: the value moves in, the text moves out.
QCoro::Task<std::string> encodeYamlTask(Json value);

namespace yaml_text {
// The rules the writer applies to texts, exposed for tests and for callers
// that need to know how a text will be written.
bool isPlainKey(std::string_view key);
// The longest written key, in bytes, that goes in the `key: value` form.
inline constexpr std::size_t implicitKeyLimit = 1024;
bool fitsLiteralBlock(std::string_view text);
// `text` between quotation marks with YAML's double-quoted escapes.
void appendDoubleQuoted(std::string &out, std::string_view text);
// The plain form of a double: shortest text that reads back to the same
// value, ".0" on integral values, exponent form for very large and very
// small magnitudes, ".nan", ".inf" and "-.inf".
std::string formatDouble(double value);
} // namespace yaml_text
