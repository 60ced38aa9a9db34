/*
 * Gives kind-checked access to a ChannelValue and turns values, calls and answers into bytes and
 * back. Writer and Reader mirror each other: a value is a type byte followed by its payload, and
 * lists and maps recurse, so a change of format has to be made in both. The StandardCodec
 * functions run one Writer or Reader over a whole message, and a decoded message must end exactly
 * at its last byte. Damaged bytes surface as ChannelCodecError, a well-formed error envelope as
 * PlatformException.
 */
#include "plugins/channel/channel_value.h"

#include <cstring>
#include <limits>

std::optional<bool> ChannelValue::toBool() const
{
    if (const auto *value = std::get_if<bool>(&_value))
        return *value;
    return std::nullopt;
}

std::optional<std::int64_t> ChannelValue::toInt() const
{
    if (const auto *value = std::get_if<std::int64_t>(&_value))
        return *value;
    return std::nullopt;
}

std::optional<double> ChannelValue::toDouble() const
{
    if (const auto *value = std::get_if<double>(&_value))
        return *value;
    // Integers convert too, so a caller wanting a number need not care how it was sent; beyond
    // 2^53 in magnitude the result may be rounded.
    if (const auto *value = std::get_if<std::int64_t>(&_value))
        return static_cast<double>(*value);
    return std::nullopt;
}

const std::string *ChannelValue::toString() const { return std::get_if<std::string>(&_value); }
const ChannelValue::List *ChannelValue::toList() const { return std::get_if<List>(&_value); }
const ChannelValue::Map *ChannelValue::toMap() const { return std::get_if<Map>(&_value); }

const ChannelValue &ChannelValue::operator[](const std::string &key) const
{
    // One shared null outlives the call, so a reference can be returned for a missing key or a
    // non-map, and lookups can be chained: value["a"]["b"] is null when "a" is absent.
    static const ChannelValue null;
    if (const auto *map = toMap()) {
        auto found = map->find(key);
        if (found != map->end())
            return found->second;
    }
    return null;
}

std::string ChannelValue::debugText() const
{
    struct Visitor {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool value) const { return value ? "true" : "false"; }
        std::string operator()(std::int64_t value) const { return std::to_string(value); }
        std::string operator()(double value) const
        {
            std::string text = std::to_string(value);
            // The suffix tells a double from an integer: 2.0 gives 2.000000d, the integer 2 gives
            // 2.
            return text + "d";
        }
        std::string operator()(const std::string &value) const { return '"' + value + '"'; }
        std::string operator()(const List &list) const
        {
            std::string text = "[";
            for (std::size_t i = 0; i < list.size(); ++i)
                text += (i ? ", " : "") + list[i].debugText();
            return text + "]";
        }
        std::string operator()(const Map &map) const
        {
            std::string text = "{";
            bool first = true;
            for (const auto &[key, value] : map) {
                text += (first ? "\"" : ", \"") + key + "\": " + value.debugText();
                first = false;
            }
            return text + "}";
        }
    };
    return std::visit(Visitor{}, _value);
}

// The base is initialised before the members, so what() is built from code and message while both
// are intact; only then are they moved out.
PlatformException::PlatformException(std::string code, std::string message, ChannelValue details)
    : std::runtime_error(code + ": " + message), _code(std::move(code)), _message(std::move(message)),
      _details(std::move(details))
{
}

namespace {

// The byte that opens each value. Writer and Reader must agree on these numbers; a number not
// listed is refused on reading.
enum Type : std::uint8_t {
    typeNull = 0,
    typeTrue = 1,
    typeFalse = 2,
    typeInt32 = 3,
    typeInt64 = 4,
    typeDouble = 6,
    typeString = 7,
    typeList = 12,
    typeMap = 13,
};

// Deeper nesting than any plug-in sends is refused before it can exhaust the stack.
constexpr int kMaxDepth = 64;

class Writer {
public:
    void byte(std::uint8_t value) { _bytes.append(static_cast<char>(value)); }
    template <typename T>
    void raw(T value)
    {
        char buffer[sizeof(T)];
        std::memcpy(buffer, &value, sizeof(T)); // the codec is little-endian, as every target is
        _bytes.append(buffer, sizeof(T));
    }
    // Lengths up to 253 take one byte; 254 announces a 16-bit and 255 a 32-bit number. A length of
    // 300 becomes the bytes 254, 44, 1.
    void size(std::size_t value)
    {
        if (value < 254) {
            byte(static_cast<std::uint8_t>(value));
        } else if (value <= 0xffff) {
            byte(254);
            raw(static_cast<std::uint16_t>(value));
        } else {
            byte(255);
            raw(static_cast<std::uint32_t>(value));
        }
    }
    // Pads with zeros to a multiple of the given number, counted from the start of the message,
    // envelope byte included. A double alone in a message has its type byte at 0, zeros at 1 to 7
    // and its value at 8 to 15.
    void align(int to)
    {
        while (_bytes.size() % to != 0)
            byte(0);
    }
    void text(const std::string &value)
    {
        size(value.size());
        _bytes.append(value.data(), static_cast<qsizetype>(value.size()));
    }

    // Picks the type byte by kind and recurses for lists and maps. The optionals are tested for
    // holding a value, not for its truth, so false is still written as typeFalse.
    void value(const ChannelValue &value)
    {
        if (value.isNull()) {
            byte(typeNull);
        } else if (auto flag = value.toBool()) {
            byte(*flag ? typeTrue : typeFalse);
        } else if (auto number = value.toInt()) {
            // Numbers that fit take four bytes instead of eight: 2147483647 goes out as typeInt32,
            // 2147483648 as typeInt64. Reader widens both to 64 bits, so the round trip keeps the
            // value.
            if (*number >= std::numeric_limits<std::int32_t>::min() && *number <= std::numeric_limits<std::int32_t>::max()) {
                byte(typeInt32);
                raw(static_cast<std::int32_t>(*number));
            } else {
                byte(typeInt64);
                raw(*number);
            }
        } else if (value.isDouble()) {
            byte(typeDouble);
            align(8);
            raw(*value.toDouble());
        } else if (const auto *string = value.toString()) {
            byte(typeString);
            text(*string);
        } else if (const auto *list = value.toList()) {
            byte(typeList);
            size(list->size());
            for (const auto &item : *list)
                this->value(item);
        } else if (const auto *map = value.toMap()) {
            byte(typeMap);
            size(map->size());
            for (const auto &[key, item] : *map) {
                byte(typeString);
                text(key);
                this->value(item);
            }
        }
    }

    QByteArray take() { return std::move(_bytes); }

private:
    QByteArray _bytes;
};

class Reader {
public:
    explicit Reader(const QByteArray &bytes) : _bytes(bytes) {}

    bool atEnd() const { return _position == _bytes.size(); }

    std::uint8_t byte()
    {
        need(1);
        return static_cast<std::uint8_t>(_bytes[_position++]);
    }
    template <typename T>
    T raw()
    {
        need(sizeof(T));
        T value;
        std::memcpy(&value, _bytes.constData() + _position, sizeof(T));
        _position += sizeof(T);
        return value;
    }
    std::size_t size()
    {
        const std::uint8_t first = byte();
        if (first < 254)
            return first;
        if (first == 254)
            return raw<std::uint16_t>();
        return raw<std::uint32_t>();
    }
    std::string text()
    {
        const std::size_t length = size();
        need(length);
        std::string value(_bytes.constData() + _position, length);
        _position += static_cast<qsizetype>(length);
        return value;
    }

    // Reads one value and leaves the position just behind it. The outermost value has depth 0 and
    // each container adds one, so an item inside 64 nested lists is still read and one inside 65
    // is refused.
    ChannelValue value(int depth = 0)
    {
        if (depth > kMaxDepth)
            throw ChannelCodecError("message nested too deeply");
        const std::uint8_t type = byte();
        switch (type) {
        case typeNull:
            return {};
        case typeTrue:
            return true;
        case typeFalse:
            return false;
        case typeInt32:
            return static_cast<std::int64_t>(raw<std::int32_t>());
        case typeInt64:
            return raw<std::int64_t>();
        case typeDouble:
            // Skips the padding written by align() without looking at its content; byte() throws
            // if the message ends within it.
            while (_position % 8 != 0)
                byte();
            return raw<double>();
        case typeString:
            return text();
        case typeList: {
            const std::size_t count = size();
            ChannelValue::List list;
            for (std::size_t i = 0; i < count; ++i) {
                need(1); // every item takes at least one byte: a forged count cannot reserve memory
                list.push_back(value(depth + 1));
            }
            return list;
        }
        case typeMap: {
            const std::size_t count = size();
            ChannelValue::Map map;
            for (std::size_t i = 0; i < count; ++i) {
                ChannelValue key = value(depth + 1);
                if (!key.isString())
                    throw ChannelCodecError("map key is not a text");
                // A repeated key keeps its last value.
                map[*key.toString()] = value(depth + 1);
            }
            return map;
        }
        default:
            throw ChannelCodecError("unknown value type " + std::to_string(type));
        }
    }

private:
    // Comes before each access to the bytes. The remaining length is compared, because position
    // plus count could overflow for a huge count; the position never passes the end, so the
    // difference is not negative.
    void need(std::size_t count) const
    {
        if (static_cast<std::size_t>(_bytes.size() - _position) < count)
            throw ChannelCodecError("message truncated");
    }

    // Only a reference: the bytes must outlive the reader.
    const QByteArray &_bytes;
    qsizetype _position = 0;
};

void expectEnd(const Reader &reader)
{
    if (!reader.atEnd())
        throw ChannelCodecError("trailing bytes after the message");
}

} // namespace

namespace StandardCodec {

QByteArray encode(const ChannelValue &value)
{
    Writer writer;
    writer.value(value);
    return writer.take();
}

ChannelValue decode(const QByteArray &bytes)
{
    Reader reader(bytes);
    ChannelValue value = reader.value();
    expectEnd(reader);
    return value;
}

QByteArray encodeMethodCall(const MethodCall &call)
{
    Writer writer;
    writer.value(call.method);
    writer.value(call.arguments);
    return writer.take();
}

MethodCall decodeMethodCall(const QByteArray &bytes)
{
    Reader reader(bytes);
    ChannelValue method = reader.value();
    if (!method.isString())
        throw ChannelCodecError("method name is not a text");
    MethodCall call{*method.toString(), reader.value()};
    expectEnd(reader);
    return call;
}

QByteArray encodeSuccess(const ChannelValue &result)
{
    Writer writer;
    // The kind byte, 0 for a value and 1 for an error. With it an encoded answer is never empty,
    // which leaves the empty one free to mean that nothing handled the call.
    writer.byte(0);
    writer.value(result);
    return writer.take();
}

QByteArray encodeError(const std::string &code, const std::string &message, const ChannelValue &details)
{
    Writer writer;
    writer.byte(1);
    writer.value(code);
    writer.value(message);
    writer.value(details);
    return writer.take();
}

// Needs at least the kind byte, so callers sort out the empty answer first. For an error envelope
// all three values are read and the end is checked before the PlatformException is thrown.
ChannelValue decodeEnvelope(const QByteArray &bytes)
{
    Reader reader(bytes);
    const std::uint8_t kind = reader.byte();
    if (kind == 0) {
        ChannelValue value = reader.value();
        expectEnd(reader);
        return value;
    }
    if (kind != 1)
        throw ChannelCodecError("unknown answer envelope");
    ChannelValue code = reader.value();
    ChannelValue message = reader.value();
    ChannelValue details = reader.value();
    expectEnd(reader);
    if (!code.isString())
        throw ChannelCodecError("error code is not a text");
    // Only the code has to be a text; a message of another kind, such as null, becomes empty.
    throw PlatformException(*code.toString(), message.isString() ? *message.toString() : std::string(), details);
}

} // namespace StandardCodec
