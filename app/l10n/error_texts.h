#pragma once
// The user texts of errors: one text of the message tables for whatever a user action threw.

#include "l10n/l10n.h"

#include <QString>

#include <exception>
#include <functional>
#include <optional>

// What the error texts need to know about errors that other subsystems define. The owner of
// each error type fills its entry in at start-up; an empty entry recognises nothing.
struct ErrorTextSources {
    enum class SmartAppControlState { off, on, evaluation, unknown };
    struct CoreMethodError {
        QString code;    // snake_case, such as "rule_set_empty"
        QString message;
    };

    // The text of a failed request (of the app's HTTP client, or one the core made), or nothing.
    std::function<std::optional<QString>(const std::exception_ptr &, const AppLocalizations &)> networkErrorMessage;
    // The operating-system error code of a failed core start, or nothing.
    std::function<std::optional<int>(const std::exception_ptr &)> launchOsError;
    // Whether Windows Smart App Control is on; unknown when it cannot be read.
    std::function<SmartAppControlState()> smartAppControlState;
    // Whether the error asks for the age secret key of an encrypted profile.
    std::function<bool(const std::exception_ptr &)> isAgeSecretKeyRequired;
    // The code and message of an error of a core method call, or nothing for other errors.
    std::function<std::optional<CoreMethodError>(const std::exception_ptr &)> coreMethodError;
    // The user text of one of the app's own failure records (such as a failed core start),
    // whose text form is meant for the log only; nothing for other errors.
    std::function<std::optional<QString>(const std::exception_ptr &, const AppLocalizations &)> internalFailureMessage;
    // For a failure of two steps run together of which only one failed (a
    // core set-up and its preload): that step's error, whose text the user
    // gets; null for other errors.
    std::function<std::exception_ptr(const std::exception_ptr &)> soleCause;
};
ErrorTextSources &errorTextSources();

// One kind of failed request and the facts its text needs.
struct NetworkFailure {
    enum class Kind { timeout, hostLookup, connection, tls, cancelled, other, httpStatus };
    Kind kind = Kind::other;
    QString detail; // for `other`: what went wrong, if anything is known
    int status = 0; // for `httpStatus`
};

// The text of a failed request. A detail never shows a URL's credentials, path or query.
QString networkFailureText(const NetworkFailure &failure, const AppLocalizations &l10n);

// The text for a core start that Windows refused by an app control policy (OS error 225,
// 577 or 1260), or nothing for any other error.
std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr &error, const AppLocalizations &l10n);

// The text shown for a failed user action; never fails and never gives nothing. The first
// that applies: the text of the one failed step of two run together, the request failure's
// text, the blocked core start, the age secret key tip, the rule-set texts of the core,
// another core error's message, the text of one of the app's own failure records, the
// error's own text.
// Texts passed through from errors have URLs cut down to scheme and host.
QString userFacingErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n);

// Replaces every URL in `text` with its scheme and host, so that user names, passwords,
// paths and queries (which may hold tokens) do not reach the user's screen.
QString withoutUrlSecrets(const QString &text);
