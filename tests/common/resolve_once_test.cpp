/*
 * Checks that ResolveOnce starts its resolver at the first request, shares that one outcome with
 * overlapping and later requests, and keeps a failure just as it keeps a value. GatedResolver
 * holds the resolution open until the test completes its gate, and collect files each request's
 * outcome under values or errors.
 */
#include "common/scheduling/completion.h"
#include "common/scheduling/resolve_once.h"
#include "support/support.h"

#include <gtest/gtest.h>

#include <stdexcept>

using testing_support::runTask;

namespace {

// A resolver that waits for the test to let it finish.
struct GatedResolver {
    int calls = 0;
    Completion gate;
    bool fail = false;
    std::function<QCoro::Task<QString>()> function()
    {
        // The closure keeps a pointer to this object, so the resolver must outlive the ResolveOnce
        // that holds the function.
        return [this]() -> QCoro::Task<QString> {
            ++calls;
            co_await gate.wait();
            if (fail)
                throw std::runtime_error("no folder");
            co_return QStringLiteral("/home/folder");
        };
    }
};

QCoro::Task<void> collect(ResolveOnce<QString> &once, std::vector<QString> &values, std::vector<std::string> &errors)
{
    try {
        values.push_back(co_await once.value());
    } catch (const std::exception &error) {
        errors.emplace_back(error.what());
    }
}

} // namespace

TEST(ResolveOnce, RequestsWhileResolvingShareOneResolution)
{
    GatedResolver resolver;
    ResolveOnce<QString> once(resolver.function());
    EXPECT_EQ(resolver.calls, 0) << "nothing starts before the first request";

    std::vector<QString> values;
    std::vector<std::string> errors;
    auto first = collect(once, values, errors);
    auto second = collect(once, values, errors);
    EXPECT_EQ(resolver.calls, 1);
    EXPECT_TRUE(values.empty());

    // Both waiting requests resume inside complete(), so the list can be compared at once without
    // an event loop.
    resolver.gate.complete();
    EXPECT_EQ(values, (std::vector<QString>{QStringLiteral("/home/folder"), QStringLiteral("/home/folder")}));
    EXPECT_EQ(runTask(once.value()), QStringLiteral("/home/folder"));
    EXPECT_EQ(resolver.calls, 1);
}

TEST(ResolveOnce, AFailedResolutionStaysFailedWithoutRetrying)
{
    GatedResolver resolver;
    resolver.fail = true;
    ResolveOnce<QString> once(resolver.function());
    std::vector<QString> values;
    std::vector<std::string> errors;
    auto first = collect(once, values, errors);
    auto second = collect(once, values, errors);
    resolver.gate.complete();
    // This request comes after the failure; with calls still at 1 it must have received the stored
    // error.
    auto third = collect(once, values, errors);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(errors, (std::vector<std::string>{"no folder", "no folder", "no folder"}));
    EXPECT_EQ(resolver.calls, 1);
}
