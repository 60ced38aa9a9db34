#include "core/core_method_exception.h"

namespace {

std::string textForm(const std::string &code, const std::string &message, const std::optional<CoreJson> &details)
{
    std::string detailsText = "null";
    if (details)
        detailsText = details->is_string() ? details->get<std::string>()
                                           : details->dump(-1, ' ', false, CoreJson::error_handler_t::replace);
    return "CoreMethodException(" + code + ", " + message + ", " + detailsText + ")";
}

} // namespace

CoreMethodException::CoreMethodException(std::string code, std::string message, std::optional<CoreJson> details)
    : std::runtime_error(textForm(code, message, details)), _code(std::move(code)), _message(std::move(message)),
      _details(std::move(details))
{
}

bool CoreMethodException::isCoreUnavailable() const
{
    return _code == CoreErrorCode::transportDisconnected || _code == CoreErrorCode::transportError;
}
