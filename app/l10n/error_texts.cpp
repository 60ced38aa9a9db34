/*
 * Turns whatever a user action threw into one text for the user. userFacingErrorMessage asks the
 * functions registered in the shared sources in a fixed order, and the first that recognises the
 * error decides the text. An error that none of them knows is shown by its own text. Core error
 * messages and such own texts have their URLs shortened on the way out.
 */
#include "l10n/error_texts.h"

#include <QRegularExpression>
#include <QUrl>

#include <string>

using namespace Qt::StringLiterals;

ErrorTextSources &errorTextSources()
{
    // One set serves the whole process and is handed out by mutable reference. It is read anew for
    // each error, so an entry filled in later counts from the next error on.
    static ErrorTextSources sources;
    return sources;
}

QString withoutUrlSecrets(const QString &text)
{
    // A match runs up to the next blank, quote or angle bracket, so it can include punctuation of
    // the sentence around it.
    static const QRegularExpression urlPattern(uR"([A-Za-z][A-Za-z0-9+.\-]*://[^\s"'<>]+)"_s);
    QString out;
    qsizetype last = 0;
    auto matches = urlPattern.globalMatch(text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        // Copies the plain text between the previous match and this one; `last` is the end of the
        // previous match.
        out += QStringView(text).mid(last, match.capturedStart() - last);
        QString url = match.captured();
        // Trailing punctuation belongs to the sentence, not to the URL.
        QString tail;
        // Characters move from the end of the URL to the front of the tail, so an ending of ")."
        // keeps its order when it is put back.
        while (!url.isEmpty() && QStringLiteral(".,;:)]}").contains(url.back())) {
            tail.prepend(url.back());
            url.chop(1);
        }
        const QUrl parsed(url);
        const QString scheme = url.left(url.indexOf(u':'));
        QString kept = scheme + u"://"_s;
        if (parsed.isValid() && !parsed.host().isEmpty()) {
            kept += parsed.host(QUrl::FullyEncoded);
            // port() gives -1 when the URL names no port, and then no colon is written.
            if (parsed.port() >= 0)
                kept += u':' + QString::number(parsed.port());
            // The 3 skips "://", leaving everything from the authority on.
            const QString whole = url.mid(scheme.size() + 3);
            const QString authority = parsed.authority(QUrl::FullyEncoded);
            // The ellipsis shows that something was left out: user info, or anything after the
            // authority. "host:8443/a" is longer than its authority "host:8443", so it becomes
            // "host:8443/…".
            if (!parsed.userInfo().isEmpty() || whole.size() > authority.size())
                kept += u"/\u2026"_s;
        } else {
            // Without a valid host, as with a file URL that starts with three slashes, no part is
            // known to be the host, so only the scheme stays.
            kept += u"\u2026"_s;
        }
        out += kept + tail;
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString networkFailureText(const NetworkFailure &failure, const AppLocalizations &l10n)
{
    switch (failure.kind) {
    case NetworkFailure::Kind::timeout:
        return l10n.networkTimeoutError();
    case NetworkFailure::Kind::hostLookup:
        return l10n.networkHostLookupError();
    case NetworkFailure::Kind::connection:
        return l10n.networkConnectionError();
    case NetworkFailure::Kind::tls:
        return l10n.networkTlsError();
    case NetworkFailure::Kind::cancelled:
        return l10n.networkCancelledError();
    case NetworkFailure::Kind::other: {
        const QString detail = withoutUrlSecrets(failure.detail.trimmed());
        // A detail that is blank after trimming gets the general text instead of a sentence with a
        // gap.
        return detail.isEmpty() ? l10n.unknownNetworkError() : l10n.networkRequestFailed(detail);
    }
    case NetworkFailure::Kind::httpStatus:
        // Only this kind leaves the switch; the status code picks its text below.
        break;
    }
    const int status = failure.status;
    if (status == 401 || status == 403 || status == 407)
        return l10n.networkAccessDeniedError(status);
    if (status == 404 || status == 410)
        return l10n.networkNotFoundError(status);
    if (status == 429)
        return l10n.networkRateLimitedError();
    if (status >= 500 && status <= 599)
        return l10n.networkServerError(status);
    // Takes every status not handled above, such as 302, 400 or the default 0.
    return l10n.networkBadResponseError(status);
}

std::optional<QString> coreLaunchBlockedMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    const ErrorTextSources &sources = errorTextSources();
    if (!sources.launchOsError)
        return std::nullopt;
    const std::optional<int> code = sources.launchOsError(error);
    // Other codes give nothing, so userFacingErrorMessage goes on to its next source.
    if (!code || (*code != 225 && *code != 577 && *code != 1260))
        return std::nullopt;
    const auto state = sources.smartAppControlState ? sources.smartAppControlState()
                                                    : ErrorTextSources::SmartAppControlState::unknown;
    // Evaluation mode counts as on. Off and unknown, which is also the state when no function is
    // registered, get the policy text with the code.
    if (state == ErrorTextSources::SmartAppControlState::on || state == ErrorTextSources::SmartAppControlState::evaluation)
        return l10n.coreBlockedBySmartAppControlTip();
    return l10n.coreBlockedByPolicyTip(*code);
}

namespace {

// An exception_ptr can only be inspected by rethrowing it, so the handlers pick the text by the
// thrown type. The error must not be null, which the caller checks; a type without a handler gives
// the unknown text.
QString errorTextForm(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (const QString &text) {
        return text;
    } catch (const std::string &text) {
        return QString::fromStdString(text);
    } catch (const char *text) {
        return QString::fromUtf8(text);
    } catch (...) {
    }
    return l10n.unknown();
}

} // namespace

QString userFacingErrorMessage(const std::exception_ptr &error, const AppLocalizations &l10n)
{
    if (!error)
        return l10n.unknown();
    const ErrorTextSources &sources = errorTextSources();
    if (sources.soleCause) {
        // The cause goes through the whole sequence again. The recursion ends when soleCause gives
        // null, so it must do so for any error that is not such a pair.
        if (const std::exception_ptr cause = sources.soleCause(error))
            return userFacingErrorMessage(cause, l10n);
    }
    if (sources.networkErrorMessage) {
        if (auto text = sources.networkErrorMessage(error, l10n))
            return *text;
    }
    if (auto text = coreLaunchBlockedMessage(error, l10n))
        return *text;
    if (sources.isAgeSecretKeyRequired && sources.isAgeSecretKeyRequired(error))
        return l10n.ageSecretKeyRequiredTip();
    if (sources.coreMethodError) {
        if (auto core = sources.coreMethodError(error)) {
            if (core->code == u"rule_set_empty"_s)
                return l10n.ruleSetEmptyTip();
            if (core->code == u"rule_set_mixed"_s)
                return l10n.ruleSetMixedTip();
            if (core->code == u"rule_set_invalid"_s)
                return l10n.ruleSetInvalidTip();
            // A recognised core error ends here whatever its code, so the sources below are not
            // asked about it.
            return withoutUrlSecrets(core->message);
        }
    }
    if (sources.internalFailureMessage) {
        if (auto text = sources.internalFailureMessage(error, l10n))
            return *text;
    }
    return withoutUrlSecrets(errorTextForm(error, l10n));
}
