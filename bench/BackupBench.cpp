// Cost of a verified backup of a file with 100,000 receipts and 300,000 guest rows (online backup
// from the program's open connection, reopened and checked: quick_check and every table's rows
// counted) against the floor of copying the closed file with `cp` and running one quick_check on
// the copy. Target: at most 1.5 times the floor. The reporter prints the ratio.

#include "backup/DatabaseBackup.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "SampleReceipts.h"

#include <benchmark/benchmark.h>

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
        MakeReceiptFolder(Dir().path(), kReceipts, {}, kGuestsPerReceipt);
        return AppPaths(Dir().path());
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
