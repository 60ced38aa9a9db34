// The user texts of errors: the order of the tests, the message of each case, and that no
// URL secret reaches the screen.
#include "l10n_fixture.h"

#include "l10n/app_localizations.h"
#include "l10n/error_texts.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Stand-ins for the error types of core control and the HTTP layer.
struct CoreError : std::runtime_error {
    CoreError(QString c, QString m) : std::runtime_error(m.toStdString()), code(std::move(c)), message(std::move(m)) {}
    QString code, message;
};
struct LaunchError : std::runtime_error {
    explicit LaunchError(int c) : std::runtime_error("launch failed: os error " + std::to_string(c)), osError(c) {}
    int osError;
};
struct AgeKeyError : std::runtime_error {
    AgeKeyError() : std::runtime_error("age key required") {}
};
struct RequestError : std::runtime_error {
    explicit RequestError(NetworkFailure::Kind kind, QString detail = {}, int status = 0)
        : std::runtime_error("request failed"), failure{kind, std::move(detail), status}
    {
    }
    NetworkFailure failure;
};

template <typename E>
const E *as(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return &e;
    } catch (...) {
    }
    return nullptr;
}

class ErrorTextsTest : public L10nTest {
protected:
    void SetUp() override
    {
        L10nTest::SetUp();
        _saved = errorTextSources();
        ErrorTextSources &s = errorTextSources();
        s.networkErrorMessage = [](const std::exception_ptr &e, const AppLocalizations &l) -> std::optional<QString> {
            if (auto r = as<RequestError>(e))
                return networkFailureText(r->failure, l);
            // A request the core made for the app is judged by its reason.
            if (auto c = as<CoreError>(e); c && c->code == u"request_error"_s)
                return networkFailureText(NetworkFailure{NetworkFailure::Kind::timeout, {}, 0}, l);
            return std::nullopt;
        };
        s.launchOsError = [](const std::exception_ptr &e) -> std::optional<int> {
            if (auto l = as<LaunchError>(e))
                return l->osError;
            return std::nullopt;
        };
        s.smartAppControlState = [this] { return appControl; };
        s.isAgeSecretKeyRequired = [](const std::exception_ptr &e) { return as<AgeKeyError>(e) != nullptr; };
        s.coreMethodError = [](const std::exception_ptr &e) -> std::optional<ErrorTextSources::CoreMethodError> {
            if (auto c = as<CoreError>(e))
                return ErrorTextSources::CoreMethodError{c->code, c->message};
            return std::nullopt;
        };
        AppLocalizations::load(LocaleValue(u"en"_s));
    }
    void TearDown() override
    {
        errorTextSources() = _saved;
        L10nTest::TearDown();
    }

    template <typename E>
    QString text(E error)
    {
        return userFacingErrorMessage(std::make_exception_ptr(std::move(error)), currentAppLocalizations());
    }

    ErrorTextSources::SmartAppControlState appControl = ErrorTextSources::SmartAppControlState::off;

private:
    ErrorTextSources _saved;
};

} // namespace

TEST_F(ErrorTextsTest, HttpStatusesAndKinds)
{
    const AppLocalizations &l = currentAppLocalizations();
    using K = NetworkFailure::Kind;
    const std::pair<int, QString> statuses[] = {
        {401, l.networkAccessDeniedError(401)}, {403, l.networkAccessDeniedError(403)},
        {407, l.networkAccessDeniedError(407)}, {404, l.networkNotFoundError(404)},
        {410, l.networkNotFoundError(410)},     {429, l.networkRateLimitedError()},
        {500, l.networkServerError(500)},       {599, l.networkServerError(599)},
        {600, l.networkBadResponseError(600)},  {400, l.networkBadResponseError(400)},
        {302, l.networkBadResponseError(302)},
    };
    for (const auto &[status, expected] : statuses)
        EXPECT_EQ(text(RequestError(K::httpStatus, {}, status)), expected) << status;
    EXPECT_EQ(text(RequestError(K::httpStatus, {}, 407)),
              u"The server denied access (HTTP 407). The link may have expired, or the credentials are wrong"_s);
    EXPECT_EQ(text(RequestError(K::timeout)), l.networkTimeoutError());
    EXPECT_EQ(text(RequestError(K::hostLookup)), l.networkHostLookupError());
    EXPECT_EQ(text(RequestError(K::connection)), l.networkConnectionError());
    EXPECT_EQ(text(RequestError(K::tls)), l.networkTlsError());
    EXPECT_EQ(text(RequestError(K::cancelled)), l.networkCancelledError());
    EXPECT_EQ(text(RequestError(K::other, u"  "_s)), u"Unknown network error"_s);
    EXPECT_EQ(text(RequestError(K::other, u" socket closed "_s)), u"Network request failed: socket closed"_s);
}

TEST_F(ErrorTextsTest, OrderOfTheTests)
{
    // A core error about a request is a network failure before anything else.
    EXPECT_EQ(text(CoreError(u"request_error"_s, u"rule_set_mixed"_s)), currentAppLocalizations().networkTimeoutError());
    EXPECT_EQ(text(AgeKeyError()), u"This profile is encrypted with age and needs an age secret key to decrypt"_s);
    EXPECT_EQ(text(CoreError(u"rule_set_empty"_s, u"x"_s)), u"The rule set has no usable entries"_s);
    EXPECT_EQ(text(CoreError(u"rule_set_invalid"_s, u"x"_s)), u"This mrs file cannot be read"_s);
    EXPECT_EQ(text(CoreError(u"rule_set_mixed"_s, u"x"_s)), u"The rule set mixes domains and IP ranges, so its type cannot be told"_s);
    EXPECT_EQ(text(CoreError(u"other_code"_s, u"core said %1"_s)), u"core said %1"_s);
    EXPECT_EQ(text(std::runtime_error("plain failure")), u"plain failure"_s);
    EXPECT_EQ(text(42), u"Unknown"_s);
    EXPECT_EQ(userFacingErrorMessage(nullptr, currentAppLocalizations()), u"Unknown"_s);

    AppLocalizations::load(LocaleValue(u"zh"_s, std::nullopt, u"CN"_s));
    EXPECT_EQ(text(CoreError(u"rule_set_mixed"_s, u"x"_s)), u"规则集同时包含域名和 IP 段，无法判断类型"_s);

    // Without any sources (nothing registered), errors still get a text.
    errorTextSources() = {};
    EXPECT_EQ(text(CoreError(u"rule_set_mixed"_s, u"raw"_s)), u"raw"_s);
}

TEST_F(ErrorTextsTest, CoreLaunchRefusedByPolicy)
{
    using S = ErrorTextSources::SmartAppControlState;
    const AppLocalizations &l = currentAppLocalizations();
    appControl = S::evaluation;
    EXPECT_EQ(text(LaunchError(1260)), l.coreBlockedBySmartAppControlTip());
    appControl = S::on;
    EXPECT_EQ(text(LaunchError(577)), l.coreBlockedBySmartAppControlTip());
    appControl = S::off;
    EXPECT_EQ(text(LaunchError(1260)), l.coreBlockedByPolicyTip(1260));
    EXPECT_TRUE(text(LaunchError(1260)).contains(u"(error 1260)"_s));
    appControl = S::unknown;
    EXPECT_EQ(text(LaunchError(225)), l.coreBlockedByPolicyTip(225));
    // File not found is no policy case: the error's own text.
    EXPECT_EQ(text(LaunchError(2)), u"launch failed: os error 2"_s);
    EXPECT_EQ(coreLaunchBlockedMessage(std::make_exception_ptr(LaunchError(2)), l), std::nullopt);
}

TEST_F(ErrorTextsTest, NoUrlSecretsOnScreen)
{
    const QString secretUrl = u"https://user:pa55@sub.example.com:8443/api/v1/client/subscribe?token=SECRET#frag"_s;
    const QString shown[] = {
        text(RequestError(NetworkFailure::Kind::other, u"Error transferring "_s + secretUrl + u" - server replied: Bad"_s)),
        text(CoreError(u"fetch_failed"_s, u"Get \""_s + secretUrl + u"\": EOF"_s)),
        text(std::runtime_error(("download of " + secretUrl + ". failed").toStdString())),
    };
    for (const QString &t : shown) {
        SCOPED_TRACE(t.toStdString());
        EXPECT_FALSE(t.contains(u"SECRET"_s));
        EXPECT_FALSE(t.contains(u"pa55"_s));
        EXPECT_FALSE(t.contains(u"user"_s));
        EXPECT_FALSE(t.contains(u"subscribe"_s));
        EXPECT_TRUE(t.contains(u"https://sub.example.com:8443/…"_s));
    }
    EXPECT_EQ(withoutUrlSecrets(u"see https://example.com, then retry"_s), u"see https://example.com, then retry"_s);
    EXPECT_EQ(withoutUrlSecrets(u"no url here"_s), u"no url here"_s);
    EXPECT_EQ(withoutUrlSecrets(u"(socks5://u:p@10.0.0.1:1080)"_s), u"(socks5://10.0.0.1:1080/…)"_s);
}
