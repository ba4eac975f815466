#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// What one benchmark measured: its median run (with repetitions) or its only run.
struct Measured
{
    double real = 0;
    double cpu = 0;
    std::map<std::string, double> counters;
};

// The console report, and afterwards the ratios each benchmark program exists for: every
// benchmark's times are kept by name (without its arguments) and handed to `printRatios` at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    using Printer = std::function<void(const RatioReporter &)>;

    explicit RatioReporter(Printer printRatios)
        : m_printRatios(std::move(printRatios))
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions only the median stands for the benchmark; other aggregates are no times.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            Measured measured{run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), {}};
            for (const auto &[counter, value] : run.counters)
                measured.counters[counter] = value;
            const std::string name = run.benchmark_name();
            m_measured[name.substr(0, name.find('/'))] = std::move(measured);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        m_printRatios(*this);
    }

    // Null when the benchmark did not run (left out by a filter).
    const Measured *find(const std::string &name) const
    {
        const auto found = m_measured.find(name);
        return found == m_measured.end() ? nullptr : &found->second;
    }

    // "<what>: 1.23x real, 1.10x CPU (target: at most <target>x)" when both benchmarks ran; with
    // `withCpu` false only the real-time ratio, and without a target no target.
    void printRatio(const char *what, const std::string &ours, const std::string &base, const char *target,
                    bool withCpu = true) const
    {
        const Measured *o = find(ours);
        const Measured *b = find(base);
        if (o == nullptr || b == nullptr || b->real <= 0 || b->cpu <= 0)
            return;
        std::printf("%s: %.2fx", what, o->real / b->real);
        if (withCpu)
            std::printf(" real, %.2fx CPU", o->cpu / b->cpu);
        if (target != nullptr)
            std::printf(" (target: at most %sx)", target);
        std::printf("\n");
    }

private:
    Printer m_printRatios;
    std::map<std::string, Measured> m_measured;
};

// Runs the benchmarks of this program through `reporter`.
inline int RunBenchmarks(int &argc, char **argv, RatioReporter &reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
