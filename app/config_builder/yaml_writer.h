#pragma once
// YAML text of a JSON-like value, in block style, for the core's YAML reader.
//
// Texts are double-quoted unless they fit a literal block; map keys are plain
// only when no YAML 1.1 reader could take them for anything but a text (the
// null/boolean words, the merge key "<<", number look-alikes and keys with
// YAML punctuation are quoted). Bytes that are not UTF-8 are written as
// U+FFFD, one per maximal ill-formed subsequence; writing never fails.

#include "common/json/json.h"

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <string>
#include <string_view>

// One writer per document.
class YamlWriter {
public:
    // Writes the top-level value.
    void document(const Json &value);
    // The text written so far.
    const std::string &toString() const { return _output; }
    std::string takeText() { return std::move(_output); }

private:
    void mapEntries(const Json &map, std::size_t indent, bool inlineFirst);
    void listItems(const Json &list, std::size_t indent, bool inlineFirst);
    void value(const Json &value, std::size_t indent);
    void scalar(const Json &value, std::size_t indent);
    void key(const std::string &key);
    void indentation(std::size_t indent) { _output.append(indent, ' '); }

    std::string _output;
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
bool fitsLiteralBlock(std::string_view text);
// `text` between quotation marks with YAML's double-quoted escapes.
void appendDoubleQuoted(std::string &out, std::string_view text);
// The plain form of a double: shortest text that reads back to the same
// value, ".0" on integral values, exponent form for very large and very
// small magnitudes, ".nan", ".inf" and "-.inf".
std::string formatDouble(double value);
} // namespace yaml_text
