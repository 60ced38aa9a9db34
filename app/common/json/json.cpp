#include "common/json/json.h"

#include "common/hash_mix.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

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
    case Json::value_t::binary: return "binary";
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

// Builds an ordered_json from SAX events. Members are appended to the
// object's storage directly; duplicate keys are found through a hash index
// once an object grows past a few members, so parsing stays linear.
class LinearSaxBuilder {
public:
    explicit LinearSaxBuilder(Json &root) : _root(root) {}

    bool null() { place(Json(nullptr)); return true; }
    bool boolean(bool value) { place(Json(value)); return true; }
    bool number_integer(Json::number_integer_t value) { place(Json(value)); return true; }
    bool number_unsigned(Json::number_unsigned_t value) { place(Json(value)); return true; }
    bool number_float(Json::number_float_t value, const std::string &) { place(Json(value)); return true; }
    bool string(std::string &value) { place(Json(std::move(value))); return true; }
    bool binary(Json::binary_t &value) { place(Json(Json::binary_t(std::move(value)))); return true; }

    bool start_object(std::size_t)
    {
        Json *object = place(Json(Json::value_t::object));
        _stack.push_back(Frame{object, {}});
        return true;
    }

    bool key(std::string &key)
    {
        Frame &frame = _stack.back();
        auto &storage = static_cast<ObjectStorage &>(frame.container->get_ref<Json::object_t &>());
        constexpr std::size_t indexFrom = 16;
        if (storage.size() < indexFrom) {
            for (auto &member : storage) {
                if (member.first == key) {
                    _pending = &member.second;
                    return true;
                }
            }
        } else {
            if (frame.index.empty()) {
                frame.index.reserve(storage.size() * 2);
                for (std::size_t i = 0; i < storage.size(); ++i)
                    frame.index.emplace(storage[i].first, i);
            }
            if (auto found = frame.index.find(key); found != frame.index.end()) {
                _pending = &storage[found->second].second;
                return true;
            }
        }
        if (!frame.index.empty())
            frame.index.emplace(key, storage.size());
        storage.emplace_back(std::move(key), Json());
        _pending = &storage.back().second;
        return true;
    }

    bool end_object() { _stack.pop_back(); return true; }

    bool start_array(std::size_t)
    {
        Json *array = place(Json(Json::value_t::array));
        _stack.push_back(Frame{array, {}});
        return true;
    }

    bool end_array() { _stack.pop_back(); return true; }

    template <class Exception>
    bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    struct Frame {
        Json *container;
        std::unordered_map<std::string, std::size_t> index;
    };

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
};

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

} // namespace

Json parseJson(std::string_view text)
{
    Json result;
    LinearSaxBuilder builder(result);
    Json::sax_parse(text.begin(), text.end(), &builder);
    return result;
}

std::string dumpJson(const Json &value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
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
