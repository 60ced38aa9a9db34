/*
 * Builds the text of core call errors, picks out the codes that mean an unreachable core, and
 * words read failures for logs. It also installs the error text sources from a static initializer,
 * so linking this code in is enough to set them up.
 */
#include "core/core_method_exception.h"

#include "common/json/json.h"
#include "core/core_error_texts.h"

namespace {

std::string textForm(const std::string &code, const std::string &message, const std::optional<CoreJson> &details)
{
    std::string detailsText = "null";
    // Text details go in unquoted, anything else as compact JSON. The replace handler swaps out
    // invalid UTF-8, on which the default handler would throw while this error is being built.
    if (details)
        detailsText = details->is_string() ? details->get<std::string>()
                                           : details->dump(-1, ' ', false, CoreJson::error_handler_t::replace);
    return "CoreMethodException(" + code + ", " + message + ", " + detailsText + ")";
}

// The error texts learn core control's errors in every program that can
// raise one, before any of them is raised.
[[maybe_unused]] const bool errorTextSourcesInstalled = [] {
    installCoreErrorTextSources();
    return true;
}();

} // namespace

// The base class is initialised first, so textForm reads the arguments before they are moved into
// the members.
CoreMethodException::CoreMethodException(std::string code, std::string message, std::optional<CoreJson> details)
    : std::runtime_error(textForm(code, message, details)), _code(std::move(code)), _message(std::move(message)),
      _details(std::move(details))
{
}

bool CoreMethodException::isCoreUnavailable() const
{
    return _code == CoreErrorCode::transportDisconnected || _code == CoreErrorCode::transportError;
}

std::string coreReadFailureText(const std::exception &error)
{
    const auto *read = dynamic_cast<const JsonReadError *>(&error);
    if (!read)
        return error.what();
    std::string text;
    switch (read->kind()) {
    case JsonReadError::Kind::type:
    case JsonReadError::Kind::missing:
        text = read->what();
        break;
    case JsonReadError::Kind::argument:
        text = "Unsupported value";
        break;
    case JsonReadError::Kind::format:
        text = "Invalid format";
        break;
    }
    if (!read->path().empty())
        text += " at " + formatJsonPath(read->path());
    return text;
}
