// The added rules page's search typed letter by letter over 20,000 global
// rules: for each prefix of "host1999.example" the visible list is computed
// anew through the page's search-text cache (one cache per typed query, so
// the texts are made once, at the first letter, as on the page). The
// reference is a plain substring scan of the same rules' search texts,
// joined and lower-cased beforehand, for the same prefixes; then both in
// paired rounds for the ratio.
#include "views/rules/added_rules_model.h"

#include "paired.h"
#include "rule_data.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int ruleCount = 20000;
const QString typed = QStringLiteral("host1999.example");

std::vector<AddedRulesModel::SharedRule> sharedRules()
{
    std::vector<AddedRulesModel::SharedRule> out;
    for (Rule &rule : makeRules(ruleCount))
        out.push_back(std::make_shared<const Rule>(std::move(rule)));
    return out;
}

std::vector<QString> joinedTexts(const std::vector<AddedRulesModel::SharedRule> &rules)
{
    std::vector<QString> texts;
    texts.reserve(rules.size());
    for (const auto &rule : rules) {
        const auto fields = RuleExt::searchFields(*rule);
        texts.push_back(
            SearchQuery::textOf({QString::fromStdString(fields[0]), QString::fromStdString(fields[1])}));
    }
    return texts;
}

// Returns how many rules the last letter left.
std::size_t typeThroughCache(const std::vector<AddedRulesModel::SharedRule> &rules)
{
    SearchTextCache cache;
    std::size_t shown = 0;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        const auto visible = AddedRulesModel::visibleOf(rules, SearchQuery(typed.left(length)), cache);
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    return shown;
}

std::size_t typeThroughScan(const std::vector<AddedRulesModel::SharedRule> &rules, const std::vector<QString> &texts)
{
    std::size_t shown = 0;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        const QString term = typed.left(length).toLower();
        std::vector<AddedRulesModel::SharedRule> visible;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (texts[i].contains(term))
                visible.push_back(rules[i]);
        shown = visible.size();
        benchmark::DoNotOptimize(visible.data());
    }
    return shown;
}

void BM_TypedSearchThroughCache(benchmark::State &state)
{
    const auto rules = sharedRules();
    std::size_t shown = 0;
    for (auto _ : state)
        shown = typeThroughCache(rules);
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_TypedSearchThroughCache)->Unit(benchmark::kMillisecond);

void BM_PreJoinedScanReference(benchmark::State &state)
{
    const auto rules = sharedRules();
    const auto texts = joinedTexts(rules);
    std::size_t shown = 0;
    for (auto _ : state)
        shown = typeThroughScan(rules, texts);
    state.counters["shown"] = double(shown);
}
BENCHMARK(BM_PreJoinedScanReference)->Unit(benchmark::kMillisecond);

void BM_TypedSearchPaired(benchmark::State &state)
{
    const auto rules = sharedRules();
    const auto texts = joinedTexts(rules);
    paired::run(state, "BM_TypedSearchThroughCache", "BM_PreJoinedScanReference",
                {.work = [&] { typeThroughCache(rules); }}, {.work = [&] { typeThroughScan(rules, texts); }});
}
BENCHMARK(BM_TypedSearchPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
