#pragma once
// The one error of the backend client: a message for the user, already in the
// user's language; its text form is the message alone. VelnorAuthException is
// the variant for HTTP 403, on which the sign-in ends.

#include <QString>

#include <stdexcept>

class VelnorApiException : public std::runtime_error {
public:
    explicit VelnorApiException(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}

    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

class VelnorAuthException : public VelnorApiException {
public:
    using VelnorApiException::VelnorApiException;
};
