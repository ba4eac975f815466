// Cost of a verified backup of a file with 100,000 receipts and 300,000 guest rows (online backup
// from the program's open connection, reopened and checked: quick_check and every table's rows
// counted) against the floor of copying the closed file with `cp` and running one quick_check on
// the copy. Target: at most 1.5 times the floor. The reporter prints the ratio.

#include "backup/DatabaseBackup.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <utility>

namespace {

constexpr int kReceipts = 100000;
constexpr int kGuestsPerReceipt = 3;

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

const AppPaths &Paths()
{
    static const AppPaths paths = [] {
        const AppPaths made(Dir().path());
        if (!DeliveredData::Create(made, DatabaseKey()).ok)
            std::abort();
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(made.databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
        const auto &words = SampleVocabulary();
        const auto pick = [](const auto &list, int i) { return list[static_cast<std::size_t>(i) % list.size()]; };
        sqlite3 *db = connection.handle();
        sqlite3_stmt *receipt = nullptr;
        sqlite3_stmt *guest = nullptr;
        if (sqlite3_prepare_v2(db,
                               "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, Bus, "
                               "MainName, AdultCount, RealTotal, Paytype, Remark, Creator) "
                               "values ('有效', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                               -1, &receipt, nullptr) != SQLITE_OK ||
            sqlite3_prepare_v2(db,
                               "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard) "
                               "values (?, ?, '成人', ?, ?, ?)",
                               -1, &guest, nullptr) != SQLITE_OK)
            std::abort();
        const auto text = [](sqlite3_stmt *stmt, int column, const QString &value) {
            const QByteArray utf8 = value.toUtf8();
            sqlite3_bind_text(stmt, column, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        };
        SqlTransaction transaction(connection);
        for (int i = 1; i <= kReceipts; ++i) {
            const QString number = QStringLiteral("2019%1").arg(i, 8, 10, QLatin1Char('0'));
            text(receipt, 1, number);
            text(receipt, 2, QStringLiteral("2019-03-11 09:30:00"));
            text(receipt, 3, pick(words.destinations, i));
            text(receipt, 4, pick(words.buses, i));
            text(receipt, 5, pick(words.surnames, i) + pick(words.givenNames, i / 8));
            sqlite3_bind_int(receipt, 6, kGuestsPerReceipt);
            sqlite3_bind_double(receipt, 7, pick(words.prices, i) * kGuestsPerReceipt);
            text(receipt, 8, pick(words.payTypes, i / 3));
            text(receipt, 9, pick(words.remarks, i));
            text(receipt, 10, pick(words.clerks, i / 5));
            if (sqlite3_step(receipt) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(receipt);
            for (int g = 1; g <= kGuestsPerReceipt; ++g) {
                sqlite3_bind_int(guest, 1, g);
                text(guest, 2, number);
                text(guest, 3, pick(words.surnames, i + g) + pick(words.givenNames, i * g));
                text(guest, 4, QStringLiteral("1%1").arg(3900000000LL + i * 31LL + g));
                text(guest, 5, QStringLiteral("44010119900101%1").arg((i * 3 + g) % 10000, 4, 10, QLatin1Char('0')));
                if (sqlite3_step(guest) != SQLITE_DONE)
                    std::abort();
                sqlite3_reset(guest);
            }
        }
        sqlite3_finalize(receipt);
        sqlite3_finalize(guest);
        if (!transaction.commit())
            std::abort();
        return made;
    }();
    return paths;
}

void ClearBackups(const QString &dir)
{
    QDir(dir).removeRecursively();
}

void BM_VerifiedBackup(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(Paths().databaseFile(), prompter);
    if (!db.TestConnection())
        std::abort();
    const QString backupDir = Dir().path() + QStringLiteral("/Backup");
    DatabaseBackup backup(db, backupDir, {});
    for (auto _ : state) {
        if (backup.MakeBackup().outcome != DatabaseBackup::Outcome::Made)
            std::abort();
        state.PauseTiming();
        ClearBackups(backupDir);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_VerifiedBackup)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_CopyAndQuickCheck(benchmark::State &state)
{
    const QString copy = Dir().path() + QStringLiteral("/copy.dll");
    const QByteArray command = QStringLiteral("cp '%1' '%2'").arg(Paths().databaseFile(), copy).toLocal8Bit();
    for (auto _ : state) {
        if (std::system(command.constData()) != 0)
            std::abort();
        SqliteConnection connection;
        SqlError error;
        QueryResult result;
        if (!connection.open(copy, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error) ||
            !connection.query(QStringLiteral("PRAGMA quick_check"), {}, result, &error) ||
            result.text(0, 0) != QStringLiteral("ok"))
            std::abort();
        state.PauseTiming();
        connection.close();
        QFile::remove(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CopyAndQuickCheck)->Unit(benchmark::kMillisecond)->MinTime(3);

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Verified backup / cp + quick_check", "BM_VerifiedBackup", "BM_CopyAndQuickCheck", "1.5", false);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Paths();
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
