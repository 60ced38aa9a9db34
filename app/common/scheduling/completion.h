#pragma once
// The app's one-shot completion: a result that any number of coroutines can
// await, each with its own time limit, set once (a value or an error).
//
// OneShot<T> is held through a shared_ptr: the shared future of memoised
// operations, of pending calls and of starts. Completion is the same event
// without a value as a copyable handle (copies share one event): the gate of
// queues, pools and "the next change". Waiters are resumed directly when the
// result is set, in the order in which they started waiting; awaiting a
// completed one does not suspend.

#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include <qcoro/qcorotask.h>

template <typename T>
class OneShot : public std::enable_shared_from_this<OneShot<T>> {
    struct Waiter {
        std::coroutine_handle<> handle;
        QTimer *timer = nullptr;
    };

public:
    static std::shared_ptr<OneShot> create() { return std::shared_ptr<OneShot>(new OneShot()); }

    bool isCompleted() const { return _value.has_value() || _error != nullptr; }
    bool hasError() const { return _error != nullptr; }

    // Sets the value; false when the completion had already happened.
    bool complete(T value)
    {
        if (isCompleted())
            return false;
        _value.emplace(std::move(value));
        settle();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (isCompleted())
            return false;
        _error = std::move(error);
        settle();
        return true;
    }

    // Calls `callback` once the completion has happened (at once when it has).
    // Gives a token for removeCallback.
    int onSettled(std::function<void()> callback)
    {
        if (isCompleted()) {
            callback();
            return 0;
        }
        const int token = ++_lastToken;
        _callbacks.emplace_back(token, std::move(callback));
        return token;
    }

    void removeCallback(int token)
    {
        _callbacks.remove_if([token](const auto &entry) { return entry.first == token; });
    }

    // The awaitable of one wait: gives the value, none when the limit passed
    // first, or throws the stored error.
    class Awaiter {
    public:
        Awaiter(std::shared_ptr<OneShot> owner, std::optional<std::chrono::milliseconds> limit)
            : _owner(std::move(owner)), _limit(limit)
        {
        }
        // Moved only before it is awaited (the waiter is registered on suspension).
        Awaiter(Awaiter &&) = default;
        Awaiter &operator=(Awaiter &&) = delete;

        bool await_ready() const noexcept { return _owner->isCompleted() || (_limit && _limit->count() <= 0); }
        void await_suspend(std::coroutine_handle<> handle)
        {
            _waiter.handle = handle;
            auto position = _owner->_waiters.insert(_owner->_waiters.end(), &_waiter);
            if (_limit) {
                _waiter.timer = new QTimer();
                _waiter.timer->setSingleShot(true);
                _waiter.timer->setTimerType(Qt::PreciseTimer);
                OneShot *owner = _owner.get();
                Waiter *waiter = &_waiter;
                QObject::connect(_waiter.timer, &QTimer::timeout, _waiter.timer, [owner, waiter, position] {
                    owner->_waiters.erase(position);
                    waiter->timer->deleteLater();
                    waiter->timer = nullptr;
                    waiter->handle.resume();
                });
                _waiter.timer->start(*_limit);
            }
        }
        std::optional<T> await_resume()
        {
            if (_owner->_error)
                std::rethrow_exception(_owner->_error);
            if (_owner->_value)
                return *_owner->_value;
            return std::nullopt;
        }

    private:
        std::shared_ptr<OneShot> _owner;
        std::optional<std::chrono::milliseconds> _limit;
        Waiter _waiter;
    };

    // Waits for the completion, at most `limit` when one is given.
    Awaiter wait(std::optional<std::chrono::milliseconds> limit = std::nullopt)
    {
        return Awaiter(this->shared_from_this(), limit);
    }

    // Waits without a limit and gives the value.
    QCoro::Task<T> get()
    {
        auto self = this->shared_from_this();
        co_return *(co_await self->wait());
    }

    const std::optional<T> &value() const { return _value; }
    std::exception_ptr error() const { return _error; }

private:
    OneShot() = default;

    void settle()
    {
        auto keep = this->shared_from_this();
        auto waiters = std::move(_waiters);
        _waiters.clear();
        auto callbacks = std::move(_callbacks);
        _callbacks.clear();
        for (auto &entry : callbacks)
            entry.second();
        for (Waiter *waiter : waiters) {
            if (waiter->timer) {
                waiter->timer->stop();
                waiter->timer->deleteLater();
                waiter->timer = nullptr;
            }
        }
        for (Waiter *waiter : waiters)
            waiter->handle.resume();
    }

    std::optional<T> _value;
    std::exception_ptr _error;
    std::list<Waiter *> _waiters;
    std::list<std::pair<int, std::function<void()>>> _callbacks;
    int _lastToken = 0;
};

// A completion without a value.
using VoidCompletion = OneShot<std::monostate>;

// A handle of a OneShot without a value; copies share one event.
class Completion {
public:
    bool isDone() const { return _shot->isCompleted(); }
    void complete() { _shot->complete({}); }
    // Awaitable; gives nothing of interest (the event carries no value).
    auto wait() const { return _shot->wait(); }

private:
    std::shared_ptr<VoidCompletion> _shot = VoidCompletion::create();
};
