#pragma once
// An asynchronous value that is resolved at most once and shared by all who ask.

#include "common/scheduling/completion.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

template <typename T>
class ResolveOnce {
public:
    using Resolver = std::function<QCoro::Task<T>()>;

    explicit ResolveOnce(Resolver resolver) : _state(std::make_shared<State>()) { _state->resolver = std::move(resolver); }

    // The resolved value. The first request starts the resolver; requests made
    // while it runs share that run. A failed resolution stays failed: every
    // later request gets the same error and the resolver is not called again.
    QCoro::Task<T> value()
    {
        const auto state = _state;
        if (!state->started) {
            state->started = true;
            resolve(state);
        }
        co_await state->finished.wait();
        if (state->error)
            std::rethrow_exception(state->error);
        // A copy: QCoro's co_return moves from a non-const lvalue.
        T value = *state->value;
        co_return value;
    }

    bool isResolved() const { return _state->value.has_value(); }

private:
    struct State {
        Resolver resolver;
        bool started = false;
        Completion finished;
        std::optional<T> value;
        std::exception_ptr error;
    };

    static void resolve(std::shared_ptr<State> state)
    {
        // Runs on its own; it holds the state until the resolver is done.
        [](std::shared_ptr<State> state) -> QCoro::Task<void> {
            try {
                state->value.emplace(co_await state->resolver());
            } catch (...) {
                state->error = std::current_exception();
            }
            state->resolver = nullptr;
            state->finished.complete();
        }(std::move(state));
    }

    std::shared_ptr<State> _state;
};
