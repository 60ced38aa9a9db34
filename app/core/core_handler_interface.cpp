/*
 * Wraps the abstract invokeMethod in three ways of calling: with the raw result, with a text
 * result that must be there, and with nobody waiting. The last two go through _invokeMethod, so
 * the watch hook sees them as well.
 */
#include "core/core_handler_interface.h"

#include "common/print.h"
#include "core/desktop/transport_errors.h"

QCoro::Task<std::optional<Json>> CoreHandlerInterface::_invokeMethod(CoreMethod method, Json arguments,
                                                                     std::optional<std::chrono::milliseconds> timeout,
                                                                     CoreResultType type)
{
    // Every core call runs through the watch hook.
    co_return co_await handleWatch(invokeMethod(method, std::move(arguments), timeout, type));
}

QCoro::Task<std::string> CoreHandlerInterface::_invokeMessage(Json arguments, CoreMethod method)
{
    const std::optional<Json> result = co_await _invokeMethod(method, std::move(arguments), std::nullopt,
                                                              CoreResultType::text);
    // A timeout and a null result are treated alike: both become the no_response error.
    if (!result || result->is_null())
        throw coreNoResponse(method);
    co_return result->get<std::string>();
}

void CoreHandlerInterface::_invokeUnobserved(CoreMethod method)
{
    // The pointer and the method are parameters, not captures, because a coroutine's frame keeps
    // its parameters while the lambda object is gone once this function returns. The handler
    // itself must outlive the call.
    auto call = [](CoreHandlerInterface *self, CoreMethod method) -> QCoro::Task<void> {
        try {
            co_await self->_invokeMethod(method);
        } catch (const std::exception &error) {
            CommonPrint::log(std::string(coreMethodName(method)) + " failed: " + compactError(error));
        }
    };
    call(this, method);
}

CoreMethodException coreNoResponse(CoreMethod method)
{
    return CoreMethodException(CoreErrorCode::noResponse, "Core did not answer " + std::string(coreMethodName(method)));
}

LogLevel coreFailureLogLevel(const std::exception_ptr &error)
{
    try {
        // A null pointer skips the rethrow and counts as a warning.
        if (error)
            std::rethrow_exception(error);
    } catch (const TimeoutError &) {
        return LogLevel::debug;
    } catch (const CoreMethodException &failure) {
        return failure.isCoreUnavailable() ? LogLevel::debug : LogLevel::warning;
    } catch (...) {
    }
    return LogLevel::warning;
}
