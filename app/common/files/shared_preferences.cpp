/*
 * Answers preference reads from a JSON object in memory and passes each change on to the installed
 * store. Two process-wide statics carry the state: the installed store, and the single instance
 * with its load in progress. The first getInstance() loads and strips the prefix, requests made
 * meanwhile wait on the same Completion, and later ones get the instance at once. A store must be
 * installed before that first load, and an instance keeps the store it was loaded from.
 */
#include "common/files/shared_preferences.h"

#include "common/scheduling/completion.h"

#include <stdexcept>

namespace {

// Built on first use, so it does not depend on the initialisation order of other statics; null
// until setStore is called.
std::shared_ptr<PreferencesStore> &installedStore()
{
    static std::shared_ptr<PreferencesStore> store;
    return store;
}

struct InstanceState {
    std::shared_ptr<SharedPreferences> instance;
    // The load in progress, shared by the requests made while it runs.
    std::shared_ptr<Completion> loading;
    // Kept for the requests waiting on a failed load. It does not block a new attempt, as
    // getInstance looks only at `instance` and `loading` to decide.
    std::exception_ptr loadError;
};

InstanceState &instanceState()
{
    static InstanceState state;
    return state;
}

// "theme" becomes "velnor_.theme"; getInstance does the reverse when loading.
std::string prefixed(std::string_view key)
{
    std::string full(SharedPreferences::keyPrefix);
    full += key;
    return full;
}

} // namespace

void SharedPreferences::setStore(std::shared_ptr<PreferencesStore> store)
{
    installedStore() = std::move(store);
}

std::shared_ptr<PreferencesStore> SharedPreferences::store()
{
    return installedStore();
}

void SharedPreferences::resetInstanceForTesting()
{
    // A load still running is not stopped, but it no longer finds its Completion here and leaves
    // the new state untouched.
    instanceState() = InstanceState();
}

QCoro::Task<std::shared_ptr<SharedPreferences>> SharedPreferences::getInstance()
{
    InstanceState &state = instanceState();
    if (state.instance)
        co_return state.instance;
    if (state.loading) {
        // An own reference, because the loading request resets state.loading before it completes
        // the object waited on here.
        const auto loading = state.loading;
        co_await loading->wait();
        if (instanceState().instance)
            co_return instanceState().instance;
        std::rethrow_exception(instanceState().loadError);
    }
    const auto loading = std::make_shared<Completion>();
    // Set before the first suspension, so a request arriving during the load joins it instead of
    // starting another.
    state.loading = loading;
    std::shared_ptr<SharedPreferences> created;
    std::exception_ptr error;
    // The missing store is thrown inside the try block too, so that every failure reaches the code
    // below that clears `loading` and wakes the waiters.
    try {
        const auto store = installedStore();
        if (!store)
            throw std::logic_error("no preferences store installed");
        PreferencesFilter filter{std::string(keyPrefix), std::nullopt};
        auto loading = store->getAllWithParameters(std::move(filter));
        const Json entries = co_await std::move(loading);
        Json values = Json::object();
        for (const auto &[key, value] : entries.items()) {
            // "velnor_.theme" is kept as "theme"; a key without the prefix is skipped.
            if (key.starts_with(keyPrefix))
                appendMember(values, key.substr(keyPrefix.size()), value);
        }
        // The constructor is private, which rules out std::make_shared.
        created.reset(new SharedPreferences(store, std::move(values)));
    } catch (...) {
        error = std::current_exception();
    }
    InstanceState &after = instanceState();
    if (after.loading == loading) {
        // After a failure `created` is null, so the next request loads again.
        after.instance = created;
        after.loadError = error;
        after.loading.reset();
    }
    // Comes after the state is filled in, since the waiters read it when they resume.
    loading->complete();
    if (error)
        std::rethrow_exception(error);
    co_return created;
}

SharedPreferences::SharedPreferences(std::shared_ptr<PreferencesStore> store, Json values)
    : _store(std::move(store)), _values(std::move(values))
{
}

const Json *SharedPreferences::find(std::string_view key) const
{
    return findMember(_values, key);
}

// True for a key stored with a JSON null, although getString and getInt give nothing for it.
bool SharedPreferences::containsKey(std::string_view key) const
{
    return find(key) != nullptr;
}

std::vector<std::string> SharedPreferences::getKeys() const
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : _values.items())
        keys.push_back(key);
    return keys;
}

std::optional<std::string> SharedPreferences::getString(std::string_view key) const
{
    const Json *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw std::runtime_error("The value of " + std::string(key) + " is a " + std::string(jsonKindName(*value))
                                 + ", not a text");
    return value->get<std::string>();
}

std::optional<std::int64_t> SharedPreferences::getInt(std::string_view key) const
{
    const Json *value = find(key);
    if (!value || value->is_null())
        return std::nullopt;
    // Goes by the JSON kind and not the value: 2.0 is a floating-point number and throws.
    if (!value->is_number_integer())
        throw std::runtime_error("The value of " + std::string(key) + " is a " + std::string(jsonKindName(*value))
                                 + ", not an integer");
    return value->get<std::int64_t>();
}

// Not a coroutine itself, so the memory copy changes during the call and reads see the new value
// before the returned task is awaited.
QCoro::Task<bool> SharedPreferences::set(std::string key, Json value, std::string valueType)
{
    _values[key] = value;
    return _store->setValue(std::move(valueType), prefixed(key), std::move(value));
}

QCoro::Task<bool> SharedPreferences::setString(std::string key, std::string value)
{
    return set(std::move(key), Json(std::move(value)), "String");
}

QCoro::Task<bool> SharedPreferences::setInt(std::string key, std::int64_t value)
{
    return set(std::move(key), Json(value), "Int");
}

QCoro::Task<bool> SharedPreferences::remove(std::string key)
{
    // Erasing an absent key does nothing here, and the store is asked to remove it all the same.
    _values.erase(key);
    return _store->remove(prefixed(key));
}

QCoro::Task<bool> SharedPreferences::clear()
{
    _values = Json::object();
    return _store->clearWithParameters(PreferencesFilter{std::string(keyPrefix), std::nullopt});
}
