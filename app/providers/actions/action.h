#pragma once
// The base of the action objects: a notifier without state of its own, held
// by a provider named after it and kept for the whole run, so that each
// container has one instance whose fields (queues, timers, counters) last as
// long as the app runs. Actions reach the state and each other through ref().

#include "providers/state/providers.h"

#include <variant>

class ActionNotifier : public state::Notifier<std::monostate> {
public:
    std::monostate build() override { return {}; }
};

// The provider of an action object.
template <class A>
using ActionProvider = state::NotifierProvider<A>;
