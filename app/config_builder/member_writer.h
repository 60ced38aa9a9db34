#pragma once
// Writes many members into one ordered JSON object in time linear in their
// number. (Json::operator[] looks a key up by walking the object, which is
// quadratic when thousands of hosts or providers are set one by one.) A key
// that the object holds keeps its place and takes the new value; a new key is
// appended.

#include "common/json/json.h"

#include <cstddef>
#include <string_view>
#include <unordered_map>

// Makes room for `additions` more members of `object` without copying its
// values. (The object's entries have constant keys, so a plain reserve copies
// every value when the storage grows, which for a profile's top level means
// copying all its proxies and rules.)
inline void reserveMembers(Json &object, std::size_t additions)
{
    auto &entries = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
    if (entries.capacity() >= entries.size() + additions)
        return;
    Json::object_t::Container grown;
    grown.reserve(entries.size() + additions);
    for (auto &entry : entries)
        grown.emplace_back(entry.first, std::move(entry.second));
    entries.swap(grown);
}

class MemberWriter {
public:
    // `object` must be an object; room for `additions` new members is made up
    // front, since the index refers to the members' keys in place.
    MemberWriter(Json &object, std::size_t additions)
        : _object(object), _entries(static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>()))
    {
        reserveMembers(object, additions);
        _index.reserve(_entries.size() + additions);
        for (std::size_t i = 0; i < _entries.size(); ++i)
            _index.emplace(_entries[i].first, i);
    }

    void set(std::string_view key, Json value)
    {
        if (auto found = _index.find(key); found != _index.end()) {
            _entries[found->second].second = std::move(value);
            return;
        }
        if (_entries.size() == _entries.capacity()) {
            // More additions than announced: the keys move, so index anew.
            reserveMembers(_object, _entries.size() + 1);
            _index.clear();
            for (std::size_t i = 0; i < _entries.size(); ++i)
                _index.emplace(_entries[i].first, i);
        }
        _entries.emplace_back(std::string(key), std::move(value));
        _index.emplace(_entries.back().first, _entries.size() - 1);
    }

private:
    Json &_object;
    Json::object_t::Container &_entries;
    std::unordered_map<std::string_view, std::size_t> _index;
};
