/*
 * Keeps a set of keys as state, backed by one map of outstanding tokens and one of scopes. A start
 * fills both maps and adds the key if absent. Stopping the last token, stopKeys and any core
 * status other than connected all lead to _discard, which clears the maps before the set.
 */
#include "providers/updating_keys.h"

#include "providers/app_state.h"

OrderedSet<std::string> UpdatingKeys::build()
{
    ref().listen(coreStatusProvider, [this](const CoreStatus *, const CoreStatus &status) {
        if (status != CoreStatus::connected)
            _discardScope();
    });
    return {};
}

std::int64_t UpdatingKeys::start(const std::string &key, UpdatingScope scope)
{
    // The counter only grows, so a late stop cannot end a newer update: after token 1, stopKeys
    // and a new start with token 2, stop with 1 erases nothing.
    const std::int64_t token = ++_lastToken;
    _tokens[key].insert(token);
    _scopes[key] = scope;
    if (!state().contains(key)) {
        OrderedSet<std::string> next = state();
        next.add(key);
        setState(std::move(next));
    }
    return token;
}

void UpdatingKeys::stop(const std::string &key, std::int64_t token)
{
    const auto found = _tokens.find(key);
    if (found == _tokens.end())
        return;
    found->second.erase(token);
    if (found->second.empty())
        _discard({key});
}

void UpdatingKeys::stopKeys(const std::vector<std::string> &keys) { _discard(keys); }

UpdatingScope UpdatingKeys::scopeOf(const std::string &key) const
{
    const auto found = _scopes.find(key);
    return found == _scopes.end() ? UpdatingScope::local : found->second;
}

void UpdatingKeys::_discard(const std::vector<std::string> &keys)
{
    if (keys.empty())
        return;
    for (const auto &key : keys) {
        _tokens.erase(key);
        _scopes.erase(key);
    }
    OrderedSet<std::string> next;
    for (const auto &key : state())
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            next.add(key);
    // Equal sizes mean none of the given keys was in the set, so no new state is set.
    if (next.size() < state().size())
        setState(std::move(next));
}

void UpdatingKeys::_discardScope()
{
    // Collected first, since _discard replaces the state walked here.
    std::vector<std::string> keys;
    for (const auto &key : state())
        if (scopeOf(key) == UpdatingScope::core)
            keys.push_back(key);
    _discard(keys);
}

const state::NotifierProvider<UpdatingKeys> updatingKeysProvider("updatingKeysProvider", state::Lifetime::keepAlive);
