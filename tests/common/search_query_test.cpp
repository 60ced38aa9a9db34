/*
 * Checks how a query is cut into lower-case terms, how these are matched against an item's
 * optional texts, and how whole sequences are filtered, with or without a cache of those texts.
 * whereMatches calls textsOf only as iteration reaches an item, so the call counters show both the
 * laziness and the work the cache saves.
 */
#include "common/text/search_query.h"

#include <gtest/gtest.h>

#include <vector>

TEST(SearchQuery, SplitsTermsAndMatchesEveryTerm)
{
    // The ideographic space U+3000 parts terms just as blanks and tabs do.
    EXPECT_EQ(SearchQuery(QStringLiteral("  Hong\t kong\u3000HK ")).terms(), (QStringList{"hong", "kong", "hk"}));
    EXPECT_FALSE(SearchQuery(" \t ").isNotEmpty());

    const SearchQuery hongKong("Hong kong");
    struct Case {
        SearchTexts texts;
        bool matches;
    } cases[] = {
        {{"HK", "hong-kong"}, true},
        {{"Hong Ko"}, false},
        {{"KONG", std::nullopt, "hong"}, true},
        {{std::nullopt, std::nullopt}, false},
        {{}, false},
        // Terms never match across two texts.
        {{"hon", "g kong"}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hongKong.matches(c.texts), c.matches) << SearchQuery::textOf(c.texts).toStdString();

    EXPECT_EQ(SearchQuery::textOf({std::nullopt, std::nullopt}), "");
    // Without terms there is nothing to fail, so even an item without text matches.
    EXPECT_TRUE(SearchQuery("").matches({std::nullopt}));
    EXPECT_EQ(SearchQuery::textOf({"A", std::nullopt, "B"}), "a\nb");
}

TEST(SearchQuery, FiltersSequencesLazily)
{
    const std::vector<QString> names = {"Tokyo 01", "Hong Kong", "tokyo 02", "Osaka"};
    int calls = 0;
    auto textsOf = [&](const QString &name) {
        ++calls;
        return SearchTexts{name};
    };
    auto matched = SearchIterableExt::whereMatches(names, SearchQuery("TOKYO"), textsOf);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(std::vector<QString>(matched.begin(), matched.end()), (std::vector<QString>{"Tokyo 01", "tokyo 02"}));

    auto all = SearchIterableExt::whereMatches(names, SearchQuery("  "), textsOf);
    EXPECT_EQ(std::vector<QString>(all.begin(), all.end()), names);
}

TEST(SearchQuery, CachesSearchTextsPerLivingItem)
{
    struct Server {
        QString name;
    };
    auto a = std::make_shared<Server>(Server{"Tokyo"});
    auto b = std::make_shared<Server>(Server{"Tokyo"});
    const std::vector<std::shared_ptr<Server>> servers = {a, b, nullptr};
    int calls = 0;
    auto textsOf = [&](const std::shared_ptr<Server> &server) {
        ++calls;
        return server ? SearchTexts{server->name} : SearchTexts{};
    };
    SearchTextCache cache;
    for (const char *query : {"tok", "kyo", "osaka"}) {
        auto matched = SearchIterableExt::whereMatches(servers, SearchQuery(query), textsOf, &cache);
        const auto count = std::distance(matched.begin(), matched.end());
        // The null item yields no texts and so matches none of the queries.
        EXPECT_EQ(count, QString(query) == "osaka" ? 0 : 2) << query;
    }
    // Two equal items have their own entries; the null item is never cached.
    EXPECT_EQ(cache.size(), 2u);
    // Over three queries each server's text is computed once, which makes 2, and the null item's
    // every time, which makes 3.
    EXPECT_EQ(calls, 2 + 3);

    // A changed item object is a new key: its text is computed afresh.
    a = std::make_shared<Server>(Server{"Osaka"});
    // The vector servers still holds the old Tokyo object, so the new one cannot have been given
    // its address.
    const std::vector<std::shared_ptr<Server>> changed = {a, b};
    auto matched = SearchIterableExt::whereMatches(changed, SearchQuery("osaka"), textsOf, &cache);
    EXPECT_EQ(std::distance(matched.begin(), matched.end()), 1);
}
