// The network version against the floor of raw libpq over the server's local socket: 100,000
// receipts into the history grid (at most 1.3 times stepping the same rows with libpq), and one save
// with five guests (at most 1.5 times the same statements through libpq in one transaction).
// Needs a PostgreSQL server reachable through libpq's PG* variables (run it under pg_virtualenv);
// it makes and drops a database of its own.

#include "history/GridLoader.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/PgConnection.h"
#include "storage/PgDialect.h"
#include "storage/ServerCopy.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "SampleForms.h"
#include "SampleReceipts.h"
#include "WidgetBench.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <QDir>
#include <QTemporaryDir>
#include <QVarLengthArray>

#include <cstdio>
#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace {

// The row count every list benchmark expects; it is also the number of receipts MakeReceiptFolder
// is asked for, so each iteration aborts unless exactly this many rows come back.
constexpr int kReceipts = 100000;
// Written in the program's SQLite dialect (IfNull): the program's path passes it to ADOHelper
// unchanged, while the raw floor runs it through PgDialect::Translate first.
const char *const kListSql = "select * from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1 order by id desc";
const QString kDatabase = QStringLiteral("qelvaro_bench");

// Declared ahead because Conninfo uses it to create the login role.
void Admin(const QString &sql);

// Over the server's local socket where it has one (as a desk beside its server would), as the
// operating-system user that the socket's peer authentication knows; else as the PG* variables say.
QString Conninfo()
{
    const QString socketDir = QStringLiteral("/var/run/postgresql");
    QString conninfo = QStringLiteral("dbname=") + kDatabase;
    // When getpwuid finds no entry, or the socket folder is absent, only dbname is set and libpq
    // takes host and user from the PG* variables.
    const passwd *user = getpwuid(geteuid());
    if (QDir(socketDir).exists() && user != nullptr) {
        const QString name = QString::fromLocal8Bit(user->pw_name);
        // The role is created only if missing, so repeated calls are harmless; ServerDatabase
        // calls Conninfo three times during setup.
        Admin(QStringLiteral("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '%1') THEN "
                             "CREATE ROLE \"%1\" SUPERUSER LOGIN; END IF; END$$")
                  .arg(name));
        // For an operating-system user named clerk this gives "dbname=qelvaro_bench
        // host=/var/run/postgresql user=clerk".
        conninfo += QStringLiteral(" host=") + socketDir + QStringLiteral(" user=") + name;
    }
    return conninfo;
}

// Connects to the postgres database rather than kDatabase, because PostgreSQL refuses to drop the
// database a session is connected to; any status other than PGRES_COMMAND_OK, including a failed
// connection, prints libpq's message and aborts the run.
void Admin(const QString &sql)
{
    PGconn *conn = PQconnectdb("dbname=postgres");
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    // The message is read before PQfinish, since it belongs to the connection being closed.
    if (!ok)
        std::fprintf(stderr, "%s", PQerrorMessage(conn));
    PQclear(result);
    PQfinish(conn);
    if (!ok)
        std::abort();
}

// The server database with kReceipts receipts, made once per run from the sample file.
const QString &ServerDatabase()
{
    // The lambda runs on the first call only, so every benchmark in the run shares one database
    // and later calls just return the cached string.
    static const QString conninfo = [] {
        // WITH (FORCE) ends sessions left by an earlier aborted run, so the drop does not fail on
        // them.
        Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase + QStringLiteral(" WITH (FORCE)"));
        // Copying from template0 lets the encoding be set to UTF8 whatever template1 uses.
        Admin(QStringLiteral("CREATE DATABASE ") + kDatabase + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"));
        // The temporary folder and its SQLite file exist only as the source of the copy and are
        // removed when the lambda returns.
        QTemporaryDir dir;
        const QString file = MakeReceiptFolder(dir.path(), kReceipts);
        SqliteConnection source;
        PgConnection server;
        SqlError error;
        if (!source.open(file, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error) ||
            !server.open(Conninfo(), &error))
            std::abort();
        const ServerCopy::Result copied = ServerCopy::Copy(source, server);
        if (!copied.ok) {
            std::fprintf(stderr, "%s\n", copied.error.toUtf8().constData());
            std::abort();
        }
        // Settled before anything is timed: no background analysis of the fresh rows meanwhile.
        PGconn *maintenance = PQconnectdb(Conninfo().toUtf8().constData());
        // The result is discarded; a failed VACUUM does not stop the run.
        PQclear(PQexec(maintenance, "VACUUM ANALYZE"));
        PQfinish(maintenance);
        return Conninfo();
    }();
    return conninfo;
}

PGconn *RawConnection()
{
    // Going through ServerDatabase means a raw benchmark builds the database itself if it happens
    // to run first.
    PGconn *conn = PQconnectdb(ServerDatabase().toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK)
        std::abort();
    // UTF8 matches the toUtf8 byte arrays and the Chinese literals that BM_RawLibpqSave sends as
    // parameters.
    PQsetClientEncoding(conn, "UTF8");
    return conn;
}

// The floor: the list query through libpq, every cell of every row read into locals.
void BM_RawLibpqList(benchmark::State &state)
{
    PGconn *conn = RawConnection();
    // Translated once outside the loop, so only the query and the reading of cells are timed.
    const QByteArray sql = PgDialect::Translate(QString::fromLatin1(kListSql)).sql.toUtf8();
    for (auto _ : state) {
        PGresult *rows = PQexecParams(conn, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        const int count = PQntuples(rows);
        const int columns = PQnfields(rows);
        long long bytes = 0;
        for (int row = 0; row < count; ++row) {
            for (int c = 0; c < columns; ++c)
                bytes += PQgetisnull(rows, row, c) ? 0 : PQgetlength(rows, row, c) + (PQgetvalue(rows, row, c)[0] != 0);
        }
        benchmark::DoNotOptimize(bytes);
        PQclear(rows);
        if (count != kReceipts)
            std::abort();
    }
    PQfinish(conn);
}
BENCHMARK(BM_RawLibpqList)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ServerListIntoGrid(benchmark::State &state)
{
    FailingPrompter prompter;
    // Made with an empty file path; UseServer then points it at the PostgreSQL database.
    ADOHelper db(QString(), prompter);
    db.UseServer(ServerDatabase());
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());
    // Opening the connection here keeps that work out of the timed loop.
    db.TestConnection();
    const QString sql = QString::fromLatin1(kListSql);
    for (auto _ : state) {
        QueryResult query;
        db.GetQuery(query, sql);
        // A fresh QueryResult each iteration is moved into the grid and replaces the previous
        // rows.
        grid.setRows(std::move(query));
        if (grid.model()->rowCount() != kReceipts)
            std::abort();
    }
}
BENCHMARK(BM_ServerListIntoGrid)->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_ServerListIntoGridInParts(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(QString(), prompter);
    db.UseServer(ServerDatabase());
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());
    GridLoader loader(db, &grid);
    db.TestConnection();
    const QString sql = QString::fromLatin1(kListSql);
    for (auto _ : state) {
        // Each start reloads from scratch on the same grid and loader.
        loader.start(sql, {}, QString(), nullptr);
        // The loader delivers rows in parts through the event loop, so the time includes the event
        // processing between parts.
        while (loader.isLoading())
            QCoreApplication::processEvents();
        if (grid.model()->rowCount() != kReceipts)
            std::abort();
    }
}
BENCHMARK(BM_ServerListIntoGridInParts)->Unit(benchmark::kMillisecond)->MinTime(3);

// One save through the program: the numbering row locked, the number checked, the receipt, five
// guest rows and the guests not yet known, then the next number drawn.
void BM_ServerSave(benchmark::State &state)
{
    FailingPrompter prompter;
    ADOHelper db(QString(), prompter);
    db.UseServer(ServerDatabase());
    AppState appState;
    appState.CurrentUser = {QStringLiteral("1"), QStringLiteral("前台小周"), QString(), QStringLiteral("普通用户"),
                            QStringLiteral("有效")};
    ReceiptNumbering numbering(db, appState.ReceiptNo);
    ReceiptSaver saver(db, appState, numbering);
    // Static so the serial keeps rising across the repeated calls Google Benchmark makes to this
    // function, giving each SampleForm a new serial.
    static int serial = 0;
    // Only the first number is drawn outside the loop; every later one comes from the previous
    // save's nextNumber, so drawing it is timed with the save.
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
BENCHMARK(BM_ServerSave)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same statements through raw libpq, prepared once, in one transaction, and the next number's
// three statements after it.
void BM_RawLibpqSave(benchmark::State &state)
{
    PGconn *conn = RawConnection();
    auto prepare = [conn](const char *name, const char *sql) {
        PGresult *made = PQprepare(conn, name, sql, 0, nullptr);
        if (PQresultStatus(made) != PGRES_COMMAND_OK)
            std::abort();
        PQclear(made);
    };
    prepare("lock", "select CurrNum from tb_ReceiptNO for update");
    prepare("taken", "select ReceiptNO from tb_ReceiptMain where ReceiptNO = $1 limit 1");
    prepare("main", "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, Bus, "
                    "Grouptype, MainName, MainPhone, MainIDCard, HeadCount, AdultCount, ChildCount, AdultPrice, "
                    "ChildPrice, Total, RealTotal, RealTotalBig, Paytype, Remark, Creator, PrintTimes) values ($1, $2, "
                    "$3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, $18, $19, $20, $21, $22)");
    prepare("known", "select ID from tb_Guest where Name = $1 and IDCard = $2");
    prepare("guest", "insert into tb_Guest (Years, Name, Phone, IDCard, Remark) values ($1, $2, $3, $4, $5)");
    prepare("detail", "insert into tb_ReceiptDetail (\"index\", ReceiptNO, Years, Name, Phone, IDCard, Remark) "
                      "values ($1, $2, $3, $4, $5, $6, $7)");
    prepare("scheme", "select CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum from tb_ReceiptNO");
    prepare("count", "update tb_ReceiptNO set CurrDay = $1, CurrNum = $2");
    // The QByteArrays in the initializer list live until the call returns, so the stored pointers
    // stay valid through PQexecPrepared; 24 inline slots cover the 22 parameters of "main". Null
    // lengths and formats send every parameter as text.
    auto run = [conn](const char *name, std::initializer_list<QByteArray> values) {
        QVarLengthArray<const char *, 24> params;
        for (const QByteArray &value : values)
            params.append(value.constData());
        PGresult *result =
            PQexecPrepared(conn, name, static_cast<int>(params.size()), params.constData(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(result);
        // The selects end in PGRES_TUPLES_OK and the inserts and update in PGRES_COMMAND_OK; both
        // count as success.
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(conn));
            std::abort();
        }
        PQclear(result);
    };
    // Results of BEGIN and COMMIT are not checked.
    auto exec = [conn](const char *sql) { PQclear(PQexec(conn, sql)); };
    // A separate counter starting well above BM_ServerSave's, so the first receipt here is
    // R500001.
    static int serial = 500000;
    for (auto _ : state) {
        const ReceiptForm form = SampleForm(++serial);
        const QByteArray number = QByteArray("R") + QByteArray::number(serial);
        exec("BEGIN");
        // The FOR UPDATE lock on the numbering row is held until COMMIT, as in the program's save.
        run("lock", {});
        run("taken", {number});
        run("main", {"有效",
                     number,
                     "2019-03-11 09:30:00",
                     form.Destination.toUtf8(),
                     "2019-03-12 07:00:00",
                     form.Bus.toUtf8(),
                     form.Grouptype.toUtf8(),
                     form.MainName.toUtf8(),
                     form.MainPhone.toUtf8(),
                     "",
                     "5",
                     "4",
                     "1",
                     "580",
                     "290",
                     "2610",
                     "2610",
                     "贰仟陆佰壹拾元整",
                     "现金",
                     "",
                     "前台小周",
                     "0"});
        // at() throws if SampleForm yields fewer than five guests.
        for (int g = 0; g < 5; ++g) {
            const GuestRow &guest = form.Guests.at(static_cast<std::size_t>(g));
            run("known", {guest.Name.toUtf8(), guest.IDCard.toUtf8()});
            run("guest", {guest.Years.toUtf8(), guest.Name.toUtf8(), guest.Phone.toUtf8(), guest.IDCard.toUtf8(), ""});
            run("detail", {QByteArray::number(g + 1), number, guest.Years.toUtf8(), guest.Name.toUtf8(),
                           guest.Phone.toUtf8(), guest.IDCard.toUtf8(), ""});
        }
        // The main contact is looked up and inserted as a guest too, with an empty ID card.
        run("known", {form.MainName.toUtf8(), ""});
        run("guest", {"成人", form.MainName.toUtf8(), form.MainPhone.toUtf8(), "", ""});
        exec("COMMIT");
        // These three run after COMMIT, outside the transaction: read the scheme, check that a
        // candidate number is free, then store the new counter.
        run("scheme", {});
        run("taken", {number + "x"});
        run("count", {"20190311", QByteArray::number(serial)});
    }
    PQfinish(conn);
}
BENCHMARK(BM_RawLibpqSave)->Unit(benchmark::kMillisecond)->MinTime(3);

void PrintRatios(const RatioReporter &r)
{
    // Both list variants are measured against the same raw floor with the same 1.3 target.
    r.printRatio("Server list into grid / raw libpq", "BM_ServerListIntoGrid", "BM_RawLibpqList", "1.3");
    r.printRatio("Server list into grid a part at a time / raw libpq", "BM_ServerListIntoGridInParts",
                 "BM_RawLibpqList", "1.3");
    r.printRatio("Server save with five guests / raw libpq", "BM_ServerSave", "BM_RawLibpqSave", "1.5");
}

} // namespace

int main(int argc, char **argv)
{
    RatioReporter reporter(PrintRatios);
    const int code = RunWidgetBenchmarks(argc, argv, reporter);
    // Dropped after all benchmarks, whatever their exit code; a run that aborted earlier leaves
    // the database behind, and the next run's ServerDatabase drops it first.
    Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + kDatabase + QStringLiteral(" WITH (FORCE)"));
    return code;
}
