// Ten years of a busy desk: 1,000,000 receipts with 5 guests each (made by qelvaro_sample_data's
// code; QELVARO_BENCH_MILLION_DIR keeps the folder between runs, since making it takes a while).
//  - "登录" to the main window painted with its first rows (target: at most 150 ms), and the whole
//    list loaded with no event waiting longer than 50 ms: the program is started as a process
//    (qelvaro_startup_probe) under xcb on the benchmark's own X server and under offscreen; the
//    password check alone is measured beside it, as part of that time is the password hash;
//  - find-as-you-type in the history list against the same search as SQL through the raw C API;
//  - a statistics run over every receipt and guest against the raw C API (target: 1.5 times each);
//  - the memory the listed million needs against the bytes of the text the list shows
//    (target: at most 2 times).

#include "history/ListFrm.h"
#include "history/ReceiptStatistics.h"
#include "history/StatFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/grid/GridModel.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"
#include "users/PasswordHash.h"

#include "BenchSupport.h"
#include "ProbeProcess.h"
#include "RawStepping.h"
#include "SampleReceipts.h"
#include "StatRun.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

constexpr int kReceipts = 1000000;
constexpr int kGuestsPerReceipt = 5;
const char *const kListSql = "select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc";
// What a clerk types into the list's find box: a guest's name.
const QString kFindText = QStringLiteral("欧阳子涵");

// The program folder: the data, the probe beside it, and the probe's environment.
struct MillionFolder
{
    QTemporaryDir scratch;
    QString path;
    QString program;
    QString dataFile;
    QProcessEnvironment environment;

    MillionFolder()
    {
        path = qEnvironmentVariableIsEmpty("QELVARO_BENCH_MILLION_DIR")
                   ? scratch.path()
                   : QDir(qEnvironmentVariable("QELVARO_BENCH_MILLION_DIR")).absolutePath();
        const AppPaths paths(path);
        dataFile = paths.databaseFile();
        if (!QFile::exists(dataFile)) {
            QDir().mkpath(path);
            std::fprintf(stderr, "Making %d receipts with %d guests each in %s ...\n", kReceipts, kGuestsPerReceipt,
                         qPrintable(path));
            MakeReceiptFolder(path, kReceipts, QStringLiteral(QELVARO_SOURCE_DIR "/resources/Template"),
                              kGuestsPerReceipt);
        }
        program = path + QStringLiteral("/qelvaro_startup_probe");
        QFile::remove(program);
        if (!QFile::copy(BenchDir() + QStringLiteral("/qelvaro_startup_probe"), program))
            std::abort();
        environment = ProbeEnvironment(path);
    }
};

MillionFolder &Folder()
{
    static MillionFolder folder;
    return folder;
}

// One login as the probe reports it: the painted main window (µs since "登录"), the whole list,
// and the longest wait of the event loop while the list loaded.
void LoginToFirstRows(benchmark::State &state, const QProcessEnvironment &environment)
{
    double whole = 0;
    double longestStall = 0;
    for (auto _ : state) {
        const auto lines = RunAndRead(Folder().program, {QStringLiteral("main")}, environment, 3);
        const QList<QByteArray> main = lines.at(1).first.split(' ');
        const QList<QByteArray> complete = lines.at(2).first.split(' ');
        if (main.value(0) != "main" || main.value(2) == "rows=0" || complete.value(0) != "complete" ||
            complete.value(2) != "rows=" + QByteArray::number(kReceipts))
            std::abort();
        state.SetIterationTime(main.value(1).toDouble() / 1e6);
        whole += complete.value(1).toDouble() / 1000.0;
        longestStall = std::max(longestStall, complete.value(3).mid(6).toDouble() / 1000.0);
    }
    state.counters["whole_list_ms"] = whole / static_cast<double>(state.iterations());
    state.counters["longest_stall_ms"] = longestStall;
}

void BM_LoginToFirstRowsXcb(benchmark::State &state)
{
    static const QProcessEnvironment xcb = XcbEnvironmentFrom(Folder().environment);
    LoginToFirstRows(state, xcb);
}
BENCHMARK(BM_LoginToFirstRowsXcb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoginToFirstRows(benchmark::State &state)
{
    LoginToFirstRows(state, Folder().environment);
}
BENCHMARK(BM_LoginToFirstRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The password check a login makes (the stored hash of the delivered user's password).
void BM_PasswordCheck(benchmark::State &state)
{
    const QString stored = PasswordHash::Hash(QString());
    for (auto _ : state) {
        if (!PasswordHash::Verify(stored, QString()))
            std::abort();
    }
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

// The list as the history window holds it, read once for the find and memory benchmarks.
struct LoadedList
{
    FailingPrompter prompter;
    ADOHelper db{Folder().dataFile, prompter};
    DataGridView grid;
    FirstRunMemory memory;

    LoadedList()
    {
        db.TestConnection();
        grid.setColumns(TfrmList::ListColumns());
        memory.measure([this] {
            QueryResult rows;
            db.GetQuery(rows, QString::fromLatin1(kListSql));
            grid.setRows(std::move(rows));
        });
        if (grid.model()->sourceRowCount() != kReceipts)
            std::abort();
    }
};

LoadedList &List()
{
    static LoadedList list;
    return list;
}

// The same search as SQL: any shown column containing the text, stepped raw.
void BM_RawFind(benchmark::State &state)
{
    QStringList conditions;
    for (const GridColumn &column : TfrmList::ListColumns()) {
        if (column.kind != GridColumn::Kind::Check)
            conditions << QStringLiteral("ifnull(%1,'') like ?1").arg(column.field);
    }
    const QString sql = QStringLiteral("select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 and (") +
                        conditions.join(QStringLiteral(" or ")) + QStringLiteral(") order by id desc");
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(Folder().dataFile, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();
    const QByteArray text = sql.toUtf8();
    const QByteArray pattern = (QLatin1Char('%') + kFindText + QLatin1Char('%')).toUtf8();
    int found = 0;
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(connection.handle(), text.constData(), static_cast<int>(text.size()), &stmt, nullptr) !=
            SQLITE_OK)
            std::abort();
        sqlite3_bind_text(stmt, 1, pattern.constData(), static_cast<int>(pattern.size()), SQLITE_STATIC);
        found = StepEveryCell(stmt);
        sqlite3_finalize(stmt);
    }
    state.counters["rows_found"] = found;
}
BENCHMARK(BM_RawFind)->Unit(benchmark::kMillisecond)->MinTime(2);

// The find box of the history list: the text typed, the list narrowed to the rows containing it.
void BM_GridFind(benchmark::State &state)
{
    GridModel *model = List().grid.model();
    int found = 0;
    for (auto _ : state) {
        model->setFindText(kFindText);
        found = model->rowCount();
        state.PauseTiming();
        model->setFindText(QString());
        state.ResumeTiming();
    }
    state.counters["rows_found"] = found;
}
BENCHMARK(BM_GridFind)->Unit(benchmark::kMillisecond)->MinTime(2);

// The memory of the listed million against the text the list shows, in UTF-8 and UTF-16 bytes.
void BM_ListMemory(benchmark::State &state)
{
    const GridModel *model = List().grid.model();
    if (TfrmList::ListColumns().size() != model->columnCount())
        std::abort();
    double utf8 = 0;
    double utf16 = 0;
    for (auto _ : state) {
        utf8 = 0;
        utf16 = 0;
        // Every tenth row (the sample data repeats in short cycles), scaled up.
        for (int row = 0; row < model->rowCount(); row += 10) {
            for (int column = 0; column < model->columnCount(); ++column) {
                if (TfrmList::ListColumns().at(column).kind == GridColumn::Kind::Check)
                    continue;
                const QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
                utf8 += static_cast<double>(text.toUtf8().size());
                utf16 += static_cast<double>(text.size()) * 2;
            }
        }
    }
    List().memory.report(state);
    state.counters["text_utf8_MB"] = utf8 * 10 / 1048576.0;
    state.counters["text_utf16_MB"] = utf16 * 10 / 1048576.0;
}
BENCHMARK(BM_ListMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

const QString &StatFile()
{
    return Folder().dataFile;
}

void BM_RawStatQuery(benchmark::State &state)
{
    RawStatQuery(state, StatFile(), kReceipts * kGuestsPerReceipt);
}
BENCHMARK(BM_RawStatQuery)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_StatIntoGrid(benchmark::State &state)
{
    StatIntoGrid(state, StatFile(), kGuestsPerReceipt);
}
BENCHMARK(BM_StatIntoGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

void PrintRatios(const RatioReporter &r)
{
    const Measured *password = r.find("BM_PasswordCheck");
    for (const auto &[platform, name] :
         {std::pair{"xcb on Xvfb", "BM_LoginToFirstRowsXcb"}, std::pair{"offscreen", "BM_LoginToFirstRows"}}) {
        if (const Measured *login = r.find(name))
            std::printf("%s: \"登录\" to the main window with its first rows of %d receipts: %.0f ms (target: at most "
                        "150 ms; of it the password check %.0f ms); whole list after %.0f ms, longest event-loop "
                        "stall %.0f ms (target: at most 50 ms)\n",
                        platform, kReceipts, login->real, password != nullptr ? password->real : 0.0,
                        login->counters.at("whole_list_ms"), login->counters.at("longest_stall_ms"));
    }
    r.printRatio("Find in the list / raw C API LIKE", "BM_GridFind", "BM_RawFind", "1.5");
    r.printRatio("Statistics into grid / raw C API", "BM_StatIntoGrid", "BM_RawStatQuery", "1.5");
    if (const Measured *memory = r.find("BM_ListMemory")) {
        const double list = memory->counters.at("rss_growth_MB");
        const double utf8 = memory->counters.at("text_utf8_MB");
        const double utf16 = memory->counters.at("text_utf16_MB");
        std::printf("Memory of the listed million: %.0f MB; the text it shows %.0f MB in UTF-8, %.0f MB in UTF-16: "
                    "%.2fx / %.2fx (target: at most 2x)\n",
                    list, utf8, utf16, list / utf8, list / utf16);
    }
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    return RunWidgetBenchmarks(argc, argv, reporter);
}
