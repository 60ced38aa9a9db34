#pragma once
// The method layer below CoreController: every core method is one of three
// generic calls over the one abstract operation, invokeMethod.

#include "common/json/json.h"
#include "core/core_method.h"
#include "core/core_method_exception.h"
#include "core/core_rpc_client.h"
#include "enum/enums.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <optional>
#include <string>

class CoreHandlerInterface {
public:
    virtual ~CoreHandlerInterface() = default;

    // Carries one call out; none when it timed out.
    virtual QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, Json arguments,
                                                          std::optional<std::chrono::milliseconds> timeout,
                                                          CoreResultType type) = 0;

protected:
    friend class CoreController;
    // The reply's result typed as asked, or none when the call timed out.
    QCoro::Task<std::optional<Json>> _invokeMethod(CoreMethod method, Json arguments = nullptr,
                                                   std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                                                   CoreResultType type = CoreResultType::any);
    // A message result: the empty text means success, any other text is the
    // core's error. No answer fails with "no_response".
    QCoro::Task<std::string> _invokeMessage(Json arguments, CoreMethod method);
    // A call whose outcome nobody waits for; a failure is only logged.
    void _invokeUnobserved(CoreMethod method);
};

// How to log a failed core call: debug for a timeout and for a core that
// could not be reached, warning for everything else.
LogLevel coreFailureLogLevel(const std::exception_ptr &error);

// "no_response", "Core did not answer <method>".
CoreMethodException coreNoResponse(CoreMethod method);
