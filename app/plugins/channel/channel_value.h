#pragma once
// The values that travel over a plug-in method channel, and the standard
// codec that carries them as bytes: null, bool, 64-bit integer, double, text,
// list and map (text keys), nothing else. Method calls and answers use the
// standard method envelopes: a call is the method name and its arguments; an
// answer is either a value or an error with code, message and details.

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

class ChannelValue {
public:
    using List = std::vector<ChannelValue>;
    using Map = std::map<std::string, ChannelValue>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value) : _value(value) {}
    ChannelValue(int value) : _value(static_cast<std::int64_t>(value)) {}
    ChannelValue(std::int64_t value) : _value(value) {}
    ChannelValue(double value) : _value(value) {}
    ChannelValue(const char *value) : _value(std::string(value)) {}
    ChannelValue(std::string value) : _value(std::move(value)) {}
    ChannelValue(List value) : _value(std::move(value)) {}
    ChannelValue(Map value) : _value(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    bool isBool() const { return std::holds_alternative<bool>(_value); }
    bool isInt() const { return std::holds_alternative<std::int64_t>(_value); }
    bool isDouble() const { return std::holds_alternative<double>(_value); }
    bool isString() const { return std::holds_alternative<std::string>(_value); }
    bool isList() const { return std::holds_alternative<List>(_value); }
    bool isMap() const { return std::holds_alternative<Map>(_value); }

    // The value of the kind, or none for another kind.
    std::optional<bool> toBool() const;
    std::optional<std::int64_t> toInt() const;
    std::optional<double> toDouble() const; // an integer too
    const std::string *toString() const;
    const List *toList() const;
    const Map *toMap() const;

    // The member `key` of a map, or null (also when this is no map).
    const ChannelValue &operator[](const std::string &key) const;

    bool operator==(const ChannelValue &other) const = default;

    // A short text form for logs and test failures.
    std::string debugText() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List, Map> _value;
};

// A failure of a channel call as the other side reported it, or of the
// channel itself ("missing_plugin" when nothing handles the channel or method).
class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string code, std::string message, ChannelValue details = {});

    const std::string &code() const noexcept { return _code; }
    const std::string &message() const noexcept { return _message; }
    const ChannelValue &details() const noexcept { return _details; }

private:
    std::string _code;
    std::string _message;
    ChannelValue _details;
};

// The code of the error raised when the other side has no handler.
inline constexpr const char *kMissingPluginCode = "missing_plugin";

// A damaged message (truncated, unknown type byte, nesting too deep).
class ChannelCodecError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct MethodCall {
    std::string method;
    ChannelValue arguments;
};

namespace StandardCodec {

QByteArray encode(const ChannelValue &value);
// Throws ChannelCodecError for bytes that are not exactly one value.
ChannelValue decode(const QByteArray &bytes);

QByteArray encodeMethodCall(const MethodCall &call);
MethodCall decodeMethodCall(const QByteArray &bytes);

QByteArray encodeSuccess(const ChannelValue &result);
QByteArray encodeError(const std::string &code, const std::string &message, const ChannelValue &details = {});
// The answer's value; a PlatformException for an error envelope.
ChannelValue decodeEnvelope(const QByteArray &bytes);

} // namespace StandardCodec
