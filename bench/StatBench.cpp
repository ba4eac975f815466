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

// A run as a clerk makes it: a date range over every receipt, all statuses.
const ReceiptStatistics::Switches &Switches()
{
    static const ReceiptStatistics::Switches on = [] {
        ReceiptStatistics::Switches s{};
        s[ReceiptStatistics::ReceiptDate] = true;
        s[ReceiptStatistics::Status] = true;
        return s;
    }();
    return on;
}

ReceiptStatistics::Values Values()
{
    ReceiptStatistics::Inputs inputs;
    inputs.begin = QDate(2019, 1, 1);
    inputs.end = QDate(2030, 12, 31);
    inputs.status = ReceiptStatistics::AllStatusesText();
    return ReceiptStatistics::Collect(inputs);
}

const QString &DataFile()
{
    static QTemporaryDir dir;
    static const QString file = MakeReceiptFolder(dir.path(), kReceipts, {}, kGuestsPerReceipt);
    return file;
}

// Steps one statement with its bound values, reading every column of every row into locals.
int StepAll(sqlite3 *db, const QString &sql, const SqlArgs &args)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        std::abort();
    QList<QByteArray> bound;
    for (int i = 0; i < args.positional.size(); ++i) {
        bound.append(args.positional.at(i).toString().toUtf8());
        sqlite3_bind_text(stmt, i + 1, bound.constLast().constData(), static_cast<int>(bound.constLast().size()),
                          SQLITE_STATIC);
    }
    const int rows = StepEveryCell(stmt);
    sqlite3_finalize(stmt);
    return rows;
}

struct RawConnection
{
    RawConnection()
    {
        SqlError error;
        if (!connection.open(DataFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
    }
    SqliteConnection connection;
};

int ExpectedReceipts()
{
    static const int count = [] {
        RawConnection raw;
        return StepAll(raw.connection.handle(),
                       QStringLiteral("select id from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1"), {});
    }();
    return count;
}

// The floor of the grid path: both statements stepped.
void BM_RawStatQuery(benchmark::State &state)
{
    RawConnection raw;
    SqlArgs args;
    const QString sql = ReceiptStatistics::Statement(Switches(), Values(), &args);
    const int expected = ExpectedReceipts();
    for (auto _ : state) {
        if (StepAll(raw.connection.handle(), sql, args) != expected)
            std::abort();
        if (StepAll(raw.connection.handle(), ReceiptStatistics::DetailStatement(), {}) != kReceipts * kGuestsPerReceipt)
            std::abort();
    }
}
BENCHMARK(BM_RawStatQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

// What "统计" does for the grid: the receipts through the access layer into the grid, then every guest
// row linked under its receipt.
void BM_StatIntoGrid(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    db.TestConnection(); // the key derivation is paid once per run
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());
    const QList<GridColumn> detailColumns = TfrmStat::DetailColumns();
    const int expected = ExpectedReceipts();
    for (auto _ : state) {
        SqlArgs args;
        const QString sql = ReceiptStatistics::Statement(Switches(), Values(), &args);
        QueryResult receipts;
        db.GetQuery(receipts, sql, args);
        grid.setRows(std::move(receipts));
        QueryResult guests;
        db.GetQuery(guests, ReceiptStatistics::DetailStatement());
        grid.setDetail(std::move(guests), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"), detailColumns);
        if (grid.model()->sourceRowCount() != expected || grid.model()->detailValues(0).size() != kGuestsPerReceipt)
            std::abort();
    }
}
BENCHMARK(BM_StatIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

// The floor of the summary: the same grouping statements stepped raw.
void BM_RawSummary(benchmark::State &state)
{
    RawConnection raw;
    SqlArgs args;
    const QString sql = ReceiptStatistics::Statement(Switches(), Values(), &args);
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
    const int expected = ExpectedReceipts();
    for (auto _ : state) {
        SqlArgs args;
        const QString sql = ReceiptStatistics::Statement(Switches(), Values(), &args);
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
