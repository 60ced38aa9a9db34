#include "providers/actions/profiles_action.h"

#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/setup_state.h"
#include "providers/updating_keys.h"


namespace {

std::string trimmed(const std::string &text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

} // namespace

ProfileValidator ProfilesAction::validator() const
{
    CoreController *core = ref().read(coreHandlerProvider);
    return [core](QString path, QString ageSecretKey) -> QCoro::Task<QString> {
        const std::string message = co_await core->validateProfile(std::move(path), ageSecretKey.toStdString());
        co_return QString::fromStdString(message);
    };
}

void ProfilesAction::putProfile(Profile profile)
{
    const std::int64_t id = profile.id;
    ref().notifier(profilesProvider)->put(std::move(profile));
    if (!ref().read(currentProfileIdProvider))
        ref().notifier(currentProfileIdProvider)->setState(id);
}

QCoro::Task<Profile> ProfilesAction::_download(Profile profile)
{
    auto update = ProfileExtension::update(std::move(profile), validator());
    co_return co_await std::move(update);
}

QCoro::Task<void> ProfilesAction::updateProfile(Profile profile, bool showLoading)
{
    auto self = keepAlive(this);
    const std::int64_t id = profile.id;
    const std::string key = ProfileExtension::updatingKey(profile);
    std::optional<std::int64_t> token;
    if (showLoading)
        token = ref().notifier(updatingKeysProvider)->start(key);
    state::ProviderContainer &container = ref().container();
    std::exception_ptr failure;
    try {
        ref().notifier(profilesProvider)->put(profile);
        auto download = _download(std::move(profile));
        const Profile downloaded = co_await std::move(download);
        const std::optional<Profile> stored = ProfilesExt::getProfile(container.read(profilesProvider), id);
        if (!stored) {
            auto clear = clearEffect(id);
            co_await std::move(clear);
        } else {
            Profile merged = *stored;
            const std::string storedLabel = trimmed(stored->label);
            merged.label = storedLabel.empty() ? trimmed(downloaded.label) : storedLabel;
            merged.subscriptionInfo = downloaded.subscriptionInfo;
            merged.lastUpdateDate = downloaded.lastUpdateDate;
            container.notifier(profilesProvider)->put(std::move(merged));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (token)
        container.notifier(updatingKeysProvider)->stop(key, *token);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProfilesAction::deleteProfile(std::int64_t id)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    auto del = container.notifier(profilesProvider)->del(id);
    co_await std::move(del);
    auto clear = clearEffect(id);
    co_await std::move(clear);
    if (container.read(currentProfileIdProvider) != id)
        co_return;
    const std::vector<Profile> remaining = container.read(profilesProvider);
    container.notifier(currentProfileIdProvider)
        ->setState(remaining.empty() ? std::nullopt : std::optional<std::int64_t>(remaining.front().id));
}

QCoro::Task<void> ProfilesAction::clearEffect(std::int64_t id)
{
    auto self = keepAlive(this);
    CoreController *core = ref().read(coreHandlerProvider);
    try {
        const QString path = co_await appPath().getProfilePath(id);
        FileSystemEntityExt::safeDelete(path, true);
    } catch (const std::exception &error) {
        commonPrint.log("clearEffect(" + std::to_string(id) + ") failed: " + compactError(error));
    }
    try {
        const std::string message = co_await core->clearEffect(id);
        if (!message.empty())
            commonPrint.log(message);
    } catch (const std::exception &error) {
        commonPrint.log("clearEffect(" + std::to_string(id) + ") failed: " + compactError(error));
    }
}

void ProfilesAction::updateCurrentSelectedMap(const std::string &groupName, const std::string &proxyName)
{
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile)
        return;
    if (const std::string *held = profile->selectedMap.find(groupName); held && *held == proxyName)
        return;
    profile->selectedMap.set(groupName, proxyName);
    ref().notifier(profilesProvider)->put(*profile);
}

const ActionProvider<ProfilesAction> profilesActionProvider("profilesActionProvider", state::Lifetime::keepAlive);
