/*
 * Adds, refreshes, deletes and edits profiles, and keeps their files, the core and the current
 * selection in step with the stored list. A link enters through addProfileFromLink, which either
 * decodes share links into a generated config or downloads the address, asking for a key if one is
 * needed, and then stores the result with putProfile. updateProfile downloads again and merges
 * into whatever is stored by then, because the user can edit or delete a profile during any await.
 * deleteProfile removes the record first and then what clearEffect covers, the file and the core's
 * data.
 */
#include "providers/actions/profiles_action.h"

#include "common/age_secret_key_required.h"
#include "common/files/app_path.h"
#include "common/files/file_ext.h"
#include "common/print.h"
#include "common/text/string_ext.h"
#include "config_builder/yaml_writer.h"
#include "l10n/app_localizations.h"
#include "models/update_due.h"
#include "providers/actions/clash_providers_action.h"
#include "providers/actions/setup_action.h"
#include "providers/app_state.h"
#include "providers/config.h"
#include "providers/core_handler.h"
#include "providers/database_providers.h"
#include "providers/global_state.h"
#include "providers/proxy_state.h"
#include "providers/setup_state.h"
#include "providers/shell_services.h"
#include "providers/updating_keys.h"

#include <cstdio>
#include <set>
#include <stdexcept>

namespace {

// The first of the texts that is not blank, trimmed.
std::string firstNonBlank(const std::string &first, const std::string &second)
{
    const std::string own = StringExtension::trimmedText(first);
    // Two blank texts give an empty string, which callers have to expect.
    return own.empty() ? StringExtension::trimmedText(second) : own;
}

const std::set<std::string> &reservedProxyNames()
{
    // These seed the set of used names in _fromShareLinks, so a link named "DIRECT" becomes
    // "DIRECT-01".
    static const std::set<std::string> names = {"DIRECT", "REJECT", "REJECT-DROP", "COMPATIBLE",
                                                "PASS",   "PASS-RULE", "GLOBAL"};
    return names;
}

// The name itself when free, else with "-01", "-02", ... (100 and above in
// full) appended, whichever is free first; the chosen name is taken.
std::string takeUniqueName(const std::string &name, std::set<std::string> &used)
{
    std::string chosen = name;
    // With "A" and "A-01" taken, the first pass tries "A-01" and the second settles on "A-02". The
    // buffer has room for the dash and any int.
    for (int counter = 1; used.count(chosen); ++counter) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "-%02d", counter);
        chosen = name + suffix;
    }
    used.insert(chosen);
    return chosen;
}

// A download of an address the profile no longer has.
class DroppedDownload : public std::runtime_error {
public:
    DroppedDownload() : std::runtime_error("download dropped") {}
};

} // namespace

ProfileValidator ProfilesAction::validator() const
{
    CoreController *core = ref().read(coreHandlerProvider);
    // A coroutine lambda keeps its captures in the closure, not in its frame, so the holder of
    // this validator must keep it until the returned task has finished. An empty message means the
    // file was accepted.
    return [core](QString path, QString ageSecretKey) -> QCoro::Task<QString> {
        const std::string message = co_await core->validateProfile(std::move(path), ageSecretKey.toStdString());
        co_return QString::fromStdString(message);
    };
}

void ProfilesAction::putProfile(Profile profile)
{
    // Copied first because the profile is moved into the store on the next line.
    const std::int64_t id = profile.id;
    ref().notifier(profilesProvider)->put(std::move(profile));
    // The first profile stored while none is selected becomes the current one; it is put before
    // this, so the id refers to a stored profile.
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
    // The id, address and key are kept apart because the profile is moved into the download, yet
    // they are needed afterwards for the comparison and for ending the loading mark.
    const std::int64_t id = profile.id;
    const std::string url = profile.url;
    const std::string key = ProfileExtension::updatingKey(profile);
    std::optional<std::int64_t> token;
    if (showLoading)
        token = ref().notifier(updatingKeysProvider)->start(key);
    state::ProviderContainer &container = ref().container();
    // Whether the stored profile now has another address than the one
    // downloaded (a deleted one has none).
    const auto urlChanged = [&container, id, url] {
        const std::optional<Profile> stored = ProfilesExt::getProfile(container.read(profilesProvider), id);
        // A deleted profile counts as unchanged here, so its download may still write the file;
        // the clearEffect call after the download removes it again.
        return stored && stored->url != url;
    };
    // The core's check, then a last look before the file is replaced: a
    // download of an address the profile no longer has leaves its file alone.
    ProfileValidator check = [base = validator(), urlChanged](QString path, QString ageSecretKey) -> QCoro::Task<QString> {
        const QString message = co_await base(std::move(path), std::move(ageSecretKey));
        // Thrown only for a file the core accepted; a rejected one reports its message as usual.
        if (message.isEmpty() && urlChanged())
            throw DroppedDownload();
        co_return message;
    };
    // Storing labels a profile: a blank label becomes the default one. The
    // download's label replaces that one as long as it stays as stored here.
    const bool blankLabel = StringExtension::trimmedText(profile.label).empty();
    const std::string storedLabel = ref().notifier(profilesProvider)->labeled(profile).label;
    // The failure is kept rather than left to propagate, so that the loading mark is taken down on
    // both paths before it is thrown again.
    std::exception_ptr failure;
    try {
        ref().notifier(profilesProvider)->put(profile);
        // Stays empty when the download was dropped, which leads to the log line below instead of
        // the merge.
        std::optional<Profile> downloaded;
        try {
            auto download = ProfileExtension::update(std::move(profile), std::move(check));
            downloaded = co_await std::move(download);
        } catch (const DroppedDownload &) {
        }
        // Read again after the download: this record, not the argument, is the base of the merge,
        // so edits made meanwhile survive.
        const std::optional<Profile> stored = ProfilesExt::getProfile(container.read(profilesProvider), id);
        if (!stored) {
            auto clear = clearEffect(id);
            co_await std::move(clear);
        } else if (!downloaded || stored->url != url) {
            commonPrint.log("Profile " + std::to_string(id) + " got another URL during its update; download dropped");
        } else {
            Profile merged = *stored;
            // If the label was blank and still is the default stored above, a downloaded "Home"
            // replaces it. If the user typed "Work" during the download, "Work" stays.
            const bool labelUntouched = blankLabel && stored->label == storedLabel;
            merged.label = firstNonBlank(labelUntouched ? std::string() : stored->label, downloaded->label);
            // Reached when the default was to be replaced but the download brought no label
            // either; the stored one is kept.
            if (merged.label.empty())
                merged.label = stored->label;
            merged.subscriptionInfo = downloaded->subscriptionInfo;
            merged.lastUpdateDate = downloaded->lastUpdateDate;
            auto profiles = container.notifier(profilesProvider);
            // Worked out before merged is moved into the store, and with the default filled in,
            // since this is the label that proxy groups of another profile can refer to.
            const std::string referenceLabel = ProfileExtension::realLabel(profiles->labeled(merged));
            profiles->put(std::move(merged));
            // The current profile is applied directly. Any other matters only if the current
            // custom profile uses it as a proxy provider, which applyIfReferenced finds out.
            if (container.read(currentProfileIdProvider) == id) {
                container.notifier(setupActionProvider)->applyProfileDebounce(false);
            } else {
                auto apply = container.notifier(clashProvidersActionProvider)
                                 ->applyIfReferenced(ProviderKind::proxy, {referenceLabel}, true);
                co_await std::move(apply);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (token)
        container.notifier(updatingKeysProvider)->stop(key, *token);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ProfilesAction::autoUpdateProfiles()
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    // Only ids are collected: the list can change during each awaited update, so every profile is
    // looked up again just before its turn and skipped if deleted or switched off by then.
    std::vector<std::int64_t> ids;
    for (const Profile &profile : container.read(profilesProvider))
        ids.push_back(profile.id);
    for (const std::int64_t id : ids) {
        if (!mounted())
            co_return;
        const std::optional<Profile> profile = ProfilesExt::getProfile(container.read(profilesProvider), id);
        if (!profile || !profile->autoUpdate || profile->type != ProfileType::url)
            continue;
        // A profile without a last update date counts as due.
        if (profile->lastUpdateDate && !isUpdateDue(*profile->lastUpdateDate, profile->autoUpdateDuration, DateTime::now()))
            continue;
        try {
            auto update = updateProfile(*profile);
            co_await std::move(update);
        } catch (...) {
            // One failed update is logged and the loop goes on with the next profile.
            commonPrint.log(compactError(std::current_exception()));
        }
    }
}

QCoro::Task<void> ProfilesAction::deleteProfile(std::int64_t id)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    auto del = container.notifier(profilesProvider)->del(id);
    co_await std::move(del);
    auto clear = clearEffect(id);
    co_await std::move(clear);
    // Compared after the awaits, so a selection made during the deletion is respected.
    if (container.read(currentProfileIdProvider) != id)
        co_return;
    const std::vector<Profile> remaining = container.read(profilesProvider);
    if (!remaining.empty()) {
        // Another profile remains, so the running state is left alone and the first in the list
        // takes over.
        container.notifier(currentProfileIdProvider)->setState(remaining.front().id);
        co_return;
    }
    container.notifier(currentProfileIdProvider)->setState(std::nullopt);
    // The profile is gone whatever the core says: a core that does not answer
    // the switch-off is logged, not reported as a failed deletion.
    try {
        auto stop = container.notifier(setupActionProvider)->setRunning(false);
        co_await std::move(stop);
    } catch (...) {
        commonPrint.log("Switching off after the last profile was deleted failed: " +
                        compactError(std::current_exception()));
    }
}

QCoro::Task<void> ProfilesAction::clearEffect(std::int64_t id)
{
    auto self = keepAlive(this);
    CoreController *core = ref().read(coreHandlerProvider);
    // The file and the core are cleared in separate try blocks, so that a failure with the file
    // does not keep the core from being asked.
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

// ---------------------------------------------------------------- links

void ProfilesAction::_showProfiles()
{
    // The shell may not have supplied this function; the page is switched either way.
    if (const auto &pop = shellServices().popToFirstRoute)
        pop();
    ref().notifier(currentPageLabelProvider)->setState(PageLabel::profiles);
}

QCoro::Task<void> ProfilesAction::addProfileFromLink(std::string link)
{
    auto self = keepAlive(this);
    _showProfiles();
    // The closure owns the action and the link, since its coroutine reads both from the closure
    // after suspending.
    auto work = [self, link]() -> QCoro::Task<Profile> {
        if (StringExtension::isShareLink(QString::fromStdString(link))) {
            auto fromLinks = self->_fromShareLinks(Profile::normal(), {link});
            co_return co_await std::move(fromLinks);
        }
        auto download = self->_withAgeSecretKey(Profile::normal(std::nullopt, link));
        co_return co_await std::move(download);
    };
    const std::string title = currentAppLocalizations().addProfile().toStdString();
    auto run = globalState().loadingRun<Profile>(std::move(work), LoadingTag::profiles, false, title);
    const SafeResult<Profile> profile = co_await std::move(run);
    // An empty result means the work did not yield a profile, and nothing is stored.
    if (profile && mounted())
        putProfile(*profile);
}

QCoro::Task<Profile> ProfilesAction::_withAgeSecretKey(Profile profile)
{
    auto self = keepAlive(this);
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the dialog is awaited after it.
    bool keyRequired = false;
    try {
        // Passed as a copy, because a second attempt needs the profile again.
        auto download = _download(profile);
        co_return co_await std::move(download);
    } catch (const AgeSecretKeyRequiredException &) {
        keyRequired = true;
    }
    std::optional<std::string> key;
    if (DialogsService *dialogs = shellServices().dialogs) {
        auto ask = dialogs->showAgeSecretKeyInput();
        key = co_await std::move(ask);
    }
    const std::string given = key ? StringExtension::trimmedText(*key) : std::string();
    // Without a dialog service, or with a dismissed or blank input, the original condition is
    // reported to the caller.
    if (!keyRequired || given.empty())
        throw AgeSecretKeyRequiredException();
    profile.ageSecretKey = given;
    // Tried once more only; whatever this attempt throws goes to the caller.
    auto download = _download(std::move(profile));
    co_return co_await std::move(download);
}

QCoro::Task<Profile> ProfilesAction::_fromShareLinks(Profile profile, std::vector<std::string> links)
{
    auto self = keepAlive(this);
    std::vector<std::vector<Json>> decoded;
    if (!links.empty()) {
        CoreController *core = ref().read(coreHandlerProvider);
        auto decode = core->decodeShareLinks(links);
        decoded = co_await std::move(decode);
    }
    // Starts with the reserved names, so no imported proxy can take one of them.
    std::set<std::string> used = reservedProxyNames();
    Json proxies = Json::array();
    const AppLocalizations &l10n = currentAppLocalizations();
    for (std::size_t i = 0; i < links.size(); ++i) {
        // decoded[i] answers links[i]. One link without proxies fails the whole import, so no
        // partial profile is saved; with several links the message quotes the one at fault.
        if (i >= decoded.size() || decoded[i].empty()) {
            throw MessageException(links.size() == 1
                                       ? l10n.shareLinksInvalid().toStdString()
                                       : l10n.shareLinkUnreadable(QString::fromStdString(links[i])).toStdString());
        }
        for (const Json &definition : decoded[i]) {
            Json named = definition;
            // Proxies must differ in name within one config: two links both named "A" give "A" and
            // "A-01".
            named["name"] = takeUniqueName(linkProxyName(definition), used);
            proxies.push_back(std::move(named));
        }
    }
    std::string candidate;
    if (!proxies.empty()) {
        // Copied out before proxies is moved into the config below. One proxy lends the profile
        // its own name; three give a label made from the first name and the number 3.
        const std::string first = proxies.front()["name"].get<std::string>();
        candidate = proxies.size() == 1
                        ? first
                        : l10n.proxiesProfileLabel(QString::fromStdString(first), static_cast<qint64>(proxies.size()))
                              .toStdString();
    }
    Json config = Json::object();
    config["proxies"] = std::move(proxies);
    auto encode = encodeYamlTask(std::move(config));
    const std::string yaml = co_await std::move(encode);
    // A label the profile already has goes before the one derived from the proxies.
    profile.label = firstNonBlank(profile.label, candidate);
    CoreController *core = ref().read(coreHandlerProvider);
    // The generated text is checked as a plain config with validateConfig, so the key argument is
    // not used.
    ProfileValidator check = [core](QString path, QString) -> QCoro::Task<QString> {
        const std::string message = co_await core->validateConfig(std::move(path));
        co_return QString::fromStdString(message);
    };
    auto save = ProfileExtension::saveFile(std::move(profile), QByteArray::fromStdString(yaml), std::move(check));
    co_return co_await std::move(save);
}

// ---------------------------------------------------------------- selections

void ProfilesAction::updateCurrentSelectedMap(const std::string &groupName, const std::string &proxyName)
{
    std::optional<Profile> profile = ref().read(currentProfileProvider);
    if (!profile)
        return;
    // Choosing the proxy already held ends here and spares a write to the store.
    if (const std::string *held = profile->selectedMap.find(groupName); held && *held == proxyName)
        return;
    // profile is a local copy, so the choice takes effect only through the put that follows.
    profile->selectedMap.set(groupName, proxyName);
    ref().notifier(profilesProvider)->put(*profile);
}

const ActionProvider<ProfilesAction> profilesActionProvider("profilesActionProvider", state::Lifetime::keepAlive);
