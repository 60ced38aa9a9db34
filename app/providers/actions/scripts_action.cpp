/*
 * Refreshes scripts and icon sets from their urls and puts the outcome into their providers. Both
 * actions take the same path: read the stored record, download, read the record again, then merge
 * into that second reading, so that edits made during the download survive. A record with no
 * stored copy at the start skips the second reading and is put as given, completed by the
 * download. Scripts also hold an updating key while they run and can trigger a debounced profile
 * application.
 */
#include "providers/actions/scripts_action.h"

#include "database/resource_daos.h"
#include "l10n/app_localizations.h"
#include "models/icon_set_download.h"
#include "models/script_download.h"
#include "providers/actions/setup_action.h"
#include "providers/actions/stored_record.h"
#include "providers/database_providers.h"
#include "providers/setup_state.h"
#include "providers/updating_keys.h"

#include <exception>

const ActionProvider<ScriptsAction> scriptsActionProvider("scriptsActionProvider", state::Lifetime::keepAlive);
const ActionProvider<IconSetsAction> iconSetsActionProvider("iconSetsActionProvider", state::Lifetime::keepAlive);

// ---------------------------------------------------------------- scripts

QCoro::Task<std::optional<Script>> ScriptsAction::_stored(std::int64_t id)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    auto query = container.read(databaseProvider)->scriptsDao().query();
    co_return co_await storedRecord(container, scriptsProvider, std::move(query), id);
}

QCoro::Task<void> ScriptsAction::updateScript(Script script)
{
    auto self = keepAlive(this);
    const std::string key = ScriptExt::updatingKey(script);
    auto keys = ref().notifier(updatingKeysProvider);
    const std::int64_t token = keys->start(key, UpdatingScope::local);
    std::exception_ptr failure;
    try {
        co_await _refresh(std::move(script));
    } catch (...) {
        // Held back instead of rethrown here, so that the key is released on both paths before the
        // caller sees the failure.
        failure = std::current_exception();
    }
    keys->stop(key, token);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ScriptsAction::_refresh(Script script)
{
    // Empty for a script that was not stored yet. The check after the download is then skipped, so
    // such a script is still saved.
    const std::optional<Script> before = co_await _stored(script.id);
    auto fetch = ScriptExt::download(script);
    std::string text = co_await std::move(fetch);
    std::optional<Script> now;
    if (before) {
        now = co_await _stored(script.id);
        // Deleted, or given another url, while the text was downloading: the
        // download no longer belongs to this script and nothing is written.
        if (!now || now->url != before->url)
            co_return;
    }
    auto saving = ScriptExt::save(script, std::move(text));
    const Script saved = co_await std::move(saving);
    Script result = saved;
    // The second reading wins over the caller's copy: only the update time comes from the save.
    if (now) {
        result = *now;
        result.lastUpdateTime = saved.lastUpdateTime;
    }
    if (mounted())
        putScript(result);
}

void ScriptsAction::putScript(const Script &script)
{
    ref().notifier(scriptsProvider)->put(script);
    _applyIfInUse(script.id);
}

void ScriptsAction::_applyIfInUse(std::int64_t id)
{
    const std::optional<Profile> profile = ref().read(currentProfileProvider);
    // A scriptId left on a profile with another extendType does not count. The application is not
    // forced, so an unchanged build is not handed to the core again.
    if (profile && profile->extendType == ExtendType::script && profile->scriptId == id)
        ref().notifier(setupActionProvider)->applyProfileDebounce(false);
}

// ---------------------------------------------------------------- icon sets

QCoro::Task<std::optional<IconSet>> IconSetsAction::_stored(std::int64_t id)
{
    auto self = keepAlive(this);
    state::ProviderContainer &container = ref().container();
    auto query = container.read(databaseProvider)->iconSetsDao().query();
    co_return co_await storedRecord(container, iconSetsProvider, std::move(query), id);
}

QCoro::Task<IconSet> IconSetsAction::sync(IconSet given)
{
    auto self = keepAlive(this);
    const std::optional<IconSet> before = co_await _stored(given.id);
    auto fetch = IconSetExt::download(QString::fromStdString(given.url), currentAppLocalizations());
    const ParsedIconSet parsed = co_await std::move(fetch);
    IconSet result = given;
    if (before) {
        const std::optional<IconSet> now = co_await _stored(given.id);
        if (!now)
            co_return given;
        // The record as it is now goes back to the caller, without the icons just fetched from the
        // old url.
        if (now->url != before->url)
            co_return *now;
        result = *now;
        // A name the caller changed wins, otherwise the stored one stays. Stored "A" and given "B"
        // ends as "B"; given "A" while the stored name became "C" ends as "C".
        if (given.name != before->name)
            result.name = given.name;
        // The icons were fetched from given.url, which may differ from the stored url, so the two
        // are stored together.
        result.url = given.url;
    }
    result.icons = parsed.icons;
    result.lastUpdateTime = DateTime::now();
    if (mounted())
        _put(result);
    co_return result;
}

void IconSetsAction::_put(const IconSet &iconSet)
{
    ref().notifier(iconSetsProvider)->put(iconSet);
}
