#pragma once
// The value of an asynchronous provider: loading, a value, or an error. A
// provider that loads again, or fails, keeps the value it had before, so a
// screen can go on showing the last list while a new one loads.
//
//   AsyncValue<int> v = AsyncValue<int>::data(3);
//   v = v.toLoading();            // loading, value 3 kept
//   v.isLoading(); v.hasValue();  // true, true
//   v = v.toError(error);         // error, value 3 kept
//   v.valueOr(0);                 // 3

#include "providers/state/equality.h"

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace state {

template <class T>
class AsyncValue {
public:
    enum class Kind { loading, data, error };

    // Loading without a value.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value)
    {
        AsyncValue result;
        result._kind = Kind::data;
        result._value = std::make_shared<const T>(std::move(value));
        return result;
    }
    static AsyncValue error(std::exception_ptr error)
    {
        AsyncValue result;
        result._kind = Kind::error;
        result._error = std::move(error);
        return result;
    }

    // Loading again, keeping the value (and nothing of an error).
    AsyncValue toLoading() const
    {
        AsyncValue result;
        result._value = _value;
        return result;
    }
    // Failed, keeping the value.
    AsyncValue toError(std::exception_ptr error) const
    {
        AsyncValue result;
        result._kind = Kind::error;
        result._value = _value;
        result._error = std::move(error);
        return result;
    }

    Kind kind() const { return _kind; }
    bool isLoading() const { return _kind == Kind::loading; }
    bool hasData() const { return _kind == Kind::data; }
    bool hasError() const { return _kind == Kind::error; }
    // A value is carried: loaded, or kept through loading or an error.
    bool hasValue() const { return static_cast<bool>(_value); }

    // The carried value, or nothing.
    const T *valueOrNull() const { return _value.get(); }
    T valueOr(T fallback) const { return _value ? *_value : std::move(fallback); }
    // The carried value; throws the error when failed without one, and
    // std::logic_error when loading without one.
    const T &requireValue() const
    {
        if (_value)
            return *_value;
        if (_error)
            std::rethrow_exception(_error);
        throw std::logic_error("AsyncValue: no value while loading");
    }
    const std::exception_ptr &error() const { return _error; }
    // The carried value's storage (shared by copies of this value).
    const std::shared_ptr<const T> &valuePointer() const { return _value; }

    // Equal when the kinds, the carried values (by value) and the errors (the
    // same error object) are equal.
    friend bool operator==(const AsyncValue &a, const AsyncValue &b)
    {
        if (a._kind != b._kind || a._error != b._error || static_cast<bool>(a._value) != static_cast<bool>(b._value))
            return false;
        return !a._value || a._value == b._value || stateEquals(*a._value, *b._value);
    }

    // Whether the carried values differ (loading or failed keep theirs): an
    // absent value differs from any value.
    static bool valuesDiffer(const AsyncValue &a, const AsyncValue &b)
    {
        if (static_cast<bool>(a._value) != static_cast<bool>(b._value))
            return true;
        return a._value && a._value != b._value && !stateEquals(*a._value, *b._value);
    }

    // "AsyncLoading()", "AsyncData(<value>)", "AsyncError(<error>)" with the
    // value's text from `text`.
    template <class TextOf>
    std::string toString(TextOf text) const
    {
        switch (_kind) {
        case Kind::loading:
            return _value ? "AsyncLoading(value: " + text(*_value) + ")" : "AsyncLoading()";
        case Kind::data:
            return "AsyncData(value: " + text(*_value) + ")";
        case Kind::error:
            break;
        }
        std::string what = "unknown error";
        try {
            if (_error)
                std::rethrow_exception(_error);
        } catch (const std::exception &e) {
            what = e.what();
        } catch (...) {
        }
        return "AsyncError(error: " + what + ")";
    }

private:
    Kind _kind = Kind::loading;
    std::shared_ptr<const T> _value;
    std::exception_ptr _error;
};

} // namespace state
