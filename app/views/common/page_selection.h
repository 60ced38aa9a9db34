#pragma once
// A page's multi-selection: the selected identifiers live in the state under
// a key made once per page (so two pages never share one) and are kept for
// as long as the page lives.

#include "common/identifiers.h"
#include "models/ordered_collections.h"
#include "providers/app_state.h"
#include "providers/state/container.h"

#include <functional>
#include <string>

class PageSelection {
public:
    PageSelection(state::ProviderContainer &container, std::function<void()> onChange)
        : _container(container), _key(uniqueId())
    {
        _subscription = _container.listen(itemsProvider(_key),
                                          [onChange = std::move(onChange)](const OrderedSet<std::string> *,
                                                                           const OrderedSet<std::string> &) {
                                              if (onChange)
                                                  onChange();
                                          });
    }

    const std::string &key() const { return _key; }
    OrderedSet<std::string> ids() const { return _container.read(itemsProvider(_key)); }
    bool contains(const std::string &id) const { return ids().contains(id); }
    bool empty() const { return ids().empty(); }
    void set(OrderedSet<std::string> next)
    {
        if (auto notifier = _container.notifier(itemsProvider(_key)))
            notifier->setState(std::move(next));
    }
    void toggle(const std::string &id)
    {
        OrderedSet<std::string> next = ids();
        if (!next.remove(id))
            next.add(id);
        set(std::move(next));
    }
    // Empty when it already holds all of `all`, else exactly `all`.
    void selectAll(const OrderedSet<std::string> &all)
    {
        const OrderedSet<std::string> current = ids();
        bool holdsAll = true;
        for (const std::string &id : all)
            holdsAll = holdsAll && current.contains(id);
        set(holdsAll ? OrderedSet<std::string>{} : all);
    }

private:
    state::ProviderContainer &_container;
    std::string _key;
    state::ProviderSubscription<OrderedSet<std::string>> _subscription;
};
