#pragma once
// The app's JSON vocabulary, shared by the records (models/), the preferences
// store and the database:
//
// - `Json` is nlohmann::ordered_json: objects keep their key order, which the
//   stored and exchanged forms rely on.
// - `parseJson` reads JSON text into a `Json` in time linear in the text, also
//   for objects with many keys (nlohmann's own parser looks every key up
//   linearly while it builds an ordered object, which is quadratic).
//   Text from files and other programs can be damaged, so two kinds of value
//   that the text spells correctly but that cannot be held are not an error
//   of the whole text: a container nested deeper than `maxJsonDepth` and a
//   number beyond the range of a double (1e400) each become a damaged-value
//   marker at their own place. Every strict reader refuses a marker as it
//   refuses a value of the wrong kind (with its path), so `decodeSalvaging`
//   drops exactly that value; readers of arbitrary JSON check with
//   `requireIntactJson`. Nothing that deep is ever built, so copies, dumps
//   and comparisons of parsed values stay within a small stack.
// - `dumpJson` writes JSON text and never throws: bytes that are not UTF-8
//   are replaced by U+FFFD instead of failing the write, and a damaged-value
//   marker is written as null.
// - `appendCompactJson` writes the compact text of `value.dump()` into a
//   buffer the caller already has, byte for byte the same.
// - `appendMember` adds a member to an object without the linear duplicate
//   check of `Json::operator[]`; callers promise that the key is new.
// - `JsonReadError` is the error of a strict reader. It carries the path of
//   the value that could not be read (relative to the object that was given
//   to the reader), which lets `decodeSalvaging` (salvaging.h) drop exactly
//   that value. Readers throw it through `jsonTypeError`, `jsonArgumentError`
//   and `jsonFormatError`, and nested readers prefix the path while the error
//   travels out (`JsonReadError::prependKey`/`prependIndex`).
// - `jsonEquals`/`jsonHash`: deep equality of JSON values in which objects
//   compare without regard to key order and 1 equals 1.0.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using Json = nlohmann::ordered_json;

// One step of a path into a JSON value: an object key or an array index.
using JsonPathSegment = std::variant<std::string, std::size_t>;
using JsonPath = std::vector<JsonPathSegment>;

// Path as logs show it: keys joined by ".", an array index as "[i]" behind the
// path of its array ("vpnProps.enable", "excludeSSIDs[2]", "sniff.TLS.ports[0]").
std::string formatJsonPath(const JsonPath &path);

class JsonReadError : public std::runtime_error {
public:
    enum class Kind { type, argument, format, missing };

    JsonReadError(Kind kind, const std::string &message, JsonPath path = {})
        : std::runtime_error(message), _kind(kind), _path(std::move(path)) {}

    Kind kind() const noexcept { return _kind; }
    // Path of the value that failed, relative to the object the reader was
    // given; empty when the object itself failed (a required member missing).
    const JsonPath &path() const noexcept { return _path; }

    void prependKey(std::string key) { _path.insert(_path.begin(), JsonPathSegment(std::move(key))); }
    void prependIndex(std::size_t index) { _path.insert(_path.begin(), JsonPathSegment(index)); }

private:
    Kind _kind;
    JsonPath _path;
};

// Name of a JSON value's kind for messages ("string", "number", "object", ...).
std::string_view jsonKindName(const Json &value);

// A value of the wrong JSON kind: "Expected <expected>, found <kind of value>".
// The value itself is not part of the message (it may be a secret).
[[noreturn]] void jsonTypeError(std::string_view expected, const Json &value);
// A value that has the right kind but is not acceptable (an unknown name).
[[noreturn]] void jsonArgumentError(const std::string &message);
// A text that does not parse (a date-time).
[[noreturn]] void jsonFormatError(const std::string &message);

// Containers nested deeper than this (the outermost object or list is level
// 1) are read as a damaged value.
inline constexpr std::size_t maxJsonDepth = 128;

// Parses JSON text (UTF-8). Throws nlohmann::json::parse_error on bad text.
// A key that appears twice in one object keeps its first place and takes the
// last value, as with nlohmann's parser. A container below `maxJsonDepth` and
// a number beyond the double range are read as damaged-value markers.
Json parseJson(std::string_view text);

// Why a parsed value is a damaged-value marker.
enum class JsonDamage : std::uint8_t { nestedTooDeeply = 1, numberOutOfRange = 2 };

// The marker that stands for a damaged value of this kind.
Json damagedJsonValue(JsonDamage damage);
// True when `value` itself is a damaged-value marker.
bool isDamagedJson(const Json &value);
// Path of the first damaged-value marker inside `value` (empty path: `value`
// itself), or nothing when it holds none.
std::optional<JsonPath> findDamagedJson(const Json &value);
// Throws a JsonReadError with the marker's path when `value` holds one.
void requireIntactJson(const Json &value);

// JSON text of a value; invalid UTF-8 in texts is replaced, never thrown.
// indent < 0 writes the compact form.
std::string dumpJson(const Json &value, int indent = -1);

// Appends the compact JSON text of `value` to `out`: exactly what
// value.dump() gives, and the same type_error (316) for a text that is not
// UTF-8, but without its per-call setup (common values are written directly).
void appendCompactJson(std::string &out, const Json &value);

// Appends key: value to `object` (which must be an object) without looking
// for an existing member of that key.
void appendMember(Json &object, std::string key, Json value);

// The member `key` of `object`, or nullptr when it is missing (or `object` is
// not an object). A member that holds null is returned as such.
const Json *findMember(const Json &object, std::string_view key);

// Deep equality: objects as unordered collections of members, arrays in
// order, numbers by numeric value (NaN equals NaN), everything else by value.
bool jsonEquals(const Json &a, const Json &b);
// A hash consistent with jsonEquals.
std::size_t jsonHash(const Json &value);
