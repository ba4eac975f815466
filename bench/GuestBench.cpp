// Two costs that grow with the guest list.
//
// Saving a receipt looks up every guest of the receipt in tb_Guest by name and ID card number. A
// save with five guests on a file holding 300,000 guests may cost at most 1.5 times the same save
// on a new file; the index on (Name, IDCard) is what makes that hold, and the save without it is
// measured alongside to show why.
//
// Listing 100,000 guests into the guest window's grid may cost at most 1.5 times stepping the same
// rows through the raw C API; the reporter prints both ratios and the memory the list needs.

#include "history/GridHelpers.h"
#include "platform/grid/DataGridView.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "refdata/GuestFrm.h"
#include "refdata/GuestList.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "SampleForms.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kSavedGuests = 300000;
constexpr int kListedGuests = 100000;

QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// A delivered data folder under `name` with `guests` guests, made through the schema (so with the
// look-up index).
AppPaths MakeFolder(const QString &name, int guests)
{
    const AppPaths paths(Scratch().filePath(name));
    if (!DeliveredData::Create(paths, DatabaseKey()).ok)
        std::abort();
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(paths.databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    sqlite3 *db = connection.handle();
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, "insert into tb_Guest (Years, Name, Phone, IDCard, Remark) values (?, ?, ?, ?, ?)", -1,
                           &stmt, nullptr) != SQLITE_OK)
        std::abort();
    SqlTransaction transaction(connection);
    for (int i = 0; i < guests; ++i) {
        const SampleGuest guest = Guest(i);
        int c = 0;
        for (const QString *value : {&guest.years, &guest.name, &guest.phone, &guest.idCard, &guest.remark}) {
            const QByteArray utf8 = value->toUtf8();
            sqlite3_bind_text(stmt, ++c, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    if (!transaction.commit())
        std::abort();
    return paths;
}

const AppPaths &NewFolder()
{
    static const AppPaths paths = MakeFolder(QStringLiteral("new"), 0);
    return paths;
}

const AppPaths &FullFolder()
{
    static const AppPaths paths = MakeFolder(QStringLiteral("full"), kSavedGuests);
    return paths;
}

// A copy of the full file; the saves on it run without the index (see SaveReceipts).
const AppPaths &FullFolderWithoutIndex()
{
    static const AppPaths paths = [] {
        const AppPaths copy(Scratch().filePath(QStringLiteral("noindex")));
        QDir().mkpath(copy.dataDir());
        if (!QFile::copy(FullFolder().databaseFile(), copy.databaseFile()))
            std::abort();
        return copy;
    }();
    return paths;
}

const AppPaths &ListFolder()
{
    static const AppPaths paths = MakeFolder(QStringLiteral("list"), kListedGuests);
    return paths;
}

enum class GuestIndex { AsOpened, Dropped };

void SaveReceipts(benchmark::State &state, const AppPaths &paths, GuestIndex index = GuestIndex::AsOpened)
{
    FailingPrompter prompter;
    ADOHelper db(paths.databaseFile(), prompter);
    AppState appState;
    appState.CurrentUser = {QStringLiteral("1"), QStringLiteral("前台小周"), QString(), QStringLiteral("普通用户"),
                            QStringLiteral("有效")};
    ReceiptNumbering numbering(db, appState.ReceiptNo);
    ReceiptSaver saver(db, appState, numbering);
    db.TestConnection(); // the key derivation is paid once, as the program does
    // Opening a file gives it the index when it lacks it: dropped only after that, on the same
    // connection, so the saves below really look the guests up without it.
    if (index == GuestIndex::Dropped) {
        // A statement that changes no row: what tells is that the index is gone afterwards.
        db.ExecSQL(QStringLiteral("drop index if exists ix_Guest_Name_IDCard"));
        if (!db.GetFirstColumn(QStringLiteral("select name from sqlite_master where name = 'ix_Guest_Name_IDCard'"))
                 .isEmpty())
            std::abort();
    }
    static int serial = 0;
    QString number = numbering.GetNewReceiptNO();
    for (auto _ : state) {
        ReceiptForm form = SampleForm(++serial);
        form.ReceiptNO = number;
        const ReceiptSaver::Result result = saver.SaveNew(form);
        if (result.outcome != ReceiptSaver::Outcome::Saved)
            std::abort();
        number = result.nextNumber;
    }
}

void BM_SaveOnNewFile(benchmark::State &state)
{
    SaveReceipts(state, NewFolder());
}
BENCHMARK(BM_SaveOnNewFile)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SaveWith300000Guests(benchmark::State &state)
{
    SaveReceipts(state, FullFolder());
}
BENCHMARK(BM_SaveWith300000Guests)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SaveWith300000GuestsWithoutIndex(benchmark::State &state)
{
    SaveReceipts(state, FullFolderWithoutIndex(), GuestIndex::Dropped);
}
BENCHMARK(BM_SaveWith300000GuestsWithoutIndex)->Unit(benchmark::kMillisecond)->MinTime(2);

// The floor: every column of every guest read into locals, nothing kept.
void BM_RawGuestQuery(benchmark::State &state)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(ListFolder().databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    const QByteArray sql = GuestList::SelectAllSql.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(connection.handle(), sql.constData(), -1, &stmt, nullptr);
        const int columns = sqlite3_column_count(stmt);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < columns; ++c) {
                if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
                    const sqlite3_int64 v = sqlite3_column_int64(stmt, c);
                    benchmark::DoNotOptimize(v);
                } else {
                    const unsigned char *v = sqlite3_column_text(stmt, c);
                    const int bytes = sqlite3_column_bytes(stmt, c);
                    benchmark::DoNotOptimize(v);
                    benchmark::DoNotOptimize(bytes);
                }
            }
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rows != kListedGuests)
            std::abort();
    }
}
BENCHMARK(BM_RawGuestQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

// What the guest window does on every showing: the list bound to its grid, replacing the old rows.
void BM_GuestsIntoGrid(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(ListFolder().databaseFile(), prompter);
    DataGridView grid;
    grid.setColumns(TfrmGuest::GuestColumns());
    grid.setKeyField(QStringLiteral("Id"));
    auto refresh = [&] {
        BindcxGrid(db, &grid, GuestList::SelectAllSql);
        if (grid.model()->rowCount() != kListedGuests)
            std::abort();
    };
    db.TestConnection();

    // The memory one list holds, measured on an empty grid.
    static FirstRunMemory memory;
    memory.measure(refresh);
    for (auto _ : state)
        refresh();
    memory.report(state);
}
BENCHMARK(BM_GuestsIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Save with 300,000 guests / on a new file", "BM_SaveWith300000Guests", "BM_SaveOnNewFile", "1.5",
                 false);
    r.printRatio("The same without the guest index", "BM_SaveWith300000GuestsWithoutIndex", "BM_SaveOnNewFile", nullptr,
                 false);
    r.printRatio("100,000 guests into the grid / raw C API", "BM_GuestsIntoGrid", "BM_RawGuestQuery", "1.5", false);
    if (const Measured *grid = r.find("BM_GuestsIntoGrid"))
        std::printf("RSS growth of one guest list: %.1f MB; its peak above the start: %.1f MB\n",
                    grid->counters.at("rss_growth_MB"), grid->counters.at("peak_over_start_MB"));
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunWidgetBenchmarks(argc, argv, reporter);
}
