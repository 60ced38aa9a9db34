#pragma once
// Value records: one declaration of a record's fields drives its JSON reading
// and writing, its text form, its equality and its hash.
//
// How to declare a record
// -----------------------
//
//   struct Tun {
//       bool enable = false;                        // member initializers are the defaults
//       std::string device = "Velnor VPN";
//       TunStack stack = TunStack::mips;            // enums from enum/enum_support.h
//       std::vector<std::string> routeAddress;
//       std::int64_t mtu = 9000;
//
//       VELNOR_RECORD(Tun,
//           VELNOR_FIELD(enable),                   // JSON key = field name
//           VELNOR_FIELD(device),
//           VELNOR_FIELD(stack),
//           VELNOR_FIELD(routeAddress, "route-address"),          // own JSON key
//           VELNOR_FIELD(mtu).readWith([](const Json &v) { return bound(records::readValue<std::int64_t>(v)); }));
//
//       static Tun fromJson(const Json &json) { return records::readRecord<Tun>(json); }
//       Json toJson() const { return records::writeRecord(*this); }
//   };
//
// The field list gives the declaration order, which is the order of the JSON
// keys written, of the text form and of the hash. VELNOR_RECORD adds:
//   - operator== : field by field (lists in order; OrderedSet and OrderedMap
//     without regard to order; doubles equal when numerically equal or both
//     NaN; DateTime by instant and UTC-ness), short-cut on identity;
//   - hashCode() : consistent with ==; records::ValueHash hashes any value;
//   - toString() : "Tun(enable: false, device: Velnor VPN, ...)"; texts without
//     quotes, absent values as null, enums as "TunStack.mips", lists [a, b],
//     sets {a, b}, maps {k: v}; fields marked .secret() are left out;
//   - copyWith(change): a copy changed by `change`, a callable taking the copy:
//       auto next = config.copyWith([](Config &c) {
//           c.currentProfileId = std::nullopt;       // an optional field set to none
//           c.patchClashConfig.tun.enable = true;    // nested copy
//       });
//     What the callable does not touch is carried over unchanged ("left out"),
//     an optional field is cleared by assigning std::nullopt, and a field that
//     must hold a value cannot be given "absent" at all. Records are plain
//     aggregates, so `Tun{.enable = true}` constructs with named fields.
//
// JSON (records::readRecord / records::writeRecord; the record declares its
// own fromJson/toJson, usually as the one-liners above, so that a record can
// add legacy folds around them):
//   - writing: every field under its key, in order; absent optionals as null
//     (.omitIfAbsent() leaves such a key out); enums by wire name; OrderedMap
//     as an object in its order; DateTime as ISO-8601; durations
//     (std::chrono::microseconds) as integer microseconds;
//   - reading: a missing member and null alike leave the member initializer
//     (the default); .required() fields fail instead. Booleans only from JSON
//     booleans, texts only from strings; integers from any number, truncated
//     toward zero and clamped to the 64-bit range (1e300 reads as INT64_MAX,
//     "3" fails); enums by exact wire name, else an argument error
//     "`x` is not one of the supported values: a, b"; members of unknown keys
//     are ignored. Errors are JsonReadError with the path of the failing value,
//     which is what lets decodeSalvaging (common/json/salvaging.h) drop
//     exactly the damaged value.
//   - per field: .readWith(fn) reads the (non-null) stored value with
//     fn(const Json &) -> T; .writeWith(fn) writes with fn(const T &) -> Json;
//     .from(fn) takes the stored value from fn(const Json &object,
//     std::string_view &key) instead of object[key] (legacy keys; set `key`
//     to the member actually used so that errors name it; null = absent).
//     The value is read as a copy of that member, so a salvage finds the
//     member's list and map entries in it (ReadingCopyScope).
//   - helpers for readers: records::readValue<T>(json), records::writeValue(v),
//     records::readEnumOr<Value>  (a fallback for names that are no wire name).
//
// Field types: bool, std::int64_t (and other integers), double, std::string,
// enumerations, DateTime, std::chrono::microseconds, Json (any JSON value;
// objects compare without regard to key order), other records,
// RecordFunction (run-time records only; equal when it is the same function), and
// std::optional / std::vector / OrderedSet / OrderedMap (keys std::string,
// std::int64_t or enums) of those. Records hold no Qt types, so they can be
// made, read and compared on any thread.

#include "common/hash_mix.h"
#include "common/json/json.h"
#include "common/json/salvaging.h"
#include "enum/enum_support.h"
#include "models/date_time.h"
#include "models/ordered_collections.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace records {

template <class T>
concept Record = requires {
    T::fields();
    T::recordName;
};

// ---------------------------------------------------------------- hashing

using ::mixHash;

inline std::size_t combineHash(std::size_t seed, std::size_t value)
{
    return mixHash(seed * 31 + value);
}

// ---------------------------------------------------------------- value operations

// ValueOps<T>: equal, hash and text form of one field value.
template <class T, class Enable = void>
struct ValueOps;

template <class T>
bool valueEquals(const T &a, const T &b)
{
    return ValueOps<T>::equal(a, b);
}

template <class T>
std::size_t valueHash(const T &value)
{
    return ValueOps<T>::hash(value);
}

template <class T>
std::string valueText(const T &value)
{
    return ValueOps<T>::text(value);
}

struct ValueHash {
    template <class T>
    std::size_t operator()(const T &value) const
    {
        return valueHash(value);
    }
};

template <>
struct ValueOps<bool> {
    static bool equal(bool a, bool b) { return a == b; }
    static std::size_t hash(bool v) { return v ? 1231 : 1237; }
    static std::string text(bool v) { return v ? "true" : "false"; }
};

template <class T>
struct ValueOps<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static bool equal(T a, T b) { return a == b; }
    static std::size_t hash(T v) { return mixHash(static_cast<std::size_t>(v)); }
    static std::string text(T v) { return std::to_string(v); }
};

template <class T>
struct ValueOps<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static bool equal(T a, T b) { return a == b || (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }
    static std::size_t hash(T v)
    {
        if (std::isnan(v))
            return 0x7ff8;
        double d = v == 0 ? 0.0 : static_cast<double>(v);
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return mixHash(bits);
    }
    static std::string text(T v)
    {
        if (std::isnan(v))
            return "NaN";
        if (std::isinf(v))
            return v > 0 ? "Infinity" : "-Infinity";
        const double d = static_cast<double>(v);
        if (d == std::trunc(d) && std::fabs(d) < 1e21) {
            char buffer[32];
            auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed, 0);
            return std::string(buffer, result.ptr) + ".0";
        }
        char buffer[64];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
        return std::string(buffer, result.ptr);
    }
};

template <>
struct ValueOps<std::string> {
    static bool equal(const std::string &a, const std::string &b) { return a == b; }
    static std::size_t hash(const std::string &v) { return mixHash(std::hash<std::string>{}(v)); }
    static std::string text(const std::string &v) { return v; }
};

template <DescribedEnum E>
struct ValueOps<E> {
    static bool equal(E a, E b) { return a == b; }
    static std::size_t hash(E v) { return mixHash(static_cast<std::size_t>(v) + 0x45); }
    static std::string text(E v) { return enumText(v); }
};

template <>
struct ValueOps<DateTime> {
    static bool equal(const DateTime &a, const DateTime &b) { return a == b; }
    static std::size_t hash(const DateTime &v)
    {
        return combineHash(mixHash(static_cast<std::size_t>(v.microsecondsSinceEpoch)), v.isUtc);
    }
    static std::string text(const DateTime &v)
    {
        std::string iso = v.toIso8601String();
        if (const auto t = iso.find('T'); t != std::string::npos)
            iso[t] = ' ';
        return iso;
    }
};

template <>
struct ValueOps<std::chrono::microseconds> {
    static bool equal(std::chrono::microseconds a, std::chrono::microseconds b) { return a == b; }
    static std::size_t hash(std::chrono::microseconds v) { return mixHash(static_cast<std::size_t>(v.count())); }
    static std::string text(std::chrono::microseconds v)
    {
        long long us = v.count();
        std::string sign;
        if (us < 0) {
            sign = "-";
            us = -us;
        }
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld.%06lld", us / 3600000000LL, us / 60000000LL % 60,
                      us / 1000000LL % 60, us % 1000000LL);
        return sign + buffer;
    }
};

template <>
struct ValueOps<Json> {
    static bool equal(const Json &a, const Json &b) { return jsonEquals(a, b); }
    static std::size_t hash(const Json &v) { return jsonHash(v); }
    static std::string text(const Json &v) { return v.is_string() ? v.get<std::string>() : dumpJson(v); }
};

template <class T>
struct ValueOps<std::optional<T>> {
    static bool equal(const std::optional<T> &a, const std::optional<T> &b)
    {
        if (a.has_value() != b.has_value())
            return false;
        return !a || valueEquals(*a, *b);
    }
    static std::size_t hash(const std::optional<T> &v) { return v ? valueHash(*v) : 0x6e756c6c; }
    static std::string text(const std::optional<T> &v) { return v ? valueText(*v) : "null"; }
};

template <class T>
struct ValueOps<std::vector<T>> {
    static bool equal(const std::vector<T> &a, const std::vector<T> &b)
    {
        if (&a == &b)
            return true;
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!valueEquals(a[i], b[i]))
                return false;
        }
        return true;
    }
    static std::size_t hash(const std::vector<T> &v)
    {
        std::size_t h = 0x4c495354;
        for (const T &item : v)
            h = combineHash(h, valueHash(item));
        return h;
    }
    static std::string text(const std::vector<T> &v)
    {
        std::string out = "[";
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i)
                out += ", ";
            out += valueText(v[i]);
        }
        return out + "]";
    }
};

template <class T>
struct ValueOps<OrderedSet<T>> {
    static bool equal(const OrderedSet<T> &a, const OrderedSet<T> &b)
    {
        if (&a == &b)
            return true;
        if (a.size() != b.size())
            return false;
        for (const T &member : a) {
            if (!b.contains(member))
                return false;
        }
        return true;
    }
    static std::size_t hash(const OrderedSet<T> &v)
    {
        std::size_t sum = 0;
        for (const T &member : v)
            sum += valueHash(member);
        return mixHash(sum + 0x534554);
    }
    static std::string text(const OrderedSet<T> &v)
    {
        std::string out = "{";
        bool first = true;
        for (const T &member : v) {
            if (!first)
                out += ", ";
            first = false;
            out += valueText(member);
        }
        return out + "}";
    }
};

template <class K, class V>
struct ValueOps<OrderedMap<K, V>> {
    static bool equal(const OrderedMap<K, V> &a, const OrderedMap<K, V> &b)
    {
        if (&a == &b)
            return true;
        if (a.size() != b.size())
            return false;
        for (const auto &[key, value] : a) {
            const V *other = b.find(key);
            if (!other || !valueEquals(value, *other))
                return false;
        }
        return true;
    }
    static std::size_t hash(const OrderedMap<K, V> &v)
    {
        std::size_t sum = 0;
        for (const auto &[key, value] : v)
            sum += mixHash(valueHash(key) * 31 + valueHash(value));
        return mixHash(sum + 0x4d4150);
    }
    static std::string text(const OrderedMap<K, V> &v)
    {
        std::string out = "{";
        bool first = true;
        for (const auto &[key, value] : v) {
            if (!first)
                out += ", ";
            first = false;
            out += valueText(key);
            out += ": ";
            out += valueText(value);
        }
        return out + "}";
    }
};

// A function held by a run-time record (an action handler, a page builder).
// Two values are equal when they hold the very same function object: a copy
// of a record shares it, a function made again is a different one.
template <class Signature>
class RecordFunction {
public:
    RecordFunction() = default;
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, RecordFunction>)
    RecordFunction(F &&function)
        : _function(std::make_shared<const std::function<Signature>>(std::forward<F>(function)))
    {
    }

    explicit operator bool() const { return _function && *_function; }
    template <class... Args>
    decltype(auto) operator()(Args &&...args) const
    {
        return (*_function)(std::forward<Args>(args)...);
    }
    friend bool operator==(const RecordFunction &a, const RecordFunction &b) { return a._function == b._function; }
    std::size_t identity() const { return std::hash<const void *>{}(_function.get()); }

private:
    std::shared_ptr<const std::function<Signature>> _function;
};

template <class Signature>
struct ValueOps<RecordFunction<Signature>> {
    static bool equal(const RecordFunction<Signature> &a, const RecordFunction<Signature> &b) { return a == b; }
    static std::size_t hash(const RecordFunction<Signature> &v) { return mixHash(v.identity()); }
    static std::string text(const RecordFunction<Signature> &v) { return v ? "Closure" : "null"; }
};

template <Record R>
struct ValueOps<R> {
    static bool equal(const R &a, const R &b) { return a == b; }
    static std::size_t hash(const R &v) { return v.hashCode(); }
    static std::string text(const R &v) { return v.toString(); }
};

// ---------------------------------------------------------------- JSON codecs

// JsonCodec<T>: read(json) -> T and write(T) -> Json for one value. `read`
// throws JsonReadError (with the path inside the value) on what it cannot read.
template <class T, class Enable = void>
struct JsonCodec;

template <class T>
T readValue(const Json &json)
{
    return JsonCodec<T>::read(json);
}

template <class T>
Json writeValue(const T &value)
{
    return JsonCodec<T>::write(value);
}

// Any JSON number as a 64-bit integer: truncated toward zero, clamped to the
// range (no undefined conversion for 1e300 or 2^64).
inline std::int64_t readInt64(const Json &json)
{
    switch (json.type()) {
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const std::uint64_t value = json.get<std::uint64_t>();
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return value > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
    }
    case Json::value_t::number_float: {
        const double value = json.get<double>();
        if (std::isnan(value))
            jsonArgumentError("NaN is not an integer");
        const double truncated = std::trunc(value);
        if (truncated >= 9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::max();
        if (truncated < -9223372036854775808.0)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(truncated);
    }
    default:
        jsonTypeError("a number", json);
    }
}

template <>
struct JsonCodec<bool> {
    static bool read(const Json &json)
    {
        if (!json.is_boolean())
            jsonTypeError("a boolean", json);
        return json.get<bool>();
    }
    static Json write(bool value) { return value; }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T read(const Json &json)
    {
        const std::int64_t value = readInt64(json);
        if constexpr (std::is_same_v<T, std::int64_t>) {
            return value;
        } else {
            using Limits = std::numeric_limits<T>;
            if constexpr (std::is_signed_v<T>) {
                if (value < static_cast<std::int64_t>(Limits::min()))
                    return Limits::min();
            } else if (value < 0) {
                return 0;
            }
            if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(Limits::max()))
                return Limits::max();
            return static_cast<T>(value);
        }
    }
    static Json write(T value) { return value; }
};

template <class T>
struct JsonCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static T read(const Json &json)
    {
        if (!json.is_number())
            jsonTypeError("a number", json);
        return static_cast<T>(json.get<double>());
    }
    static Json write(T value) { return static_cast<double>(value); }
};

template <>
struct JsonCodec<std::string> {
    static std::string read(const Json &json)
    {
        if (!json.is_string())
            jsonTypeError("a text", json);
        return json.get<std::string>();
    }
    static Json write(const std::string &value) { return value; }
};

// Message of a name that is no wire name of E.
template <DescribedEnum E>
std::string unsupportedEnumMessage(const Json &json)
{
    std::string shown = json.is_string() ? json.get<std::string>() : dumpJson(json);
    return "`" + shown + "` is not one of the supported values: " + enumSupportedValues<E>();
}

template <DescribedEnum E>
struct JsonCodec<E> {
    static E read(const Json &json)
    {
        if (json.is_string()) {
            if (auto value = enumFromWireName<E>(json.get_ref<const std::string &>()))
                return *value;
        }
        jsonArgumentError(unsupportedEnumMessage<E>(json));
    }
    static Json write(E value) { return std::string(enumWireName(value)); }
    static std::string missingMessage(std::string_view)
    {
        return "A value must be provided. Supported values: " + enumSupportedValues<E>();
    }
};

// Fails with a type error unless `json` is an object (for readers that hand
// an object on to a salvaging reader).
inline const Json &requireObject(const Json &json)
{
    if (!json.is_object())
        jsonTypeError("an object", json);
    return json;
}

// An enumeration field that reads every name that is no wire name (and every
// other kind of value) as `Fallback`: .readWith(&records::readEnumOr<FindProcessMode::off>)
template <auto Fallback>
decltype(Fallback) readEnumOr(const Json &json)
{
    using E = decltype(Fallback);
    if (json.is_string()) {
        if (auto value = enumFromWireName<E>(json.get_ref<const std::string &>()))
            return *value;
    }
    return Fallback;
}

template <>
struct JsonCodec<DateTime> {
    static DateTime read(const Json &json)
    {
        if (!json.is_string())
            jsonTypeError("a date-time text", json);
        if (auto value = DateTime::parse(json.get_ref<const std::string &>()))
            return *value;
        jsonFormatError("Invalid date format " + json.get<std::string>());
    }
    static Json write(const DateTime &value) { return value.toIso8601String(); }
};

template <>
struct JsonCodec<std::chrono::microseconds> {
    static std::chrono::microseconds read(const Json &json) { return std::chrono::microseconds(readInt64(json)); }
    static Json write(std::chrono::microseconds value) { return static_cast<std::int64_t>(value.count()); }
};

template <>
struct JsonCodec<Json> {
    // Any JSON value, but not one that holds a damaged value (common/json/json.h).
    static Json read(const Json &json)
    {
        requireIntactJson(json);
        return json;
    }
    static Json write(const Json &value) { return value; }
};

template <class T>
struct JsonCodec<std::optional<T>> {
    static std::optional<T> read(const Json &json)
    {
        if (json.is_null())
            return std::nullopt;
        return JsonCodec<T>::read(json);
    }
    static Json write(const std::optional<T> &value) { return value ? JsonCodec<T>::write(*value) : Json(nullptr); }
};

// Reads every item of a JSON array with `readItem`, naming the index of a
// failing item in its error. While a salvage reads (common/json/salvaging.h),
// it may take the error instead: the item is then left out, or read again
// without its damaged part.
template <class Item, class ReadItem>
void forEachItem(const Json &json, ReadItem &&readItem)
{
    if (!json.is_array())
        jsonTypeError("a list", json);
    std::size_t index = 0;
    for (const Json &item : json.get_ref<const Json::array_t &>()) {
        const Json *current = &item;
        for (;;) {
            try {
                readItem(*current);
                break;
            } catch (JsonReadError &error) {
                current = salvaging_detail::entryFailed(json, JsonPathSegment(index), error);
                if (!current) {
                    error.prependIndex(index);
                    throw;
                }
            }
            if (current == salvaging_detail::skippedEntry())
                break;
        }
        ++index;
    }
}

template <class T>
struct JsonCodec<std::vector<T>> {
    static std::vector<T> read(const Json &json)
    {
        std::vector<T> items;
        if (json.is_array())
            items.reserve(json.size());
        forEachItem<T>(json, [&](const Json &item) { items.push_back(JsonCodec<T>::read(item)); });
        return items;
    }
    static Json write(const std::vector<T> &value)
    {
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(value.size());
        for (const T &item : value)
            items.push_back(JsonCodec<T>::write(item));
        return array;
    }
};

template <class T>
struct JsonCodec<OrderedSet<T>> {
    static OrderedSet<T> read(const Json &json)
    {
        OrderedSet<T> members;
        forEachItem<T>(json, [&](const Json &item) { members.add(JsonCodec<T>::read(item)); });
        return members;
    }
    static Json write(const OrderedSet<T> &value)
    {
        Json array = Json::array();
        auto &items = array.get_ref<Json::array_t &>();
        items.reserve(value.size());
        for (const T &member : value)
            items.push_back(JsonCodec<T>::write(member));
        return array;
    }
};

// Keys of maps: texts as they are, integers as decimal texts, enumerations
// by wire name.
template <class K, class Enable = void>
struct JsonKeyCodec;

template <>
struct JsonKeyCodec<std::string> {
    static std::string read(const std::string &key) { return key; }
    static std::string write(const std::string &key) { return key; }
};

template <>
struct JsonKeyCodec<std::int64_t> {
    static std::int64_t read(const std::string &key)
    {
        std::int64_t value = 0;
        auto result = std::from_chars(key.data(), key.data() + key.size(), value);
        if (result.ec != std::errc() || result.ptr != key.data() + key.size())
            jsonFormatError("Invalid integer key " + key);
        return value;
    }
    static std::string write(std::int64_t key) { return std::to_string(key); }
};

template <DescribedEnum E>
struct JsonKeyCodec<E> {
    static E read(const std::string &key)
    {
        if (auto value = enumFromWireName<E>(key))
            return *value;
        jsonArgumentError(unsupportedEnumMessage<E>(Json(key)));
    }
    static std::string write(E key) { return std::string(enumWireName(key)); }
};

// Reads every member of a JSON object with `readMember(key, value)`, naming
// the key of a failing member in its error.
template <class ReadMember>
void forEachMember(const Json &json, ReadMember &&readMember)
{
    if (!json.is_object())
        jsonTypeError("an object", json);
    for (const auto &[key, value] : json.get_ref<const Json::object_t &>()) {
        const Json *current = &value;
        for (;;) {
            try {
                readMember(key, *current);
                break;
            } catch (JsonReadError &error) {
                current = salvaging_detail::entryFailed(json, JsonPathSegment(key), error);
                if (!current) {
                    error.prependKey(key);
                    throw;
                }
            }
            if (current == salvaging_detail::skippedEntry())
                break;
        }
    }
}

template <class K, class V>
struct JsonCodec<OrderedMap<K, V>> {
    static OrderedMap<K, V> read(const Json &json)
    {
        OrderedMap<K, V> map;
        if (json.is_object())
            map.reserve(json.size());
        forEachMember(json, [&](const std::string &key, const Json &value) {
            map.set(JsonKeyCodec<K>::read(key), JsonCodec<V>::read(value));
        });
        return map;
    }
    static Json write(const OrderedMap<K, V> &value)
    {
        Json object = Json::object();
        auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
        members.reserve(value.size());
        for (const auto &[key, item] : value)
            members.emplace_back(JsonKeyCodec<K>::write(key), JsonCodec<V>::write(item));
        return object;
    }
};

template <Record R>
R readRecord(const Json &json);
template <Record R>
Json writeRecord(const R &record);

// A nested record is read with its own fromJson when it declares one.
template <Record R>
struct JsonCodec<R> {
    static R read(const Json &json)
    {
        if (!json.is_object())
            jsonTypeError("an object", json);
        if constexpr (requires { R::fromJson(json); })
            return R::fromJson(json);
        else
            return readRecord<R>(json);
    }
    static Json write(const R &value)
    {
        if constexpr (requires { value.toJson(); })
            return value.toJson();
        else
            return writeRecord(value);
    }
};

// ---------------------------------------------------------------- fields

template <class R, class T>
struct Field {
    using Record = R;
    using Type = T;

    T R::*member;
    std::string_view name;
    std::string_view key;
    bool isSecret = false;
    bool isRequired = false;
    bool omitsAbsent = false;
    T (*reader)(const Json &) = nullptr;
    Json (*writer)(const T &) = nullptr;
    Json (*source)(const Json &object, std::string_view &key) = nullptr;

    // Left out of the text form (passwords, secrets, secret keys).
    constexpr Field secret() const
    {
        Field f = *this;
        f.isSecret = true;
        return f;
    }
    // A missing or null member fails the read instead of leaving the default.
    constexpr Field required() const
    {
        Field f = *this;
        f.isRequired = true;
        return f;
    }
    // An absent optional value is left out of the JSON object, not written as null.
    constexpr Field omitIfAbsent() const
    {
        Field f = *this;
        f.omitsAbsent = true;
        return f;
    }
    constexpr Field readWith(T (*read)(const Json &)) const
    {
        Field f = *this;
        f.reader = read;
        return f;
    }
    constexpr Field writeWith(Json (*write)(const T &)) const
    {
        Field f = *this;
        f.writer = write;
        return f;
    }
    constexpr Field from(Json (*take)(const Json &object, std::string_view &key)) const
    {
        Field f = *this;
        f.source = take;
        return f;
    }
};

template <class R, class T>
constexpr Field<R, T> field(T R::*member, std::string_view name, std::string_view key = {})
{
    return Field<R, T>{member, name, key.empty() ? name : key};
}

template <class T>
constexpr bool isAbsent(const T &)
{
    return false;
}

template <class T>
constexpr bool isAbsent(const std::optional<T> &value)
{
    return !value.has_value();
}

template <class T>
std::string missingMessage(std::string_view key)
{
    if constexpr (requires { JsonCodec<T>::missingMessage(key); })
        return JsonCodec<T>::missingMessage(key);
    else
        return "Required keys are missing: " + std::string(key) + ".";
}

template <class R, class T>
void readField(R &record, const Json &object, const Field<R, T> &field)
{
    std::string_view key = field.key;
    Json sourced;
    const Json *raw = nullptr;
    // The source hands over a copy (of the member it names, or an older form
    // made into the current one): a salvage that is reading finds the
    // member's entries in it.
    std::optional<ReadingCopyScope> readingCopy;
    if (field.source) {
        sourced = field.source(object, key);
        raw = &sourced;
        if (const Json *stored = findMember(object, key))
            readingCopy.emplace(*stored, sourced);
    } else {
        raw = findMember(object, key);
    }
    if (!raw || raw->is_null()) {
        if (field.isRequired)
            throw JsonReadError(JsonReadError::Kind::missing, missingMessage<T>(key));
        return;
    }
    try {
        record.*(field.member) = field.reader ? field.reader(*raw) : JsonCodec<T>::read(*raw);
    } catch (JsonReadError &error) {
        error.prependKey(std::string(key));
        throw;
    } catch (const std::exception &error) {
        throw JsonReadError(JsonReadError::Kind::argument, error.what(), JsonPath{std::string(key)});
    }
}

// The strict reader of a record: every field from its key (see the header).
template <Record R>
R readRecord(const Json &json)
{
    if (!json.is_object())
        jsonTypeError("an object", json);
    R record{};
    std::apply([&](const auto &...fields) { (readField(record, json, fields), ...); }, R::fields());
    return record;
}

template <Record R>
Json writeRecord(const R &record)
{
    Json object = Json::object();
    auto &members = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    members.reserve(std::tuple_size_v<decltype(R::fields())>);
    std::apply(
        [&](const auto &...fields) {
            auto writeOne = [&](const auto &field) {
                using T = typename std::remove_cvref_t<decltype(field)>::Type;
                const T &value = record.*(field.member);
                if (field.omitsAbsent && isAbsent(value))
                    return;
                members.emplace_back(std::string(field.key),
                                     field.writer ? field.writer(value) : JsonCodec<T>::write(value));
            };
            (writeOne(fields), ...);
        },
        R::fields());
    return object;
}

template <Record R>
bool equalRecords(const R &a, const R &b)
{
    if (&a == &b)
        return true;
    return std::apply(
        [&](const auto &...fields) { return (valueEquals(a.*(fields.member), b.*(fields.member)) && ...); },
        R::fields());
}

template <Record R>
std::size_t hashRecord(const R &record)
{
    std::size_t h = std::hash<std::string_view>{}(R::recordName);
    std::apply([&](const auto &...fields) { ((h = combineHash(h, valueHash(record.*(fields.member)))), ...); },
               R::fields());
    return h;
}

template <Record R>
std::string recordToString(const R &record)
{
    std::string text(R::recordName);
    text += '(';
    bool first = true;
    std::apply(
        [&](const auto &...fields) {
            auto appendOne = [&](const auto &field) {
                if (field.isSecret)
                    return;
                if (!first)
                    text += ", ";
                first = false;
                text += field.name;
                text += ": ";
                text += valueText(record.*(field.member));
            };
            (appendOne(fields), ...);
        },
        R::fields());
    text += ')';
    return text;
}

} // namespace records

template <class K, class V>
bool operator==(const OrderedMap<K, V> &a, const OrderedMap<K, V> &b)
{
    return records::valueEquals(a, b);
}

template <class T>
bool operator==(const OrderedSet<T> &a, const OrderedSet<T> &b)
{
    return records::valueEquals(a, b);
}

// Declares the record operations inside a record struct; see the header.
#define VELNOR_RECORD(Name, ...)                                                                 \
    using Self = Name;                                                                           \
    static constexpr std::string_view recordName = #Name;                                        \
    static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); }                      \
    friend bool operator==(const Name &a, const Name &b) { return ::records::equalRecords(a, b); } \
    std::size_t hashCode() const { return ::records::hashRecord(*this); }                       \
    std::string toString() const { return ::records::recordToString(*this); }                   \
    template <class Change>                                                                      \
    Name copyWith(Change &&change) const                                                         \
    {                                                                                            \
        Name copy = *this;                                                                       \
        std::forward<Change>(change)(copy);                                                      \
        return copy;                                                                             \
    }                                                                                            \
    Name copyWith() const { return *this; }

// One field of a record: VELNOR_FIELD(member) or VELNOR_FIELD(member, "json-key"),
// followed by any of .secret() .required() .omitIfAbsent() .readWith(fn)
// .writeWith(fn) .from(fn).
#define VELNOR_FIELD(member, ...) ::records::field(&Self::member, #member __VA_OPT__(, ) __VA_ARGS__)
