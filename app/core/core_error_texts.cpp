/*
 * Lets the shared error texts look into core control's exceptions. Three of the four hooks rethrow
 * the exception_ptr they are given to learn its type, and fall back to false, none or null for
 * other types; the fourth hands it on to networkErrorMessage.
 */
#include "core/core_error_texts.h"

#include "common/age_secret_key_required.h"
#include "core/core_controller.h"
#include "core/core_method_exception.h"
#include "core/network_failure.h"
#include "l10n/error_texts.h"

void installCoreErrorTextSources()
{
    ErrorTextSources &sources = errorTextSources();
    sources.networkErrorMessage = [](const std::exception_ptr &error, const AppLocalizations &l10n) {
        return networkErrorMessage(error, l10n);
    };
    sources.isAgeSecretKeyRequired = [](const std::exception_ptr &error) {
        try {
            // Rethrowing is how the type behind an exception_ptr is found. The pointer must not be
            // null, which std::rethrow_exception does not allow.
            std::rethrow_exception(error);
        } catch (const AgeSecretKeyRequiredException &) {
            return true;
        } catch (...) {
        }
        return false;
    };
    sources.coreMethodError = [](const std::exception_ptr &error) -> std::optional<ErrorTextSources::CoreMethodError> {
        try {
            std::rethrow_exception(error);
        } catch (const CoreMethodException &core) {
            return ErrorTextSources::CoreMethodError {QString::fromStdString(core.code()),
                                                      QString::fromStdString(core.message())};
        } catch (...) {
        }
        return std::nullopt;
    };
    sources.soleCause = [](const std::exception_ptr &error) -> std::exception_ptr {
        try {
            std::rethrow_exception(error);
        } catch (const SetupConfigFailure &failure) {
            return failure.soleError();
        } catch (...) {
        }
        return nullptr;
    };
}
