// The user texts of core control's errors, with the text sources that core
// control installs by itself.
#include "common/age_secret_key_required.h"
#include "common/http/http_error.h"
#include "core/core_method_exception.h"
#include "l10n/error_texts.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace {

TEST(CoreErrorTexts, CoreErrorsReachTheUserAsTheirTexts)
{
    const AppLocalizations l10n;
    const auto timeout = CoreJson {{"reason", "timeout"}};
    const std::vector<std::pair<std::exception_ptr, QString>> cases {
        {std::make_exception_ptr(AgeSecretKeyRequiredException()), l10n.ageSecretKeyRequiredTip()},
        {std::make_exception_ptr(CoreMethodException("rule_set_mixed", "mixed")), l10n.ruleSetMixedTip()},
        {std::make_exception_ptr(CoreMethodException("request_error", "dial failed", timeout)),
         l10n.networkTimeoutError()},
        {std::make_exception_ptr(CoreMethodException("request_bad_response", "404 Not Found")),
         l10n.networkNotFoundError(404)},
        {std::make_exception_ptr(HttpRequestError(HttpRequestError::Kind::receiveTimeout, QUrl("https://h.example/x"))),
         l10n.networkTimeoutError()},
        {std::make_exception_ptr(CoreMethodException("parse_error", "bad line 3 of https://u:p@h.example/s?t=1")),
         QStringLiteral("bad line 3 of https://h.example/\u2026")},
    };
    // Both sides use the same l10n object, so the comparison does not depend on a language.
    for (const auto &[error, text] : cases)
        EXPECT_EQ(userFacingErrorMessage(error, l10n), text);
}

} // namespace
