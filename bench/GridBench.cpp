// Cost of showing the receipt list: 100,000 receipts read through ADOHelper into the data grid,
// against the floor set by the raw C API reading the same rows into locals, both at once and a part
// at a time as the list window reads it. The grid path may cost at most 1.3 times the floor; the
// reporter prints the ratios and the memory the list needs.

#include "history/GridLoader.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RawStepping.h"
#include "SampleReceipts.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kReceipts = 100000;
const char *const kListSql = "select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc";

// One encrypted data file with kReceipts receipts, made once per run.
const QString &DataFile()
{
    static QTemporaryDir dir;
    static const QString file = MakeReceiptFolder(dir.path(), kReceipts);
    return file;
}

// The floor: every column of every row read into locals, nothing kept.
void BM_RawListQuery(benchmark::State &state)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(DataFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    sqlite3 *db = connection.handle();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, kListSql, -1, &stmt, nullptr);
        const int rows = StepEveryCell(stmt);
        sqlite3_finalize(stmt);
        if (rows != kReceipts)
            std::abort();
    }
}
BENCHMARK(BM_RawListQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

// What the list window does on a refresh: the query into a result, handed to the grid, which then
// knows its rows. Each iteration replaces the previous rows, as a refresh does.
void BM_ListIntoGrid(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    const QString sql = QString::fromLatin1(kListSql);
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());

    auto refresh = [&] {
        QueryResult query;
        db.GetQuery(query, sql);
        grid.setRows(std::move(query));
        if (grid.model()->rowCount() != kReceipts)
            std::abort();
    };
    db.TestConnection(); // the key derivation is paid once per run, not per refresh

    // The memory one list holds, measured on an empty grid.
    static FirstRunMemory memory;
    memory.measure(refresh);
    for (auto _ : state)
        refresh();
    memory.report(state);
}
BENCHMARK(BM_ListIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

// What the list window does since it reads a part at a time: the first rows at once, the rest
// between events (none arrive here), then the grid sorts and sums; timed until every row is in.
void BM_ListIntoGridInParts(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    const QString sql = QString::fromLatin1(kListSql);
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());
    GridLoader loader(db, &grid);
    db.TestConnection();
    for (auto _ : state) {
        loader.start(sql, {}, QString(), nullptr);
        while (loader.isLoading())
            QCoreApplication::processEvents();
        if (grid.model()->rowCount() != kReceipts)
            std::abort();
    }
}
BENCHMARK(BM_ListIntoGridInParts)->Unit(benchmark::kMillisecond)->MinTime(3);

// Prints how many times the raw floor the grid paths take (target: at most 1.3) and the peak memory.
void PrintRatios(const RatioReporter &r)
{
    r.printRatio("List into grid / raw C API", "BM_ListIntoGrid", "BM_RawListQuery", "1.3");
    r.printRatio("List into grid a part at a time / raw C API", "BM_ListIntoGridInParts", "BM_RawListQuery", "1.3");
    if (const Measured *grid = r.find("BM_ListIntoGrid"))
        std::printf("RSS growth of one list refresh: %.1f MB; its peak above the start: %.1f MB\n",
                    grid->counters.at("rss_growth_MB"), grid->counters.at("peak_over_start_MB"));
    std::printf("Peak resident memory (VmHWM) while refreshing the list: %.1f MB\n",
                static_cast<double>(StatusKb("VmHWM")) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunWidgetBenchmarks(argc, argv, reporter);
}
