#pragma once
// The selection sheet's state without its window: the user picks items one
// after another, each pick reported at once and taking the item out of the
// list (it leaves with an animation, then is gone), until the sheet is closed
// or nothing is left. Items are grouped in sections with optional headers;
// a search (offered from 10 items on) filters by title and subtitle, every
// word in either text, ignoring case. Sections without items are never shown.
//
//   SelectionSheetState<Key> sheet(sections, textOf, onSelected, close);
//   sheet.search("dns server");
//   for (const auto &section : sheet.shownSections()) ...
//   sheet.select(key);      // reported; closes when it was the last one
//   sheet.left(key);        // its leave animation ended

#include "common/text/search_query.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

template <typename T>
struct SelectionSection {
    std::optional<QString> title; // none: no header
    QList<T> items;
    std::function<std::optional<QString>(const T &item)> subtitleOf;
};

template <typename T>
class SelectionSheetState {
public:
    static constexpr int searchFrom = 10;

    SelectionSheetState(QList<SelectionSection<T>> sections, std::function<QString(const T &)> textOf,
                        std::function<void(const T &)> onSelected, std::function<void()> close)
        : _sections(std::move(sections)), _textOf(std::move(textOf)), _onSelected(std::move(onSelected)),
          _close(std::move(close))
    {
    }

    bool closed() const { return _closed; }
    const SearchQuery &query() const { return _query; }
    void search(const QString &text) { _query = SearchQuery(text); }

    // The bar offers a search while a query is typed or when the sections as
    // given (picked items included) hold 10 or more items.
    bool showsSearch() const { return _query.isNotEmpty() || countOf(_sections) >= searchFrom; }
    // The no-results state: a query that matches nothing.
    bool showsNoResults() const { return _query.isNotEmpty() && countOf(shownSections()) == 0; }

    QList<SelectionSection<T>> shownSections() const
    {
        QList<SelectionSection<T>> shown;
        for (const SelectionSection<T> &section : _sections) {
            SelectionSection<T> kept{section.title, {}, section.subtitleOf};
            for (const T &item : section.items) {
                if (_left.contains(item))
                    continue;
                if (_query.isNotEmpty() && !_query.matches(SearchTexts{_textOf(item), subtitle(section, item)}))
                    continue;
                kept.items.append(item);
            }
            if (!kept.items.isEmpty())
                shown.append(std::move(kept));
        }
        return shown;
    }
    static int countOf(const QList<SelectionSection<T>> &sections)
    {
        int count = 0;
        for (const auto &section : sections)
            count += int(section.items.size());
        return count;
    }

    bool isLeaving(const T &item) const { return _leaving.contains(item); }
    // A section whose shown items are all leaving loses its header with the
    // last of them to have started leaving: that item, else none (the header stays).
    std::optional<T> headerLeavesWith(const SelectionSection<T> &shown) const
    {
        std::optional<T> last;
        qsizetype lastAt = -1;
        for (const T &item : shown.items) {
            const qsizetype at = _leaving.indexOf(item);
            if (at < 0)
                return std::nullopt;
            if (at > lastAt) {
                lastAt = at;
                last = item;
            }
        }
        return last;
    }

    // A pick: reported at once; when nothing else is left to pick (hidden by
    // the search or not), the sheet closes; otherwise the item starts leaving.
    void select(const T &item)
    {
        if (_closed)
            return;
        _onSelected(item);
        bool nothingLeft = true;
        for (const SelectionSection<T> &section : _sections) {
            for (const T &each : section.items)
                nothingLeft = nothingLeft && (each == item || _left.contains(each) || _leaving.contains(each));
        }
        if (nothingLeft) {
            _closed = true;
            if (_close)
                _close();
            return;
        }
        if (!_leaving.contains(item))
            _leaving.append(item);
    }
    // The item's leave animation ended: it is no longer shown or searched.
    // Late calls after the sheet closed do nothing.
    void left(const T &item)
    {
        if (_closed || _left.contains(item))
            return;
        _left.append(item);
    }

private:
    static std::optional<QString> subtitle(const SelectionSection<T> &section, const T &item)
    {
        return section.subtitleOf ? section.subtitleOf(item) : std::nullopt;
    }

    QList<SelectionSection<T>> _sections;
    std::function<QString(const T &)> _textOf;
    std::function<void(const T &)> _onSelected;
    std::function<void()> _close;
    QList<T> _leaving; // in the order they started leaving
    QList<T> _left;
    SearchQuery _query;
    bool _closed = false;
};
