#pragma once
// What kind of network failure an error is, and its text for the user: a
// failed request of the app's HTTP clients, or a failed request of the core.

#include <QString>

#include <exception>
#include <optional>

class AppLocalizations;
class CoreMethodException;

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

// The failure of an HttpRequestError or of a core call's request error; none
// for any other error.
std::optional<NetworkRequestFailure> networkFailureOf(const std::exception_ptr &error);

// The failure of a core call's error: "request_bad_response" with a status
// (details "statusCode", else the message's first word) is httpStatus;
// without one, and "request_error", the kind named by details "reason".
std::optional<NetworkRequestFailure> networkFailureOfCoreError(const CoreMethodException &error);

// The user's text for a network failure, or none when the error is no
// network failure. The error texts of the app ask it first.
std::optional<QString> networkErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n);
