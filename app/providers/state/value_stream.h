#pragma once
// A source of values over time that a provider can be built from (a watched
// database query, say). Listening gives a handle; dropping the last copy of
// the handle stops the listening.

#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace state {

template <class T>
class ValueStream {
public:
    using OnData = std::function<void(const T &)>;
    using OnError = std::function<void(std::exception_ptr)>;
    // Stops the listening when the last copy goes.
    using Subscription = std::shared_ptr<void>;
    using Subscribe = std::function<Subscription(OnData, OnError)>;

    explicit ValueStream(Subscribe subscribe) : _subscribe(std::move(subscribe)) {}

    Subscription listen(OnData onData, OnError onError = {}) const
    {
        return _subscribe(std::move(onData), onError ? std::move(onError) : [](std::exception_ptr) {});
    }

    // The values for which `test` holds, asked at the moment each arrives.
    ValueStream where(std::function<bool(const T &)> test) const
    {
        return ValueStream([inner = _subscribe, test = std::move(test)](OnData onData, OnError onError) {
            return inner(
                [test, onData = std::move(onData)](const T &value) {
                    if (test(value))
                        onData(value);
                },
                std::move(onError));
        });
    }

private:
    Subscribe _subscribe;
};

} // namespace state
