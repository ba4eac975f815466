// Database access costs: a one-row query through ADOHelper against the raw C API on a kept
// connection, and an existence check on a receipt table of 100,000 receipts.

#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

// Receipt numbers are the date prefix plus i padded to six digits, so every number up to this
// count fits that width: 100000 gives "20190311100000".
constexpr int kReceipts = 100000;

// One encrypted data file holding kReceipts receipts, made once per run.
const QString &DataFile()
{
    // Static, so the folder and the file in it outlive each benchmark and are removed only at
    // program exit.
    static QTemporaryDir dir;
    // The lambda runs on the first call only; later calls return the stored path.
    static const QString file = [] {
        const AppPaths paths(dir.path());
        if (!DeliveredData::Create(paths, DatabaseKey()).ok)
            std::abort();
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(paths.databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
        // All inserts go in one transaction, so SQLite commits once instead of once per row.
        SqlTransaction transaction(connection);
        const QString insert = QStringLiteral(
            "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, Total, RealTotal, PrintTimes)\n"
            "values ('有效', ?, '2019-03-11 10:00:00', '一日游', 700, 700, 0)");
        for (int i = 1; i <= kReceipts; ++i) {
            SqlArgs args;
            // For i = 42 the number is "20190311000042".
            args.positional.append(QStringLiteral("20190311%1").arg(i, 6, 10, QLatin1Char('0')));
            if (!connection.exec(insert, args, nullptr, &error))
                std::abort();
        }
        if (!transaction.commit())
            std::abort();
        return paths.databaseFile();
    }();
    return file;
}

// The floor: the statement is prepared, bound, stepped and finalized on every iteration through
// the connection's raw handle.
void BM_RawOneRowQuery(benchmark::State &state)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(DataFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    sqlite3 *db = connection.handle();
    const char *sql = "select RealName, Power from tb_User where RealName = ?";
    const QByteArray name = QStringLiteral("超级管理员").toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        // SQLITE_TRANSIENT has SQLite copy the bytes, and the explicit length means no terminator
        // is needed.
        sqlite3_bind_text(stmt, 1, name.constData(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        // Steps until the result is anything but a row, reading both columns of each match.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
        }
        sqlite3_finalize(stmt);
    }
}
BENCHMARK(BM_RawOneRowQuery);

void BM_ADOHelperOneRowQuery(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    QueryResult query;
    const SqlArgs args{{QStringLiteral("超级管理员")}, {}};
    // One call before the loop, so whatever the first query sets up is paid before timing starts.
    db.GetQuery(query, QStringLiteral("select RealName, Power from tb_User where RealName = ?"), args);
    for (auto _ : state) {
        db.GetQuery(query, QStringLiteral("select RealName, Power from tb_User where RealName = ?"), args);
        benchmark::DoNotOptimize(query.text(0, 0));
    }
}
BENCHMARK(BM_ADOHelperOneRowQuery);

void BM_ExistsAmong100kReceipts(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    int i = 0;
    for (auto _ : state) {
        // The index cycles modulo 101000. Values 1 to 100000 name existing receipts, while 0 and
        // 100001 to 100999 do not, so about one lookup in a hundred misses. For example, i =
        // 100500 asks for "20190311100500", which was never inserted.
        const QString number = QStringLiteral("20190311%1").arg(++i % (kReceipts + 1000), 6, 10, QLatin1Char('0'));
        benchmark::DoNotOptimize(db.Exists(QStringLiteral("tb_ReceiptMain"), QStringLiteral("ReceiptNO"), number));
    }
}
BENCHMARK(BM_ExistsAmong100kReceipts);

// How many times the raw cost one ADOHelper query takes (target: at most 3).
void PrintRatios(const RatioReporter &r)
{
    r.printRatio("ADOHelper one-row query / raw C API", "BM_ADOHelperOneRowQuery", "BM_RawOneRowQuery", "3", false);
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
