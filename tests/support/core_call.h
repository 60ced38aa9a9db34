#pragma once
// Follows a core call made without waiting for it: its result or error code
// is recorded as it settles.

#include "core/core_method_exception.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <string>

namespace testing_support {

struct CoreCallOutcome {
    bool done = false;
    std::optional<CoreJson> result; // none when the call timed out
    std::string errorCode;          // of a CoreMethodException
};

inline std::shared_ptr<CoreCallOutcome> trackCoreCall(QCoro::Task<std::optional<CoreJson>> call)
{
    auto outcome = std::make_shared<CoreCallOutcome>();
    [](QCoro::Task<std::optional<CoreJson>> call, std::shared_ptr<CoreCallOutcome> outcome) -> QCoro::Task<void> {
        try {
            outcome->result = co_await std::move(call);
        } catch (const CoreMethodException &error) {
            outcome->errorCode = error.code();
        }
        outcome->done = true;
    }(std::move(call), outcome);
    return outcome;
}

} // namespace testing_support
