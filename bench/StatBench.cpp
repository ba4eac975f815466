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
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "RawStepping.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDateTime>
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
    static const QString file = [] {
        const AppPaths paths(dir.path());
        if (!DeliveredData::Create(paths, DatabaseKey()).ok)
            std::abort();
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(paths.databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
        const auto &[destinations, buses, groupTypes, surnames, givenNames, payTypes, clerks, remarks, prices] =
            SampleVocabulary();
        sqlite3 *db = connection.handle();
        sqlite3_stmt *receipt = nullptr;
        sqlite3_stmt *guest = nullptr;
        if (sqlite3_prepare_v2(db,
                               "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, "
                               "Bus, Grouptype, MainName, MainPhone, HeadCount, AdultCount, ChildCount, AdultPrice, "
                               "ChildPrice, Total, RealTotal, Paytype, Remark, Creator, PrintTimes, IsDeleted) "
                               "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &receipt, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard, Remark) "
                               "values (?, ?, ?, ?, ?, ?, ?)",
                               -1, &guest, nullptr) != SQLITE_OK)
            std::abort();
        const auto text = [](sqlite3_stmt *stmt, int column, const QString &value) {
            const QByteArray utf8 = value.toUtf8();
            sqlite3_bind_text(stmt, column, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        };
        const auto pick = [](const auto &list, int i) { return list[static_cast<std::size_t>(i) % list.size()]; };
        const QDateTime first(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC);
        const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

        SqlTransaction transaction(connection);
        for (int i = 1; i <= kReceipts; ++i) {
            const QDateTime made = first.addSecs(static_cast<qint64>(i) * 1523);
            const QString number =
                made.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
            const int adults = 1 + i % 3;
            const int price = pick(prices, i);
            const double total = adults * price;
            int c = 0;
            text(receipt, ++c, i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("有效"));
            text(receipt, ++c, number);
            text(receipt, ++c, made.toString(stamp));
            text(receipt, ++c, pick(destinations, i));
            text(receipt, ++c, made.addDays(3 + i % 20).toString(QStringLiteral("yyyy-MM-dd 07:30:00")));
            text(receipt, ++c, pick(buses, i));
            text(receipt, ++c, pick(groupTypes, i));
            text(receipt, ++c, pick(surnames, i) + pick(givenNames, i / 8));
            text(receipt, ++c, QStringLiteral("1%1").arg(3800000000LL + i * 7919LL));
            sqlite3_bind_int(receipt, ++c, kGuestsPerReceipt);
            sqlite3_bind_int(receipt, ++c, adults);
            sqlite3_bind_int(receipt, ++c, kGuestsPerReceipt - adults);
            sqlite3_bind_double(receipt, ++c, price);
            sqlite3_bind_double(receipt, ++c, price / 2.0);
            sqlite3_bind_double(receipt, ++c, total);
            sqlite3_bind_double(receipt, ++c, i % 7 == 0 ? total - 20 : total);
            text(receipt, ++c, pick(payTypes, i / 3));
            text(receipt, ++c, pick(remarks, i));
            text(receipt, ++c, pick(clerks, i / 5));
            sqlite3_bind_int(receipt, ++c, i % 3);
            sqlite3_bind_int(receipt, ++c, i % 97 == 0 ? 1 : 0);
            if (sqlite3_step(receipt) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(receipt);
            for (int g = 1; g <= kGuestsPerReceipt; ++g) {
                sqlite3_bind_int(guest, 1, g);
                text(guest, 2, number);
                text(guest, 3, g <= adults ? QStringLiteral("成人") : QStringLiteral("儿童"));
                text(guest, 4, pick(surnames, i + g) + pick(givenNames, i * g));
                text(guest, 5, QStringLiteral("1%1").arg(3900000000LL + i * 31LL + g));
                text(guest, 6, QStringLiteral("44010119900101%1").arg((i * 3 + g) % 10000, 4, 10, QLatin1Char('0')));
                text(guest, 7, g == 1 ? QStringLiteral("联系人") : QString());
                if (sqlite3_step(guest) != SQLITE_DONE)
                    std::abort();
                sqlite3_reset(guest);
            }
        }
        sqlite3_finalize(receipt);
        sqlite3_finalize(guest);
        if (!transaction.commit())
            std::abort();
        return paths.databaseFile();
    }();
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
