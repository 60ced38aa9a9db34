#pragma once
// List and set operations for immutable state (they return changed copies
// unless said otherwise) and two lazy sequences.

#include <qcoro/qcorogenerator.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace ListExt {

// A copy in which the first element that passes `test` is replaced by item;
// when none passes, item is put first.
template <typename List, typename Item, typename Test>
List copyAndPut(const List &list, Item &&item, Test test)
{
    List copy = list;
    const auto found = std::find_if(copy.begin(), copy.end(), test);
    if (found != copy.end())
        *found = std::forward<Item>(item);
    else
        copy.insert(copy.begin(), std::forward<Item>(item));
    return copy;
}

// A copy with the element at oldIndex moved to newIndex (counted in the list
// after the removal). Throws std::out_of_range for an index outside the list.
template <typename List>
List copyAndReorder(const List &list, std::size_t oldIndex, std::size_t newIndex)
{
    const auto size = static_cast<std::size_t>(std::size(list));
    if (oldIndex >= size || newIndex >= size)
        throw std::out_of_range("copyAndReorder: index out of range");
    List copy = list;
    auto element = std::move(copy[static_cast<decltype(std::size(copy))>(oldIndex)]);
    copy.erase(copy.begin() + static_cast<std::ptrdiff_t>(oldIndex));
    copy.insert(copy.begin() + static_cast<std::ptrdiff_t>(newIndex), std::move(element));
    return copy;
}

// In place: removes elements from the front until at most max remain.
template <typename List>
void truncate(List &list, std::size_t max)
{
    const auto size = static_cast<std::size_t>(std::size(list));
    if (size > max)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size - max));
}

// The last element, or the default when the list is empty.
template <typename List, typename Value>
auto safeLast(const List &list, Value &&defaultValue)
{
    using Element = std::decay_t<decltype(*std::begin(list))>;
    return std::empty(list) ? Element(std::forward<Value>(defaultValue)) : Element(*std::prev(std::end(list)));
}

} // namespace ListExt

namespace SetExt {

// In place: removes value when present, else adds it.
template <typename Set, typename Value>
void addOrRemove(Set &set, const Value &value)
{
    if (const auto found = set.find(value); found != set.end())
        set.erase(found);
    else
        set.insert(value);
}

} // namespace SetExt

namespace IterableExt {

// Consecutive lists of at most size elements, lazily, in iteration order;
// nothing for an empty input. The items are taken by value.
template <typename Items>
QCoro::Generator<std::vector<typename Items::value_type>> chunks(Items items, std::size_t size)
{
    if (size == 0)
        throw std::invalid_argument("chunks: size must be positive");
    std::vector<typename Items::value_type> chunk;
    for (auto &item : items) {
        chunk.push_back(std::move(item));
        if (chunk.size() == size) {
            co_yield std::move(chunk);
            chunk = {};
        }
    }
    if (!chunk.empty())
        co_yield std::move(chunk);
}

// The elements, lazily, with separator between each two neighbours.
template <typename Items, typename Value = typename Items::value_type>
QCoro::Generator<Value> separated(Items items, Value separator)
{
    bool first = true;
    for (auto &item : items) {
        if (!first) {
            Value copy = separator;
            co_yield std::move(copy);
        }
        first = false;
        co_yield std::move(item);
    }
}

} // namespace IterableExt
