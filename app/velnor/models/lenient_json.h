#pragma once
// The lenient readers of the account records: numbers may arrive as numbers,
// integer text or booleans and never fail a reply; a text field takes text or
// absence (null counts as absent) and fails on any other kind.
//
//   std::int64_t u = VelnorJson::_int(findMember(object, "u"));
//   std::string email = VelnorJson::text(object, "email");

#include "common/json/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace VelnorJson {

// A number gives its integer part (truncated toward zero, held within 64 bits);
// text that spells a decimal integer gives it; true gives 1 and false 0;
// anything else, absence and text that spells no integer included, gives
// `fallback`.
std::int64_t _int(const Json *value, std::int64_t fallback = 0);

// Absent gives none; a number gives its integer part; text gives the integer
// that it spells, or none; anything else (a boolean included) gives none.
std::optional<std::int64_t> _intOrNull(const Json *value);

// The same for the member `key` of an object.
std::int64_t intOf(const Json &object, std::string_view key, std::int64_t fallback = 0);
std::optional<std::int64_t> intOrNullOf(const Json &object, std::string_view key);

// A single text is read as a list of that text; of a list, every element's
// text form trimmed, empty results dropped, order kept; anything else gives
// an empty list.
std::vector<std::string> _stringList(const Json *value);

// The integer that `text` spells (blanks around it allowed, an optional sign),
// or none when it spells none or lies beyond 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

// A value's text form as the records take it: text as it is, 5 as "5", 2.5 as
// "2.5", 5.0 as "5.0", true as "true", null as "null", lists and objects as JSON.
std::string textOf(const Json &value);

// The text under `key`: none when absent or null, the text when it is text;
// any other kind fails with a JsonReadError that names the key.
std::optional<std::string> optionalText(const Json &object, std::string_view key);
// The same with absence as empty text.
std::string text(const Json &object, std::string_view key);

// JSON text from outside: parsed as parseJson does, but text that nests
// deeper than `maxDepth` lists and objects fails (std::invalid_argument)
// before it is read, so that no copy or dump of it can exhaust the stack.
inline constexpr int maxDocumentDepth = 256;
Json parseDocument(std::string_view text, int maxDepth = maxDocumentDepth);

// Fails with a JsonReadError when `value` is not a JSON object.
const Json &requireObject(const Json &value);

} // namespace VelnorJson
