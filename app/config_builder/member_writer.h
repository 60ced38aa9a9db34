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

class MemberWriter {
public:
    // `object` must be an object; room for `additions` new members is made up
    // front, since the index refers to the members' keys in place.
    MemberWriter(Json &object, std::size_t additions)
        : _entries(static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>()))
    {
        _entries.reserve(_entries.size() + additions);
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
            _entries.reserve(_entries.size() * 2 + 1);
            _index.clear();
            for (std::size_t i = 0; i < _entries.size(); ++i)
                _index.emplace(_entries[i].first, i);
        }
        _entries.emplace_back(std::string(key), std::move(value));
        _index.emplace(_entries.back().first, _entries.size() - 1);
    }

private:
    Json::object_t::Container &_entries;
    std::unordered_map<std::string_view, std::size_t> _index;
};
