#include "common/script_evaluator.h"

#include <stdexcept>
#include <utility>

namespace {
ScriptEvaluator &installedEvaluator()
{
    static ScriptEvaluator evaluator;
    return evaluator;
}
} // namespace

ScriptEvaluator setScriptEvaluator(ScriptEvaluator evaluator)
{
    return std::exchange(installedEvaluator(), std::move(evaluator));
}

QCoro::Task<std::string> scriptEvaluator(std::string script, std::string configJson)
{
    // Keep the evaluator alive while it runs, even if another is installed meanwhile.
    const ScriptEvaluator evaluator = installedEvaluator();
    if (!evaluator)
        throw std::runtime_error("Native library is not initialized");
    auto evaluation = evaluator(std::move(script), std::move(configJson));
    co_return co_await std::move(evaluation);
}
