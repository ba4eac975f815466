// What the journal costs.
//
// A receipt save with its journal row may cost at most 1.15 times the same save without it: both
// run the statements the receipt saver runs (the receipt, its guest rows, the guest list look-ups
// and additions) in one write transaction on the program's connection, one of them appending the
// 开单 row as the saver does. The saver itself is measured alongside, to show that those statements
// are what a save costs.
//
// 核验 of a journal of 1,000,000 rows is reported in rows per second against hashing the same bytes
// (each row's hashed form and its predecessor's hash) with the hash alone: at most 1.5 times. Reading
// the file alone (through the cursor, and through the scan 核验 uses, on one connection) is shown
// beside it: on the encrypted file, decrypting and checking the pages costs more than the hash, so
// 核验 reads with two connections at once. The second one is kept between runs, as the journal
// window keeps it; the first 核验, which opens it, is shown beside.

#include "journal/Journal.h"
#include "journal/JournalRow.h"
#include "journal/JournalVerifier.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "refdata/GuestList.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "SampleForms.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

constexpr int kJournalRows = 1000000;

QTemporaryDir &Scratch()
{
    static QTemporaryDir dir;
    return dir;
}

AppPaths MakeFolder(const QString &name)
{
    const AppPaths paths(Scratch().filePath(name));
    if (!DeliveredData::Create(paths, DatabaseKey()).ok)
        std::abort();
    return paths;
}

struct Desk
{
    explicit Desk(const AppPaths &paths)
        : db(paths.databaseFile(), prompter)
    {
        state.CurrentUser = {QStringLiteral("1"), QStringLiteral("前台小周"), QString(), QStringLiteral("普通用户"),
                             QStringLiteral("有效")};
        db.TestConnection(); // the key derivation is paid once, as the program does
    }
    FailingPrompter prompter;
    ADOHelper db;
    AppState state;
};

void Exec(DbConnection &connection, const QString &sql, const QVariantList &values)
{
    SqlError error;
    if (!connection.exec(sql, {values, {}}, nullptr, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message));
        std::abort();
    }
}

void FeedGuest(DbConnection &connection, const QString &years, const QString &name, const QString &phone,
               const QString &idCard, const QString &remark)
{
    QueryResult known;
    SqlError error;
    if (!connection.query(GuestList::ExistsSql, {{name, idCard}, {}}, known, &error))
        std::abort();
    if (known.isEmpty())
        Exec(connection, GuestList::InsertSql, {years, name, phone, idCard, remark});
}

enum class Row { Without, With };

// The statements of a new receipt's save, in one write transaction, with or without its journal row.
void SaveStatements(benchmark::State &state, Row row)
{
    static int folderSerial = 0;
    Desk desk(MakeFolder(QStringLiteral("save%1").arg(++folderSerial)));
    DbConnection *connection = desk.db.Connection(QStringLiteral("ExecSQL"));
    if (connection == nullptr)
        std::abort();
    int serial = 0;
    for (auto _ : state) {
        const ReceiptForm form = SampleForm(++serial);
        const QString number = QStringLiteral("20190311%1").arg(serial, 6, 10, QLatin1Char('0'));
        SqlTransaction transaction(*connection);
        if (!transaction.isActive())
            std::abort();
        Exec(*connection,
             QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, "
                            "Bus, Grouptype, MainName, MainPhone, MainIDCard, HeadCount, AdultCount, ChildCount, "
                            "AdultPrice, ChildPrice, Total, RealTotal, RealTotalBig, Paytype, Remark, Creator, "
                            "PrintTimes)\nvalues (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {QStringLiteral("有效"),
              number,
              QStringLiteral("2019-03-11 09:30:00"),
              form.Destination,
              QStringLiteral("2019-03-12 07:00:00"),
              form.Bus,
              form.Grouptype,
              form.MainName,
              form.MainPhone,
              form.MainIDCard,
              QStringLiteral("5"),
              form.AdultCount,
              form.ChildCount,
              form.AdultPrice,
              form.ChildPrice,
              form.Total,
              form.RealTotal,
              QStringLiteral("贰仟陆佰壹拾元整"),
              form.Paytype,
              form.Remark,
              desk.state.CurrentUser.Realname,
              QStringLiteral("0")});
        for (int g = 0; g < kGuestRows; ++g) {
            const GuestRow &guest = form.Guests.at(g);
            if (guest.Years.isEmpty())
                continue;
            FeedGuest(*connection, guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark);
            Exec(*connection,
                 QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard, "
                                "Remark)\nvalues (?, ?, ?, ?, ?, ?, ?)"),
                 {g + 1, number, guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark});
        }
        FeedGuest(*connection, QStringLiteral("成人"), form.MainName, form.MainPhone, form.MainIDCard, QString());
        if (row == Row::With) {
            SqlError error;
            if (!Journal::Append(
                    *connection, desk.state.CurrentUser.Realname, JournalEvent::ReceiptIssued, number,
                    QStringLiteral("实收金额：") + form.RealTotal + QStringLiteral("，游客：") + form.MainName, &error))
                std::abort();
        }
        if (!transaction.commit())
            std::abort();
    }
}

void BM_SaveWithoutJournalRow(benchmark::State &state)
{
    SaveStatements(state, Row::Without);
}
BENCHMARK(BM_SaveWithoutJournalRow)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

void BM_SaveWithJournalRow(benchmark::State &state)
{
    SaveStatements(state, Row::With);
}
BENCHMARK(BM_SaveWithJournalRow)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

void BM_ReceiptSaverSave(benchmark::State &state)
{
    Desk desk(MakeFolder(QStringLiteral("saver")));
    ReceiptNumbering numbering(desk.db, desk.state.ReceiptNo);
    ReceiptSaver saver(desk.db, desk.state, numbering);
    QString number = numbering.GetNewReceiptNO();
    int serial = 0;
    for (auto _ : state) {
        ReceiptForm form = SampleForm(++serial);
        form.ReceiptNO = number;
        const ReceiptSaver::Result result = saver.SaveNew(form);
        if (result.outcome != ReceiptSaver::Outcome::Saved)
            std::abort();
        number = result.nextNumber;
    }
}
BENCHMARK(BM_ReceiptSaverSave)->Unit(benchmark::kMillisecond)->MinTime(2)->Repetitions(3);

// A day's events as a desk writes them, in turn.
JournalRow SampleEvent(int i)
{
    const auto &words = SampleVocabulary();
    JournalRow row;
    row.user = words.clerks[static_cast<std::size_t>(i) % words.clerks.size()];
    const QString number = QStringLiteral("20190311%1").arg(i, 6, 10, QLatin1Char('0'));
    switch (i % 5) {
    case 0:
    case 1:
        row.event = JournalEvent::ReceiptIssued;
        row.receiptNo = number;
        row.details = QStringLiteral("实收金额：%1，游客：%2")
                          .arg(words.prices[static_cast<std::size_t>(i) % words.prices.size()])
                          .arg(words.surnames[static_cast<std::size_t>(i) % words.surnames.size()] +
                               words.givenNames[static_cast<std::size_t>(i / 8) % words.givenNames.size()]);
        break;
    case 2:
        row.event = JournalEvent::ReceiptPrinted;
        row.receiptNo = number;
        row.details = QStringLiteral("模板：标准收据.fr3");
        break;
    case 3:
        row.event = JournalEvent::ReceiptModified;
        row.receiptNo = number;
        row.details = QStringLiteral("实收金额：2610 → 2580\n乘车地点：火车站广场 → 市体育馆东门");
        break;
    default:
        row.event = JournalEvent::LoginSucceeded;
        break;
    }
    return row;
}

// A file whose journal holds 1,000,000 rows, appended by the program's own routine.
const AppPaths &JournalFolder()
{
    static const AppPaths paths = [] {
        // QELVARO_BENCH_JOURNAL_DIR keeps the file between runs (made there when missing).
        const QString kept = qEnvironmentVariable("QELVARO_BENCH_JOURNAL_DIR");
        if (!kept.isEmpty() && QFile::exists(AppPaths(kept).databaseFile()))
            return AppPaths(kept);
        const AppPaths folder = kept.isEmpty() ? MakeFolder(QStringLiteral("journal")) : [&] {
            const AppPaths made(kept);
            if (!DeliveredData::Create(made, DatabaseKey()).ok)
                std::abort();
            return made;
        }();
        Desk desk(folder);
        DbConnection *connection = desk.db.Connection(QStringLiteral("ExecSQL"));
        if (connection == nullptr)
            std::abort();
        constexpr int kPerTransaction = 50000;
        for (int start = 0; start < kJournalRows; start += kPerTransaction) {
            SqlTransaction transaction(*connection);
            for (int i = start; i < start + kPerTransaction; ++i) {
                const JournalRow row = SampleEvent(i);
                if (!Journal::Append(*connection, row.user, row.event, row.receiptNo, row.details))
                    std::abort();
            }
            if (!transaction.commit())
                std::abort();
        }
        return folder;
    }();
    return paths;
}

void VerifyJournal(benchmark::State &state, bool secondConnectionKept)
{
    Desk desk(JournalFolder());
    DbConnection *connection = desk.db.Connection(QStringLiteral("GetQuery"));
    if (connection == nullptr)
        std::abort();
    JournalVerifier::ReadingPlan plan;
    if (secondConnectionKept) {
        // As the journal window does after its first 核验: the second reading connection is kept
        // between runs (opening one derives the file's key, about 130 ms of a processor).
        plan.secondConnection = &desk.db.SpareConnection();
        JournalVerifier::Verify(*connection, plan);
    }
    for (auto _ : state) {
        const JournalVerifier::Result result = JournalVerifier::Verify(*connection, plan);
        if (!result.intact() || result.rows != kJournalRows)
            std::abort();
    }
    state.counters["rows_per_s"] = benchmark::Counter(kJournalRows, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_VerifyJournal(benchmark::State &state)
{
    VerifyJournal(state, true);
}
BENCHMARK(BM_VerifyJournal)->Unit(benchmark::kMillisecond)->MinTime(3);

// The first 核验 of a window: the second connection is opened by the run.
void BM_VerifyJournalOpeningSecondConnection(benchmark::State &state)
{
    VerifyJournal(state, false);
}
BENCHMARK(BM_VerifyJournalOpeningSecondConnection)->Unit(benchmark::kMillisecond)->MinTime(3);

// Reading the rows 核验 reads, through the same cursor, without hashing: what the file itself costs.
void BM_ReadJournalRows(benchmark::State &state)
{
    Desk desk(JournalFolder());
    DbConnection *connection = desk.db.Connection(QStringLiteral("GetQuery"));
    if (connection == nullptr)
        std::abort();
    for (auto _ : state) {
        SqlCursor cursor;
        SqlError error;
        if (!connection->openCursor(QStringLiteral("select Seq, EventTime, UserName, Desk, Event, ReceiptNO, "
                                                   "Details, PrevHash, Hash from tb_Journal order by Seq"),
                                    {}, cursor, &error))
            std::abort();
        qint64 rows = 0;
        while (cursor.isOpen()) {
            QueryResult part;
            part.open(cursor.fieldNames());
            if (!cursor.fetch(part, 4096, &error))
                std::abort();
            rows += part.recordCount();
        }
        if (rows != kJournalRows)
            std::abort();
    }
    state.counters["rows_per_s"] = benchmark::Counter(kJournalRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReadJournalRows)->Unit(benchmark::kMillisecond)->MinTime(3);

// Reading the same rows through the connection's scan, as 核验 reads them, without hashing.
void BM_ScanJournalRows(benchmark::State &state)
{
    Desk desk(JournalFolder());
    DbConnection *connection = desk.db.Connection(QStringLiteral("GetQuery"));
    if (connection == nullptr)
        std::abort();
    for (auto _ : state) {
        SqlError error;
        qint64 rows = 0;
        qsizetype bytes = 0;
        if (!connection->scan(
                QStringLiteral("select Seq, EventTime, UserName, Desk, Event, ReceiptNO, "
                               "Details, PrevHash, Hash from tb_Journal order by Seq"),
                {},
                [&](const SqlRow &row) {
                    ++rows;
                    bytes += row.bytes(6).size();
                    return true;
                },
                &error))
            std::abort();
        if (rows != kJournalRows)
            std::abort();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows_per_s"] = benchmark::Counter(kJournalRows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanJournalRows)->Unit(benchmark::kMillisecond)->MinTime(3);

// Every row's hashed bytes (its content in hashed form, then its predecessor's hash), one after the
// other, read from the same file before timing.
struct HashedBytes
{
    QByteArray bytes;
    std::vector<qsizetype> ends;
};

const HashedBytes &JournalBytes()
{
    static const HashedBytes all = [] {
        HashedBytes bytes;
        bytes.ends.reserve(kJournalRows);
        Desk desk(JournalFolder());
        QueryResult rows;
        if (!desk.db.GetQuery(rows, QStringLiteral("select EventTime, UserName, Desk, Event, ReceiptNO, Details, "
                                                   "PrevHash from tb_Journal order by Seq")))
            std::abort();
        for (int i = 0; i < rows.recordCount(); ++i) {
            JournalRow row;
            row.eventTime = rows.text(i, 0);
            row.user = rows.text(i, 1);
            row.desk = rows.text(i, 2);
            row.event = rows.text(i, 3);
            row.receiptNo = rows.text(i, 4);
            row.details = rows.text(i, 5);
            JournalHash::AppendContent(bytes.bytes, row);
            bytes.bytes.append(QByteArray::fromHex(rows.text(i, 6).toLatin1()));
            bytes.ends.push_back(bytes.bytes.size());
        }
        if (bytes.ends.size() != static_cast<std::size_t>(kJournalRows))
            std::abort();
        return bytes;
    }();
    return all;
}

void BM_HashJournalBytes(benchmark::State &state)
{
    const HashedBytes &all = JournalBytes();
    for (auto _ : state) {
        qsizetype begin = 0;
        for (const qsizetype end : all.ends) {
            const QByteArray hash =
                JournalHash::Sha256(QByteArray::fromRawData(all.bytes.constData() + begin, end - begin));
            benchmark::DoNotOptimize(hash.constData());
            begin = end;
        }
    }
    state.counters["rows_per_s"] = benchmark::Counter(kJournalRows, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB_hashed"] = static_cast<double>(all.bytes.size()) / 1e6;
}
BENCHMARK(BM_HashJournalBytes)->Unit(benchmark::kMillisecond)->MinTime(3);

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Save with its journal row / the same save without", "BM_SaveWithJournalRow",
                 "BM_SaveWithoutJournalRow", "1.15");
    r.printRatio("The receipt saver's save / the same statements with the journal row", "BM_ReceiptSaverSave",
                 "BM_SaveWithJournalRow", nullptr);
    r.printRatio("核验 of 1,000,000 rows / hashing the same bytes alone", "BM_VerifyJournal", "BM_HashJournalBytes",
                 "1.5");
    r.printRatio("The first 核验 (opening its second connection) / hashing the same bytes alone",
                 "BM_VerifyJournalOpeningSecondConnection", "BM_HashJournalBytes", nullptr);
    r.printRatio("Reading the same rows from the file alone / hashing alone", "BM_ReadJournalRows",
                 "BM_HashJournalBytes", nullptr);
    r.printRatio("Scanning the same rows (as 核验 reads them, one connection) / hashing alone", "BM_ScanJournalRows",
                 "BM_HashJournalBytes", nullptr);
    const Measured *verify = r.find("BM_VerifyJournal");
    const Measured *hash = r.find("BM_HashJournalBytes");
    if (verify != nullptr && hash != nullptr)
        std::printf("核验: %.0f rows/s; the hash alone: %.0f rows/s\n", verify->counters.at("rows_per_s"),
                    hash->counters.at("rows_per_s"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
