/*
 * Turns a typed query into lower-case terms, tests them against lower-case item texts, and stores
 * those texts per item so that repeated searches need not rebuild them.
 */
#include "common/text/search_query.h"

#include <QRegularExpression>

SearchQuery::SearchQuery(const QString &query)
{
    // Unicode properties make a no-break space separate words too.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    _terms = query.toLower().split(whitespace, Qt::SkipEmptyParts);
}

QString SearchQuery::textOf(const SearchTexts &texts)
{
    QStringList present;
    for (const auto &text : texts) {
        if (text)
            present.append(*text);
    }
    return present.join(QLatin1Char('\n')).toLower();
}

bool SearchQuery::matchesText(const QString &searchText) const
{
    for (const QString &term : _terms) {
        if (!searchText.contains(term))
            return false;
    }
    return true;
}

bool SearchQuery::matches(const SearchTexts &texts) const
{
    return _terms.isEmpty() || matchesText(textOf(texts));
}

const QString &SearchTextCache::store(const std::shared_ptr<const void> &item, QString text)
{
    if (_texts.size() >= _sweepAt) {
        // Drop the entries of items that are gone.
        std::erase_if(_texts, [](const auto &entry) { return entry.second.owner.expired(); });
        // Doubling spreads the cost of sweeping: 100 survivors put the next sweep at 200 entries.
        _sweepAt = std::max<std::size_t>(64, _texts.size() * 2);
    }
    // An entry left by a dead object at the same address is reused and fully overwritten.
    Entry &entry = _texts[item.get()];
    entry.owner = item;
    entry.text = std::move(text);
    return entry.text;
}
