// CIDR subtraction of the whole IPv4 and IPv6 spaces minus 500 random ranges
// (half of each family), beside a naive subtraction of the same input that
// cuts every kept range by every exclusion in turn; then both in paired
// rounds for the ratio.
#include "common/cidr.h"

#include "paired.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Input {
    std::vector<std::string> routes{"0.0.0.0/0", "::/0"};
    std::vector<std::string> excluded;
};

// Built on the first call and shared by the benchmarks after that, so both subtractions get the
// same ranges. The generator's seed is fixed, which keeps the input the same from run to run of
// one build.
const Input &input()
{
    static const Input data = [] {
        Input in;
        std::mt19937_64 random(42);
        for (int k = 0; k < 250; ++k) {
            const auto v4 = static_cast<std::uint32_t>(random());
            in.excluded.push_back(Cidr::format(32, Cidr::UInt128(v4)) + "/" +
                                  std::to_string(std::uniform_int_distribution<int>(8, 32)(random)));
            const Cidr::UInt128 v6(random(), random());
            in.excluded.push_back(Cidr::format(128, v6) + "/" +
                                  std::to_string(std::uniform_int_distribution<int>(16, 128)(random)));
        }
        return in;
    }();
    return data;
}

// Reference: every exclusion cuts every range kept so far, then the blocks.
std::vector<std::string> naiveSubtract(const std::vector<std::string> &routes, const std::vector<std::string> &excluded)
{
    using namespace Cidr;
    auto includes = parseAll(routes);
    const auto excludes = parseAll(excluded);
    std::vector<std::string> result;
    // The family order is fixed, IPv4 before IPv6, because referenceAgrees() compares the two
    // results element by element.
    for (const int width : {32, 128}) {
        // For a family without routes, operator[] yields an empty list, and the cuts below then
        // have nothing to work on.
        std::vector<AddressRange> kept = includes[width];
        const auto found = excludes.find(width);
        if (found != excludes.end()) {
            for (const auto &cut : found->second) {
                std::vector<AddressRange> next;
                for (const auto &range : kept) {
                    // Both ends of a range are inclusive, so ranges that share a single address
                    // already overlap.
                    if (cut.end < range.start || cut.start > range.end) {
                        next.push_back(range);
                        continue;
                    }
                    // Up to two pieces survive a cut: 0-255 cut by 64-127 leaves 0-63 and 128-255,
                    // and a cut covering the whole range leaves none. The strict comparisons also
                    // keep the arithmetic in bounds: start - 1 is never taken at address zero, nor
                    // end + 1 at the last address.
                    if (cut.start > range.start)
                        next.push_back({range.start, cut.start - 1});
                    if (cut.end < range.end)
                        next.push_back({cut.end + 1, range.end});
                }
                // The next exclusion cuts what this one left, so a duplicate exclusion finds no
                // overlap and changes nothing.
                kept = std::move(next);
            }
        }
        for (const auto &range : merge(kept)) {
            auto blocks = toCidrs(width, range);
            result.insert(result.end(), blocks.begin(), blocks.end());
        }
    }
    return result;
}

void BM_SubtractCidrs(benchmark::State &state)
{
    const Input &in = input();
    std::size_t blocks = 0;
    for (auto _ : state) {
        auto result = subtractCidrs(in.routes, in.excluded);
        blocks = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["blocks"] = static_cast<double>(blocks);
}
BENCHMARK(BM_SubtractCidrs)->Unit(benchmark::kMicrosecond);

bool referenceAgrees()
{
    const Input &in = input();
    // Equal means the same blocks, written the same way and in the same order.
    return naiveSubtract(in.routes, in.excluded) == subtractCidrs(in.routes, in.excluded);
}

void BM_SubtractCidrsNaiveReference(benchmark::State &state)
{
    const Input &in = input();
    // Checked before the timing loop, so the extra run of both subtractions is not measured.
    if (!referenceAgrees()) {
        state.SkipWithError("reference disagrees");
        return;
    }
    for (auto _ : state) {
        auto result = naiveSubtract(in.routes, in.excluded);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_SubtractCidrsNaiveReference)->Unit(benchmark::kMicrosecond);

void BM_SubtractCidrsPaired(benchmark::State &state)
{
    const Input &in = input();
    if (!referenceAgrees()) {
        state.SkipWithError("reference disagrees");
        return;
    }
    paired::run(state, "BM_SubtractCidrs", "BM_SubtractCidrsNaiveReference",
                {.work = [&] { benchmark::DoNotOptimize(subtractCidrs(in.routes, in.excluded)); }},
                {.work = [&] { benchmark::DoNotOptimize(naiveSubtract(in.routes, in.excluded)); }});
}
// One iteration, since paired::run does the repeating itself and the function has no state loop of
// its own.
BENCHMARK(BM_SubtractCidrsPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return paired::main(argc, argv); }
