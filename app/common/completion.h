#pragma once
// A one-shot event that any number of coroutines can await.
//
// complete() resumes the waiting coroutines at once, in the order in which
// they started waiting; awaiting a completed Completion does not suspend.
// Copies share one event.

#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

class Completion {
public:
    Completion() : _state(std::make_shared<State>()) {}

    bool isDone() const noexcept { return _state->done; }

    void complete()
    {
        if (_state->done)
            return;
        _state->done = true;
        // A resumed coroutine may drop every copy of this Completion.
        const auto state = _state;
        auto waiting = std::exchange(state->waiting, {});
        for (auto handle : waiting)
            handle.resume();
    }

    auto wait() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiting.push_back(handle); }
            void await_resume() const noexcept {}
        };
        return Awaiter{_state};
    }

private:
    struct State {
        bool done = false;
        std::vector<std::coroutine_handle<>> waiting;
    };
    std::shared_ptr<State> _state;
};
