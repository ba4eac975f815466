// The departure list of a 500-guest departure (100 receipts of five guests, among 20,000 other
// receipts with three guests each), against the floor set by stepping the very same statement
// through the raw C API:
// - the list into the window's grid (read, lead guests marked, counts compared, rows shown);
// - the same and the export of the grid to an .xls file, as "导出" writes it.
// The reporter prints both ratios.

#include "history/DepartureList.h"
#include "history/DepartureListFrm.h"
#include "history/GridHelpers.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/DesktopServices.h"
#include "storage/ADOHelper.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RawStepping.h"
#include "SampleReceipts.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

constexpr int kOtherReceipts = 20000;
constexpr int kDepartureReceipts = 100;
constexpr int kGuestsPerReceipt = 5;
constexpr int kGuests = kDepartureReceipts * kGuestsPerReceipt;

const QString kRoute = QStringLiteral("出团名单基准线路五日游");
const QDate kDay(2030, 6, 1);

QTemporaryDir &Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// The background receipts, then the departure: each receipt's lead guest is its first guest row.
const QString &DataFile()
{
    static const QString file = [] {
        const QString made = MakeReceiptFolder(Folder().path(), kOtherReceipts, {}, 3);
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(made, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
        SqlTransaction transaction(connection);
        for (int r = 0; r < kDepartureReceipts; ++r) {
            const QString number = QStringLiteral("CT%1").arg(r, 6, 10, QLatin1Char('0'));
            const QString lead = QStringLiteral("领客%1").arg(r);
            if (!connection.exec(
                    QStringLiteral(
                        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, "
                        "Bus, MainName, MainPhone, MainIDCard, AdultCount, ChildCount, RealTotal, IsDeleted) "
                        "values ('有效', ?, '2030-05-20 10:00:00', ?, '2030-06-01 07:30:00', '火车站广场', ?, "
                        "'13800138000', '110101199001011234', 4, 1, 2980.5, 0)"),
                    {{number, kRoute, lead}, {}}, nullptr, &error))
                std::abort();
            for (int g = 1; g <= kGuestsPerReceipt; ++g) {
                if (!connection.exec(
                        QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard) "
                                       "values (?, ?, ?, ?, '13900139000', '110101200001011234')"),
                        {{g, number, g == kGuestsPerReceipt ? QStringLiteral("儿童") : QStringLiteral("成人"),
                          g == 1 ? lead : QStringLiteral("游客%1-%2").arg(r).arg(g)},
                         {}},
                        nullptr, &error))
                    std::abort();
            }
        }
        if (!transaction.commit())
            std::abort();
        return made;
    }();
    return file;
}

class SavingPrompter : public FailingPrompter
{
public:
    QString GetSaveFileName(const QString &, const QString &, const QString &) override
    {
        return Folder().filePath(QStringLiteral("出团名单.xls"));
    }
};

class NoDesktop : public DesktopServices
{
public:
    void OpenInShell(const QString &) override {}
    bool StartCalculator() override { return false; }
    void CreateDesktopShortcut() override {}
};

// The floor: the list's statement stepped raw.
void BM_RawDepartureQuery(benchmark::State &state)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(DataFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    const SqlArgs args = DepartureList::Arguments(kRoute, kDay);
    for (auto _ : state) {
        if (StepAll(connection.handle(), DepartureList::Statement(), args) != kGuests)
            std::abort();
    }
}
BENCHMARK(BM_RawDepartureQuery)->Unit(benchmark::kMillisecond)->MinTime(2);

// "查询": the list read, built and shown in the grid.
void BM_DepartureListIntoGrid(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(DataFile(), prompter);
    db.TestConnection(); // the key derivation is paid once per run
    DataGridView grid;
    grid.setColumns(TfrmDepartureList::Columns());
    for (auto _ : state) {
        DepartureList::Result result;
        if (!DepartureList::Load(db, kRoute, kDay, &result) || result.guests.size() != kGuests)
            std::abort();
        grid.setRows(DepartureList::Rows(result));
        if (grid.model()->sourceRowCount() != kGuests)
            std::abort();
    }
}
BENCHMARK(BM_DepartureListIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(2);

// "查询" then "导出": the grid written to an .xls file.
void BM_DepartureListWithExport(benchmark::State &state)
{
    SavingPrompter prompter;
    NoDesktop desktop;
    ADOHelper db(DataFile(), prompter);
    db.TestConnection();
    DataGridView grid;
    grid.setColumns(TfrmDepartureList::Columns());
    const QString file = prompter.GetSaveFileName({}, {}, {});
    for (auto _ : state) {
        DepartureList::Result result;
        if (!DepartureList::Load(db, kRoute, kDay, &result) || result.guests.size() != kGuests)
            std::abort();
        grid.setRows(DepartureList::Rows(result));
        if (!ExportcxGrid(QStringLiteral("出团名单"), &grid, false, prompter, desktop))
            std::abort();
    }
    if (QFileInfo(file).size() == 0)
        std::abort();
}
BENCHMARK(BM_DepartureListWithExport)->Unit(benchmark::kMillisecond)->MinTime(2);

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Departure list into grid / raw query", "BM_DepartureListIntoGrid", "BM_RawDepartureQuery", nullptr);
    r.printRatio("Departure list with .xls export / raw query", "BM_DepartureListWithExport", "BM_RawDepartureQuery",
                 nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunWidgetBenchmarks(argc, argv, reporter);
}
