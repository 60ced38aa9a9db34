#pragma once
// Which profiles, scripts, icon sets, rule providers and geo databases are
// being updated now: one set of text keys. Each start hands out a token and a
// key stays until every token of it was handed back, so overlapping updates
// of one item end with the last one. Keys of updates that the core runs
// (scope core) go when the core leaves the connected state, and the sweep of
// UpdatingAction drops one that nothing stopped within 150 to 180 seconds.

#include "enum/enums.h"
#include "models/ordered_collections.h"
#include "providers/state/providers.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class UpdatingKeys : public state::Notifier<OrderedSet<std::string>> {
public:
    OrderedSet<std::string> build() override;

    // Adds the key (when absent) and gives a token for stop.
    std::int64_t start(const std::string &key, UpdatingScope scope = UpdatingScope::local);
    // Hands the token back; the key goes with its last token. Keys and tokens
    // not held are ignored.
    void stop(const std::string &key, std::int64_t token);
    // Removes the keys with all their tokens.
    void stopKeys(const std::vector<std::string> &keys);
    // The scope given at the key's latest start (local when not held).
    UpdatingScope scopeOf(const std::string &key) const;

private:
    void _discard(const std::vector<std::string> &keys);
    void _discardScope();

    std::unordered_map<std::string, std::unordered_set<std::int64_t>> _tokens;
    std::unordered_map<std::string, UpdatingScope> _scopes;
    std::int64_t _lastToken = 0;
};

extern const state::NotifierProvider<UpdatingKeys> updatingKeysProvider;
