#pragma once
// What kind of network failure an error is, for the user's error text: a
// failed request of the app's HTTP clients, or a failed request of the core.

#include <QString>

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <string>

struct NetworkRequestFailure {
    enum class Kind { timeout, hostLookup, connection, tls, httpStatus, cancelled, unknown };
    NetworkRequestFailure(Kind kind = Kind::unknown, int status = 0, QString detail = {})
        : kind(kind), status(status), detail(std::move(detail))
    {
    }

    Kind kind;
    int status;     // httpStatus only
    QString detail; // connection and unknown only; may be empty

    bool operator==(const NetworkRequestFailure &) const = default;
};

// The fields of an error of a core call (code, message, details).
struct CoreCallErrorFields {
    std::string code;
    std::string message;
    std::optional<nlohmann::ordered_json> details;
};

// Reads a core call's error; core control installs it. An empty reader
// recognises no core errors.
using CoreCallErrorReader = std::function<std::optional<CoreCallErrorFields>(const std::exception_ptr &error)>;
CoreCallErrorReader &coreCallErrorReader();

// The failure of an HttpRequestError or a core call's request error; none
// for any other error.
std::optional<NetworkRequestFailure> networkFailureOf(const std::exception_ptr &error);

// The failure of a core call's error: "request_bad_response" with a status
// (details "statusCode", else the message's first word) is httpStatus;
// without one, and "request_error", the kind named by details "reason".
std::optional<NetworkRequestFailure> networkFailureOfCoreError(const CoreCallErrorFields &error);
