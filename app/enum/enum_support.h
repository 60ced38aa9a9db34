#pragma once
// Closed enumerations with names and wire names.
//
// Declare an enumeration (at namespace scope) with one of:
//
//   VELNOR_ENUM(Mode, rule, global, direct);
//       wire name = value name
//   VELNOR_ENUM_WIRE(DnsMode, (normal), (fakeIp, "fake-ip"), (redirHost, "redir-host"), (hosts));
//       a value in parentheses, with its wire name when it differs from its name
//
// Both declare `enum class Name` with the values in the order given, and a
// description found by argument-dependent lookup, which gives every value a
// name, a wire name and its place. Use it through:
//
//   enumName(Mode::rule)        -> "rule"          (the database stores this)
//   enumWireName(DnsMode::fakeIp) -> "fake-ip"     (JSON carries this)
//   enumText(Mode::rule)        -> "Mode.rule"     (text form, logs only)
//   enumValues<Mode>()          -> every value in order
//   enumFromWireName<Mode>("rule"), enumFromName<Mode>("rule") -> std::optional
//   enumSupportedValues<Mode>() -> "rule, global, direct"
//
// Records (models/record.h) read and write such fields by wire name: a name
// that is no wire name fails the read with
//   "`Rule` is not one of the supported values: rule, global, direct".

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

template <class E>
struct EnumValueInfo {
    E value;
    std::string_view name;
    std::string_view wireName;
};

template <class E, std::size_t N>
struct EnumDescription {
    std::string_view name;
    std::array<EnumValueInfo<E>, N> values;
};

template <class E, std::size_t N>
constexpr EnumDescription<E, N> makeEnumDescription(std::string_view name, const EnumValueInfo<E> (&values)[N])
{
    EnumDescription<E, N> description{name, {}};
    for (std::size_t i = 0; i < N; ++i)
        description.values[i] = values[i];
    return description;
}

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires { describeEnum(E{}); };

template <DescribedEnum E>
inline constexpr auto enumDescriptionOf = describeEnum(E{});

template <DescribedEnum E>
constexpr const auto &enumValueInfo(E value)
{
    return enumDescriptionOf<E>.values[static_cast<std::size_t>(value)];
}

template <DescribedEnum E>
constexpr std::string_view enumTypeName()
{
    return enumDescriptionOf<E>.name;
}

template <DescribedEnum E>
constexpr std::string_view enumName(E value)
{
    return enumValueInfo(value).name;
}

template <DescribedEnum E>
constexpr std::string_view enumWireName(E value)
{
    return enumValueInfo(value).wireName;
}

template <DescribedEnum E>
std::string enumText(E value)
{
    std::string text(enumTypeName<E>());
    text += '.';
    text += enumName(value);
    return text;
}

template <DescribedEnum E>
constexpr auto enumValues()
{
    constexpr auto &description = enumDescriptionOf<E>;
    std::array<E, description.values.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = description.values[i].value;
    return values;
}

template <DescribedEnum E>
constexpr std::optional<E> enumFromWireName(std::string_view wireName)
{
    for (const auto &info : enumDescriptionOf<E>.values) {
        if (info.wireName == wireName)
            return info.value;
    }
    return std::nullopt;
}

template <DescribedEnum E>
constexpr std::optional<E> enumFromName(std::string_view name)
{
    for (const auto &info : enumDescriptionOf<E>.values) {
        if (info.name == name)
            return info.value;
    }
    return std::nullopt;
}

// The wire names joined by ", ", as error messages list them.
template <DescribedEnum E>
std::string enumSupportedValues()
{
    std::string text;
    bool first = true;
    for (const auto &info : enumDescriptionOf<E>.values) {
        // By position: an empty wire name still gets its separator.
        if (!first)
            text += ", ";
        first = false;
        text += info.wireName;
    }
    return text;
}

// Preprocessor iteration (up to 256 arguments).
#define VELNOR_PP_PARENS ()
#define VELNOR_PP_EXPAND(...) VELNOR_PP_EXPAND4(VELNOR_PP_EXPAND4(VELNOR_PP_EXPAND4(VELNOR_PP_EXPAND4(__VA_ARGS__))))
#define VELNOR_PP_EXPAND4(...) VELNOR_PP_EXPAND3(VELNOR_PP_EXPAND3(VELNOR_PP_EXPAND3(VELNOR_PP_EXPAND3(__VA_ARGS__))))
#define VELNOR_PP_EXPAND3(...) VELNOR_PP_EXPAND2(VELNOR_PP_EXPAND2(VELNOR_PP_EXPAND2(VELNOR_PP_EXPAND2(__VA_ARGS__))))
#define VELNOR_PP_EXPAND2(...) VELNOR_PP_EXPAND1(VELNOR_PP_EXPAND1(VELNOR_PP_EXPAND1(VELNOR_PP_EXPAND1(__VA_ARGS__))))
#define VELNOR_PP_EXPAND1(...) __VA_ARGS__
#define VELNOR_PP_FOR_EACH(macro, ...) __VA_OPT__(VELNOR_PP_EXPAND(VELNOR_PP_FOR_EACH_HELPER(macro, __VA_ARGS__)))
#define VELNOR_PP_FOR_EACH_HELPER(macro, first, ...) \
    macro(first) __VA_OPT__(VELNOR_PP_FOR_EACH_AGAIN VELNOR_PP_PARENS(macro, __VA_ARGS__))
#define VELNOR_PP_FOR_EACH_AGAIN() VELNOR_PP_FOR_EACH_HELPER

#define VELNOR_ENUM_VALUE_(value) value,
#define VELNOR_ENUM_INFO_(value) {value, #value, #value},
#define VELNOR_ENUM_PAIR_VALUE_(pair) VELNOR_ENUM_PAIR_VALUE2_ pair
#define VELNOR_ENUM_PAIR_VALUE2_(value, ...) value,
#define VELNOR_ENUM_PAIR_INFO_(pair) VELNOR_ENUM_PAIR_INFO2_ pair
#define VELNOR_ENUM_PAIR_INFO2_(value, ...) {value, #value, VELNOR_ENUM_FIRST_(__VA_ARGS__ __VA_OPT__(, ) #value)},
#define VELNOR_ENUM_FIRST_(first, ...) first

#define VELNOR_ENUM(Name, ...)                                                                 \
    enum class Name { VELNOR_PP_FOR_EACH(VELNOR_ENUM_VALUE_, __VA_ARGS__) };                   \
    constexpr auto describeEnum(Name)                                                          \
    {                                                                                          \
        using enum Name;                                                                       \
        constexpr EnumValueInfo<Name> values[] = {VELNOR_PP_FOR_EACH(VELNOR_ENUM_INFO_, __VA_ARGS__)}; \
        return makeEnumDescription(#Name, values);                                             \
    }                                                                                          \
    static_assert(true)

#define VELNOR_ENUM_WIRE(Name, ...)                                                            \
    enum class Name { VELNOR_PP_FOR_EACH(VELNOR_ENUM_PAIR_VALUE_, __VA_ARGS__) };              \
    constexpr auto describeEnum(Name)                                                          \
    {                                                                                          \
        using enum Name;                                                                       \
        constexpr EnumValueInfo<Name> values[] = {VELNOR_PP_FOR_EACH(VELNOR_ENUM_PAIR_INFO_, __VA_ARGS__)}; \
        return makeEnumDescription(#Name, values);                                             \
    }                                                                                          \
    static_assert(true)
