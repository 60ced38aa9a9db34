#pragma once
// Sets and maps that keep insertion order (iteration, text form and JSON
// follow it) and look members up through a hash index. Records use them for
// their set and map fields; equality of records compares them without regard
// to order (models/record.h).

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

template <class K>
struct OrderedKeyHash {
    std::size_t operator()(const K &key) const
    {
        if constexpr (std::is_enum_v<K>)
            return std::hash<std::underlying_type_t<K>>{}(static_cast<std::underlying_type_t<K>>(key));
        else
            return std::hash<K>{}(key);
    }
};

// Map whose entries keep the order in which their keys were first set.
template <class K, class V>
class OrderedMap {
public:
    using key_type = K;
    using mapped_type = V;
    using value_type = std::pair<K, V>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> entries)
    {
        for (const auto &entry : entries)
            set(entry.first, entry.second);
    }

    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }
    std::size_t size() const { return _entries.size(); }
    bool empty() const { return _entries.empty(); }
    const std::vector<value_type> &entries() const { return _entries; }

    const V *find(const K &key) const
    {
        auto found = _index.find(key);
        return found == _index.end() ? nullptr : &_entries[found->second].second;
    }
    bool contains(const K &key) const { return _index.count(key) != 0; }
    const V &at(const K &key) const
    {
        if (const V *value = find(key))
            return *value;
        throw std::out_of_range("OrderedMap::at: no such key");
    }

    // Sets the value of `key`: a new key goes last, an existing key keeps its
    // place and takes the new value.
    void set(K key, V value)
    {
        if (auto found = _index.find(key); found != _index.end()) {
            _entries[found->second].second = std::move(value);
            return;
        }
        _index.emplace(key, _entries.size());
        _entries.emplace_back(std::move(key), std::move(value));
    }

    bool remove(const K &key)
    {
        auto found = _index.find(key);
        if (found == _index.end())
            return false;
        const std::size_t at = found->second;
        _index.erase(found);
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < _entries.size(); ++i)
            _index[_entries[i].first] = i;
        return true;
    }

    void reserve(std::size_t count)
    {
        _entries.reserve(count);
        _index.reserve(count);
    }

private:
    std::vector<value_type> _entries;
    std::unordered_map<K, std::size_t, OrderedKeyHash<K>> _index;
};

// Set whose members keep the order in which they were first added.
template <class T>
class OrderedSet {
public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;

    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> members)
    {
        for (const auto &member : members)
            add(member);
    }
    template <class Iterator>
    OrderedSet(Iterator first, Iterator last)
    {
        for (; first != last; ++first)
            add(*first);
    }

    const_iterator begin() const { return _members.begin(); }
    const_iterator end() const { return _members.end(); }
    std::size_t size() const { return _members.size(); }
    bool empty() const { return _members.empty(); }
    const std::vector<T> &members() const { return _members; }
    bool contains(const T &member) const { return _index.count(member) != 0; }

    // Adds `member` at the end; false (and no change) when it is there already.
    bool add(T member)
    {
        if (_index.count(member))
            return false;
        _index.emplace(member, _members.size());
        _members.push_back(std::move(member));
        return true;
    }

    bool remove(const T &member)
    {
        auto found = _index.find(member);
        if (found == _index.end())
            return false;
        const std::size_t at = found->second;
        _index.erase(found);
        _members.erase(_members.begin() + static_cast<std::ptrdiff_t>(at));
        for (std::size_t i = at; i < _members.size(); ++i)
            _index[_members[i]] = i;
        return true;
    }

private:
    std::vector<T> _members;
    std::unordered_map<T, std::size_t, OrderedKeyHash<T>> _index;
};
