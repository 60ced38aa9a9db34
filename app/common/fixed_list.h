#pragma once
// A bounded history of the newest 30 items (the traffic history) whose
// identity changes on every append without copying the items: objects made by
// `append` share one backing list and differ only by version, so a state
// watcher sees a new value while the items are appended in place.

#include "common/collections.h"

#include <QHashFunctions>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

template <typename T>
class FixedList {
public:
    static constexpr std::size_t maxLength = 30;

    // Keeps the newest 30 of the given items; version 0.
    explicit FixedList(std::vector<T> items = {}) : _backing(std::make_shared<Backing>())
    {
        _backing->items = std::move(items);
        _backing->trim();
    }

    // Appends to the shared backing list, keeping the newest 30.
    void add(T item)
    {
        _backing->items.push_back(std::move(item));
        _backing->trim();
        _backing->cached.reset();
    }

    // `add` on this object, then a new object over the same backing list with
    // the next version: the old object sees the new item too, but compares
    // unequal to the new one.
    FixedList append(T item)
    {
        add(std::move(item));
        return FixedList(_backing, _version + 1);
    }

    // Empties the shared backing list in place.
    void clear()
    {
        _backing->items.clear();
        _backing->cached.reset();
    }

    // A new object over a copy of the items, version 0.
    FixedList copyWith() const { return FixedList(_backing->items); }

    // The items, oldest first, as a read-only list built once per change.
    std::shared_ptr<const std::vector<T>> list() const
    {
        if (!_backing->cached)
            _backing->cached = std::make_shared<const std::vector<T>>(_backing->items);
        return _backing->cached;
    }

    const T &operator[](std::size_t index) const { return _backing->items.at(index); }

    int version() const { return _version; }

    friend bool operator==(const FixedList &a, const FixedList &b)
    {
        return a._backing == b._backing && a._version == b._version;
    }

    std::size_t hash() const
    {
        const std::size_t identity = std::hash<const void *>()(_backing.get());
        return identity ^ (std::hash<int>()(_version) + 0x9e3779b97f4a7c15ULL + (identity << 6) + (identity >> 2));
    }

private:
    struct Backing {
        std::vector<T> items;
        std::shared_ptr<const std::vector<T>> cached;

        void trim() { ListExt::truncate(items, maxLength); }
    };

    FixedList(std::shared_ptr<Backing> backing, int version) : _backing(std::move(backing)), _version(version) {}

    std::shared_ptr<Backing> _backing;
    int _version = 0;
};

template <typename T>
struct std::hash<FixedList<T>> {
    std::size_t operator()(const FixedList<T> &list) const { return list.hash(); }
};

template <typename T>
size_t qHash(const FixedList<T> &list, size_t seed = 0)
{
    return qHashMulti(seed, list.hash());
}
