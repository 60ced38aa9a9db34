// 3,000 order keys inserted at random positions, each made between its
// neighbours, beside the same 3,000 insertions of ready-made texts into a
// sorted vector (the container work without key generation); then both in
// paired rounds for the ratio.
#include "common/text/indexing.h"

#include "paired.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int insertions = 3000;

// The fixed seed gives every call the same list, so the separate benchmarks and the paired one all
// insert at identical places.
std::vector<std::size_t> positions()
{
    std::mt19937 random(3);
    std::vector<std::size_t> result;
    // A vector of `size` elements has size + 1 places to insert, so the range includes `size`
    // itself: the first draw can only be 0, the third is 0, 1 or 2.
    for (std::size_t size = 0; size < insertions; ++size)
        result.push_back(std::uniform_int_distribution<std::size_t>(0, size)(random));
    return result;
}

// Returns the longest key.
std::size_t orderKeyInsertions(const std::vector<std::size_t> &at)
{
    std::vector<std::string> keys;
    keys.reserve(insertions);
    for (const std::size_t position : at) {
        // An empty optional stands for an open end. With two keys and position 2, `before` is
        // keys[1] and `after` is empty; the very first insertion has neither.
        const std::optional<std::string> before = position > 0 ? std::optional(keys[position - 1]) : std::nullopt;
        const std::optional<std::string> after = position < keys.size() ? std::optional(keys[position]) : std::nullopt;
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(position), indexing.generateKeyBetween(before, after));
    }
    std::size_t longest = 0;
    for (const auto &key : keys)
        longest = std::max(longest, key.size());
    benchmark::DoNotOptimize(keys);
    return longest;
}

void plainInsertions(const std::vector<std::size_t> &at)
{
    std::vector<std::string> keys;
    keys.reserve(insertions);
    int counter = 0;
    for (const std::size_t position : at) {
        // These copies serve no purpose in the insertion; they charge this side for the same
        // neighbour lookups as the key version, and DoNotOptimize keeps them from being dropped.
        const std::optional<std::string> before = position > 0 ? std::optional(keys[position - 1]) : std::nullopt;
        const std::optional<std::string> after = position < keys.size() ? std::optional(keys[position]) : std::nullopt;
        benchmark::DoNotOptimize(before);
        benchmark::DoNotOptimize(after);
        // The text is just the insertion's number and need not sort between its neighbours; the
        // position alone decides how many elements shift.
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(position), std::to_string(counter++));
    }
    benchmark::DoNotOptimize(keys);
}

void BM_OrderKeyInsertions(benchmark::State &state)
{
    // Drawn before the loop, so the random numbers stay out of the timing.
    const auto at = positions();
    std::size_t longest = 0;
    for (auto _ : state)
        longest = orderKeyInsertions(at);
    state.counters["longest_key"] = static_cast<double>(longest);
}
BENCHMARK(BM_OrderKeyInsertions)->Unit(benchmark::kMicrosecond);

void BM_PlainInsertionsReference(benchmark::State &state)
{
    const auto at = positions();
    for (auto _ : state)
        plainInsertions(at);
}
BENCHMARK(BM_PlainInsertionsReference)->Unit(benchmark::kMicrosecond);

void BM_InsertionsPaired(benchmark::State &state)
{
    const auto at = positions();
    // Both sides read the same positions, so the ratio compares equal shifting work.
    paired::run(state, "BM_OrderKeyInsertions", "BM_PlainInsertionsReference",
                {.work = [&] { orderKeyInsertions(at); }}, {.work = [&] { plainInsertions(at); }});
}
BENCHMARK(BM_InsertionsPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
