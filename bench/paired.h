#pragma once
// Ratios that hold on a busy machine. Our work and its reference are timed in
// paired rounds, ours then the reference, ours then the reference again, so
// that the two halves of a pair meet the same load of a shared machine; the
// ratio is the median of the pairs' ratios, printed with the middle half of
// them (first to third quartile). Two separate runs would instead compare
// whatever load each happened to meet.
//
// A paired benchmark is an ordinary Google Benchmark function registered with
// ->Iterations(1) that calls paired::run() with the two sides; benchmarks that
// already time both sides in one loop feed a paired::Pairs themselves and
// hand it to paired::record(). paired::main() runs the benchmarks and closes
// with one line per ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace paired {

// Wall and process CPU seconds (the CPU time of every thread of this
// process, so that work handed to a worker thread counts).
struct Sample {
    double wall = 0, cpu = 0;

    static Sample now()
    {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        const auto wall = std::chrono::steady_clock::now().time_since_epoch();
        return {std::chrono::duration<double>(wall).count(), double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9};
    }
    Sample operator-(const Sample &other) const { return {wall - other.wall, cpu - other.cpu}; }
    Sample &operator+=(const Sample &other)
    {
        wall += other.wall;
        cpu += other.cpu;
        return *this;
    }
};

// The ratios of one run of pairs, ours over the reference's.
class Pairs {
public:
    // One pair's times, both in the same unit.
    void add(double ours, double reference)
    {
        if (reference > 0)
            _ratios.push_back(ours / reference);
    }
    std::size_t size() const { return _ratios.size(); }
    bool empty() const { return _ratios.empty(); }
    // The q-quantile of the ratios (0.5: the median), interpolated between
    // neighbours.
    double quantile(double q) const
    {
        if (_ratios.empty())
            return 0;
        std::vector<double> sorted = _ratios;
        std::sort(sorted.begin(), sorted.end());
        const double at = q * double(sorted.size() - 1);
        const auto below = static_cast<std::size_t>(std::floor(at));
        const std::size_t above = std::min(below + 1, sorted.size() - 1);
        return sorted[below] + (sorted[above] - sorted[below]) * (at - double(below));
    }
    double median() const { return quantile(0.5); }

private:
    std::vector<double> _ratios;
};

// One side of a comparison: `work` is timed; `prepare` runs before every call
// and `finish` after it, `beginRound` once before each round, all untimed.
struct Side {
    std::function<void()> prepare = {};
    std::function<void()> work = {};
    std::function<void()> finish = {};
    std::function<void()> beginRound = {};
};

struct Options {
    int pairs = 31;
    // Each side repeats its work within a round until the round lasts about
    // this long: long enough to hold many of the scheduler's time slices, so
    // that one wait for a processor does not decide a pair on a busy machine.
    double minRoundSeconds = 0.1;
    // Whether the process's CPU time means something here (not where the
    // work happens in other processes).
    bool cpu = true;
};

struct Result {
    Pairs wall, cpu;
    // Median wall seconds of one call of each side.
    double ours = 0, reference = 0;
};

namespace detail {

inline Sample timeCalls(const Side &side, int calls)
{
    if (side.beginRound)
        side.beginRound();
    if (!side.prepare && !side.finish) {
        const Sample start = Sample::now();
        for (int i = 0; i < calls; ++i)
            side.work();
        return Sample::now() - start;
    }
    Sample total;
    for (int i = 0; i < calls; ++i) {
        if (side.prepare)
            side.prepare();
        const Sample start = Sample::now();
        side.work();
        total += Sample::now() - start;
        if (side.finish)
            side.finish();
    }
    return total;
}

// Calls per round: one call after a first one that warms caches up.
inline int callsPerRound(const Side &side, const Options &options)
{
    timeCalls(side, 1);
    const double once = timeCalls(side, 1).wall;
    if (once >= options.minRoundSeconds)
        return 1;
    return static_cast<int>(std::min(1e6, std::ceil(options.minRoundSeconds / std::max(once, 1e-9))));
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Entry {
    std::string ours, reference;
    Pairs wall, cpu;
};

inline std::vector<Entry> &recorded()
{
    static std::vector<Entry> entries;
    return entries;
}

} // namespace detail

// Times `ours` and `reference` in `options.pairs` paired rounds.
inline Result measure(const Side &ours, const Side &reference, const Options &options = {})
{
    const int oursCalls = detail::callsPerRound(ours, options);
    const int referenceCalls = detail::callsPerRound(reference, options);
    Result result;
    std::vector<double> oursTimes, referenceTimes;
    for (int pair = 0; pair < options.pairs; ++pair) {
        const Sample a = detail::timeCalls(ours, oursCalls);
        const Sample b = detail::timeCalls(reference, referenceCalls);
        result.wall.add(a.wall / oursCalls, b.wall / referenceCalls);
        result.cpu.add(a.cpu / oursCalls, b.cpu / referenceCalls);
        oursTimes.push_back(a.wall / oursCalls);
        referenceTimes.push_back(b.wall / referenceCalls);
    }
    result.ours = detail::median(std::move(oursTimes));
    result.reference = detail::median(std::move(referenceTimes));
    return result;
}

// Keeps a ratio for the closing lines of paired::main(); a ratio recorded
// again under the same names replaces the earlier one. `cpu` may be empty
// where the work happens outside this process.
inline void record(const std::string &ours, const std::string &reference, const Pairs &wall, const Pairs &cpu = {})
{
    auto &entries = detail::recorded();
    const auto same = std::find_if(entries.begin(), entries.end(),
                                   [&](const detail::Entry &e) { return e.ours == ours && e.reference == reference; });
    if (same != entries.end())
        *same = {ours, reference, wall, cpu};
    else
        entries.push_back({ours, reference, wall, cpu});
}

// Sets the benchmark's counters to the ratio: its median, its quartiles
// ("ratio_q1", "ratio_q3") and the number of pairs.
inline void count(benchmark::State &state, const Pairs &wall)
{
    state.counters["ratio"] = wall.median();
    state.counters["ratio_q1"] = wall.quantile(0.25);
    state.counters["ratio_q3"] = wall.quantile(0.75);
    state.counters["pairs"] = static_cast<double>(wall.size());
}

// The body of a paired benchmark: measures in paired rounds, shows the ratio
// and each side's median time per call in the table and records the ratio.
inline void run(benchmark::State &state, const std::string &ours, const std::string &reference, const Side &oursSide,
                const Side &referenceSide, const Options &options = {})
{
    for (auto _ : state) {
        const Result result = measure(oursSide, referenceSide, options);
        count(state, result.wall);
        if (options.cpu)
            state.counters["cpu_ratio"] = result.cpu.median();
        state.counters["ours_ms"] = result.ours * 1e3;
        state.counters["reference_ms"] = result.reference * 1e3;
        record(ours, reference, result.wall, options.cpu ? result.cpu : Pairs{});
    }
}

inline void printRecorded()
{
    if (detail::recorded().empty())
        return;
    std::printf("Ratios from paired rounds (median of the pairs' ratios, middle half in brackets):\n");
    for (const detail::Entry &e : detail::recorded()) {
        std::printf("ratio %s / %s = %.3g [%.3g, %.3g] over %zu pairs", e.ours.c_str(), e.reference.c_str(),
                    e.wall.median(), e.wall.quantile(0.25), e.wall.quantile(0.75), e.wall.size());
        if (!e.cpu.empty())
            std::printf("; cpu %.3g [%.3g, %.3g]", e.cpu.median(), e.cpu.quantile(0.25), e.cpu.quantile(0.75));
        std::printf("\n");
    }
    std::fflush(stdout);
}

// Runs the benchmarks named on the command line (all by default), then
// prints every recorded ratio.
inline int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printRecorded();
    benchmark::Shutdown();
    return 0;
}

} // namespace paired
