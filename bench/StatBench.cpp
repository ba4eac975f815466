// Cost of a statistics run over 100,000 receipts and 300,000 guest rows, each against the floor set
// by the raw C API on the same statements:
// - the receipts and all guest rows into the two-level grid, against stepping both statements
//   (target: at most 1.5 times the floor);
// - the summary per day, route, payment method and clerk, against the same GROUP BY statements
//   stepped raw (target: at most 2 times the floor).
// The reporter prints both ratios.

#include "history/ListFrm.h"
#include "history/ReceiptStatistics.h"
#include "history/ReceiptSummary.h"
#include "history/StatFrm.h"
#include "platform/grid/DataGridView.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RawStepping.h"
#include "SampleReceipts.h"
#include "StatRun.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

constexpr int kReceipts = 100000;
constexpr int kGuestsPerReceipt = 3;

const QString &DataFile()
{
    static QTemporaryDir dir;
    static const QString file = MakeReceiptFolder(dir.path(), kReceipts, {}, kGuestsPerReceipt);
    return file;
}

void BM_RawStatQuery(benchmark::State &state)
{
    RawStatQuery(state, DataFile(), kReceipts * kGuestsPerReceipt);
}
BENCHMARK(BM_RawStatQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_StatIntoGrid(benchmark::State &state)
{
    StatIntoGrid(state, DataFile(), kGuestsPerReceipt);
}
BENCHMARK(BM_StatIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

// The floor of the summary: the same grouping statements stepped raw.
void BM_RawSummary(benchmark::State &state)
{
    RawConnection raw(DataFile());
    SqlArgs args;
    const QString sql = ReceiptStatistics::Statement(StatSwitches(), StatValues(), &args);
    SqlArgs grouped = args;
    grouped.positional << QStringLiteral("有效");
    for (auto _ : state) {
        int rows = 0;
        for (int d = 0; d < ReceiptSummary::DimensionCount; ++d)
            rows += StepAll(raw.connection.handle(), ReceiptSummary::GroupStatement(sql, d), grouped);
        rows += StepAll(raw.connection.handle(), ReceiptSummary::CountStatement(sql), args);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_RawSummary)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_Summary(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    db.TestConnection();
    const int expected = ListedReceipts(DataFile());
    for (auto _ : state) {
        SqlArgs args;
        const QString sql = ReceiptStatistics::Statement(StatSwitches(), StatValues(), &args);
        ReceiptSummary::Result result;
        if (!ReceiptSummary::Compute(db, sql, args, &result) || result.validCount + result.voidCount != expected)
            std::abort();
    }
}
BENCHMARK(BM_Summary)->Unit(benchmark::kMillisecond)->MinTime(2);

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Statistics into grid / raw C API", "BM_StatIntoGrid", "BM_RawStatQuery", "1.5");
    r.printRatio("Summary / raw GROUP BY", "BM_Summary", "BM_RawSummary", "2");
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunWidgetBenchmarks(argc, argv, reporter);
}
