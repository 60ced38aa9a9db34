#pragma once
// The error of a core call: a snake_case code, a message and optional details.

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

using CoreJson = nlohmann::ordered_json;

class CoreMethodException : public std::runtime_error {
public:
    CoreMethodException(std::string code, std::string message, std::optional<CoreJson> details = std::nullopt);

    const std::string &code() const { return _code; }
    const std::string &message() const { return _message; }
    const std::optional<CoreJson> &details() const { return _details; }

    // True for the codes that mean that no core could be reached.
    bool isCoreUnavailable() const;

private:
    std::string _code;
    std::string _message;
    std::optional<CoreJson> _details;
};

// A failure to read what the core sent, as logs and error details show it:
// what failed and where. Texts that would quote the value (an unknown name,
// an unreadable date) are left out, since the value is the core's and may be
// anything it was handed.
std::string coreReadFailureText(const std::exception &error);

// Codes raised by core control itself (others come from the core).
namespace CoreErrorCode {
inline constexpr const char *transportDisconnected = "transport_disconnected";
inline constexpr const char *transportError = "transport_error";
inline constexpr const char *spillError = "spill_error";
inline constexpr const char *noResponse = "no_response";
inline constexpr const char *emptyResult = "empty_result";
// A result whose record the method's caller cannot read.
inline constexpr const char *unexpectedResult = "unexpected_result";
// A request turned away because too much already waits to be written to a
// core that does not read.
inline constexpr const char *sendQueueFull = "send_queue_full";
} // namespace CoreErrorCode
