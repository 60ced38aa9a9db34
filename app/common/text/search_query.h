#pragma once
// List search: the user's text is cut into words, and an item matches when
// every word occurs somewhere in the item's texts, ignoring case. Plain
// substring search: no wildcard, quoting or accent folding.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <type_traits>
#include <unordered_map>
#include <utility>

// An item's texts; absent ones are skipped.
using SearchTexts = QList<std::optional<QString>>;

class SearchQuery {
public:
    explicit SearchQuery(const QString &query = {});

    // The query in lower case, split at runs of whitespace, empty pieces dropped.
    const QStringList &terms() const { return _terms; }
    bool isNotEmpty() const { return !_terms.isEmpty(); }

    // The present texts joined with a line feed, in lower case; a term never
    // matches across two texts because terms hold no whitespace.
    static QString textOf(const SearchTexts &texts);
    // Every term is a substring of the search text.
    bool matchesText(const QString &searchText) const;
    // True without terms, else `matchesText` of the texts' search text.
    bool matches(const SearchTexts &texts) const;

private:
    QStringList _terms;
};

// Search texts of shared items, each kept only while its item lives. Keep one
// cache per list and make a new one when the items' texts change. An entry is
// found by the item's address and counts only for the very object it was
// made for (same owner, still alive), so a new object at a reused address
// gets its text afresh.
class SearchTextCache {
public:
    // The item's search text, computed from `texts()` on the first call. The
    // reference holds until the next call.
    template <typename T, typename Texts>
    const QString &textFor(const std::shared_ptr<T> &item, Texts &&texts)
    {
        const auto found = _texts.find(static_cast<const void *>(item.get()));
        if (found != _texts.end() && !found->second.owner.expired() && !found->second.owner.owner_before(item) &&
            !item.owner_before(found->second.owner))
            return found->second.text;
        return store(std::static_pointer_cast<const void>(item), SearchQuery::textOf(SearchTexts(texts())));
    }

    std::size_t size() const { return _texts.size(); }

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        QString text;
    };
    const QString &store(const std::shared_ptr<const void> &item, QString text);

    std::unordered_map<const void *, Entry> _texts;
    std::size_t _sweepAt = 64;
};

namespace SearchIterableExt {

namespace detail {
template <typename T>
struct IsSharedPtr : std::false_type {};
template <typename T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
} // namespace detail

// The items that match the query, lazily, in their order; every item passes
// when the query has no terms. `textsOf(item)` gives an item's texts. With a
// cache, items held by std::shared_ptr have their search text computed once
// per item object (the cache must outlive the iteration).
template <std::ranges::viewable_range Items, typename TextsOf>
auto whereMatches(Items &&items, SearchQuery query, TextsOf textsOf, SearchTextCache *texts = nullptr)
{
    return std::views::filter(std::forward<Items>(items),
                              [query = std::move(query), textsOf = std::move(textsOf), texts](const auto &item) {
                                  if (!query.isNotEmpty())
                                      return true;
                                  using Item = std::remove_cvref_t<decltype(item)>;
                                  if constexpr (detail::IsSharedPtr<Item>::value) {
                                      if (texts && item) {
                                          return query.matchesText(
                                              texts->textFor(item, [&] { return SearchTexts(textsOf(item)); }));
                                      }
                                  }
                                  return query.matches(textsOf(item));
                              });
}

} // namespace SearchIterableExt
