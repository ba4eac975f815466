// Receipts survive a killed program and concurrent program instances: a helper program saves
// receipts in a loop through the saving classes and is killed, raced and locked out.

#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "backup/DatabaseBackup.h"
#include "storage/ADOHelper.h"
#include "storage/SqliteConnection.h"

#include "TestPgDatabase.h"
#include "storage/PgConnection.h"
#include "storage/ServerCopy.h"
#include <QElapsedTimer>
#include <QProcess>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include <csignal>

namespace {

const QString kDay = QStringLiteral("2026-03-11");

// What one helper process printed, complete lines only: a line cut off by the kill was never
// reported to anybody.
struct HelperOutput
{
    QByteArray pending;
    QStringList saved;
    int failed = 0;
    bool failureUnreported = false; // a FAILED line with no message since the previous save
    int messagesSinceLastSave = 0;

    void feed(const QByteArray &data)
    {
        pending += data;
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            if (line.startsWith(QLatin1String("SAVED "))) {
                saved.append(line.mid(6));
                messagesSinceLastSave = 0;
            } else if (line.startsWith(QLatin1String("FAILED "))) {
                ++failed;
                failureUnreported = failureUnreported || messagesSinceLastSave == 0;
                messagesSinceLastSave = 0;
            } else if (line.startsWith(QLatin1String("ERROR ")) || line.startsWith(QLatin1String("TIPS "))) {
                ++messagesSinceLastSave;
            }
        }
    }
};

class Helper
{
public:
    // `onRequest`: the program stays open and saves once per saveOnce().
    // `server`: a connection string of a PostgreSQL database that holds the data instead.
    Helper(const QString &programDir, int count, bool onRequest = false, const QString &server = {})
    {
        QObject::connect(&process, &QProcess::readyReadStandardOutput,
                         [this] { output.feed(process.readAllStandardOutput()); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (!server.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QELVARO_SAVE_LOOP_SERVER"), server);
            process.setProcessEnvironment(environment);
        }
        QStringList args = {programDir, QString::number(count), kDay};
        if (onRequest)
            args.append(QStringLiteral("wait"));
        process.start(QStringLiteral(SAVE_LOOP_PROGRAM), args);
    }

    // Asks for one save and waits until it is reported; true when it was saved.
    bool saveOnce()
    {
        const qsizetype saved = output.saved.size();
        const int failed = output.failed;
        process.write("\n");
        while (output.saved.size() == saved && output.failed == failed) {
            if (!process.waitForReadyRead(30000))
                return false;
            output.feed(process.readAllStandardOutput());
        }
        return output.saved.size() > saved;
    }

    // Reads until `lines` saves were reported; false when the program ended or stalled first.
    bool waitForSaves(int lines)
    {
        while (output.saved.size() < lines) {
            if (!process.waitForReadyRead(20000))
                return false;
            output.feed(process.readAllStandardOutput());
        }
        return true;
    }

    void kill()
    {
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(20000);
        output.feed(process.readAllStandardOutput());
    }

    QProcess process;
    HelperOutput output;
};

QStringList Column(SqliteConnection &connection, const QString &sql)
{
    QueryResult result;
    SqlError error;
    if (!connection.query(sql, {}, result, &error))
        return {QStringLiteral("query failed: ") + error.message};
    QStringList values;
    for (int row = 0; row < result.recordCount(); ++row)
        values.append(result.text(row, 0));
    return values;
}

} // namespace

class SaveFaultTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void killedSavesLoseNoReportedReceiptAndLeaveNoPartialOne();
    void concurrentSaversAndALockHolderLoseAndDuplicateNothing_data();
    void concurrentSaversAndALockHolderLoseAndDuplicateNothing();
    void backupLeavesTheProgramsReadLockInPlace();
    void aRestoreReachesAnotherRunningProgram();
    void tenDesksOnOneServerLoseAndDuplicateNothing_data();
    void tenDesksOnOneServerLoseAndDuplicateNothing();

private:
    // Checks the file's consistency; answers the stored receipt numbers.
    QStringList checkFile(const QString &file);
};

QStringList SaveFaultTest::checkFile(const QString &file)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(file, {}, SqliteConnection::OpenMode::Existing, &error)) {
        qWarning() << error.message;
        return {QStringLiteral("cannot open")};
    }
    [&] {
        QCOMPARE(Column(connection, QStringLiteral("PRAGMA integrity_check")), QStringList(QStringLiteral("ok")));
        // Unique and well formed numbers.
        QCOMPARE(Column(connection, QStringLiteral("select ReceiptNO from tb_ReceiptMain group by ReceiptNO "
                                                   "having count(*) > 1")),
                 QStringList());
        const QRegularExpression wellFormed(QStringLiteral("^20260311\\d{4}$"));
        for (const QString &number : Column(connection, QStringLiteral("select ReceiptNO from tb_ReceiptMain")))
            QVERIFY2(wellFormed.match(number).hasMatch(), qPrintable(number));
        // No receipt without both its guest rows, no guest row without its receipt.
        QCOMPARE(Column(connection, QStringLiteral("select m.ReceiptNO from tb_ReceiptMain m where (select count(*) "
                                                   "from tb_ReceiptDetail d where d.ReceiptNO = m.ReceiptNO) <> 2")),
                 QStringList());
        QCOMPARE(Column(connection, QStringLiteral("select count(*) from tb_ReceiptDetail d where not exists "
                                                   "(select 1 from tb_ReceiptMain m where m.ReceiptNO = d.ReceiptNO)")),
                 QStringList(QStringLiteral("0")));
    }();
    return Column(connection, QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id"));
}

void SaveFaultTest::killedSavesLoseNoReportedReceiptAndLeaveNoPartialOne()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QStringList reported;
    for (int run = 0; run < 25; ++run) {
        Helper helper(folder.dir(), 100000);
        QVERIFY(helper.process.waitForStarted());
        // The kill lands at a random moment: at start-up, or after some saves, somewhere in a save.
        const int saves = static_cast<int>(random.bounded(6));
        QVERIFY2(helper.waitForSaves(saves), qPrintable(QStringLiteral("run %1").arg(run)));
        QThread::usleep(random.bounded(3000));
        helper.kill();
        QVERIFY(!helper.output.failureUnreported);
        reported += helper.output.saved;

        const QStringList stored = checkFile(folder.paths().databaseFile());
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("after run %1").arg(run)));
        const QSet<QString> storedSet(stored.begin(), stored.end());
        for (const QString &number : reported)
            QVERIFY2(storedSet.contains(number), qPrintable(QStringLiteral("run %1 lost %2").arg(run).arg(number)));
    }
    QVERIFY(!reported.isEmpty());
}

void SaveFaultTest::concurrentSaversAndALockHolderLoseAndDuplicateNothing_data()
{
    QTest::addColumn<QString>("begin");
    QTest::newRow("write lock") << QStringLiteral("BEGIN IMMEDIATE");
    QTest::newRow("exclusive lock") << QStringLiteral("BEGIN EXCLUSIVE");
}

void SaveFaultTest::concurrentSaversAndALockHolderLoseAndDuplicateNothing()
{
    QFETCH(QString, begin);
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    const QString file = folder.paths().databaseFile();
    constexpr int kSaves = 100;
    // A third connection holds the lock, with a write of its own pending, from before the savers
    // start until each of them has failed at least once (its busy timeout ran out).
    SqliteConnection locker;
    SqlError error;
    QVERIFY(locker.open(file, {}, SqliteConnection::OpenMode::Existing, &error));
    QVERIFY(locker.exec(begin, {}, nullptr, &error));
    QVERIFY(locker.exec(QStringLiteral("insert into tb_Remark (Name) values ('lock holder')"), {}, nullptr, &error));

    Helper first(folder.dir(), kSaves);
    Helper second(folder.dir(), kSaves);
    QVERIFY(first.process.waitForStarted() && second.process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(first.output.failed >= 1 && second.output.failed >= 1, 30000);
    locker.rollbackAll();
    locker.close();

    QTRY_VERIFY_WITH_TIMEOUT(
        first.process.state() == QProcess::NotRunning && second.process.state() == QProcess::NotRunning, 60000);
    first.output.feed(first.process.readAllStandardOutput());
    second.output.feed(second.process.readAllStandardOutput());

    for (const Helper *helper : {&first, &second}) {
        QCOMPARE(helper->output.saved.size() + helper->output.failed, kSaves);
        QVERIFY(helper->output.failed >= 1);
        QVERIFY(!helper->output.failureUnreported);
    }
    QStringList reported = first.output.saved + second.output.saved;
    QStringList stored = checkFile(file);
    QVERIFY(!QTest::currentTestFailed());
    // Exactly the reported saves are stored: every failed one was rolled back.
    reported.sort();
    stored.sort();
    QCOMPARE(stored, reported);

    SqliteConnection reader;
    QVERIFY(reader.open(file, {}, SqliteConnection::OpenMode::Existing, &error));
    QCOMPARE(Column(reader, QStringLiteral("select count(*) from tb_Remark where Name = 'lock holder'")),
             QStringList(QStringLiteral("0")));
}

// A backup reads the data file's bytes while the program may be reading it too. Another program
// must stay unable to write until the reading ends: a descriptor of the data file closed behind
// the engine's back would have dropped the read lock with it.
void SaveFaultTest::backupLeavesTheProgramsReadLockInPlace()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    const QString file = folder.paths().databaseFile();
    SqliteConnection reader;
    SqlError error;
    QVERIFY(reader.open(file, {}, SqliteConnection::OpenMode::Existing, &error));
    QVERIFY(reader.exec(QStringLiteral("BEGIN"), {}, nullptr, &error));
    QCOMPARE(Column(reader, QStringLiteral("select count(*) from tb_ReceiptMain")), QStringList(QStringLiteral("0")));

    ScriptedPrompter prompter;
    ADOHelper db(file, prompter);
    db.SetDBPwdEmpty(true);
    DatabaseBackup backup(db, folder.paths().backupDir(), {});
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    QVERIFY(DatabaseBackup::Check(made.file, {}).ok);

    {
        Helper locked(folder.dir(), 1);
        QVERIFY(locked.process.waitForFinished(60000));
        locked.output.feed(locked.process.readAllStandardOutput());
        QCOMPARE(locked.output.saved, QStringList());
        QCOMPARE(locked.output.failed, 1);
    }
    reader.rollbackAll();
    Helper free(folder.dir(), 1);
    QVERIFY(free.process.waitForFinished(60000));
    free.output.feed(free.process.readAllStandardOutput());
    QCOMPARE(free.output.saved.size(), 1);
    QCOMPARE(checkFile(file), free.output.saved);
}

// A restore while another program instance runs on the same file. While the data is replaced, that
// program's save waits for the lock and fails with a message; afterwards its saves land in the
// restored data, under numbers it has not handed out before.
void SaveFaultTest::aRestoreReachesAnotherRunningProgram()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    const QString file = folder.paths().databaseFile();
    ScriptedPrompter prompter;
    ADOHelper db(file, prompter);
    db.SetDBPwdEmpty(true);
    DatabaseBackup backup(db, folder.paths().backupDir(), {});
    const TUser super = {QStringLiteral("1"), QStringLiteral("张三"), QString(), QStringLiteral("超级管理员"),
                         QStringLiteral("有效")};

    Helper other(folder.dir(), 100, true);
    QVERIFY(other.process.waitForStarted());
    QVERIFY(other.saveOnce());
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    QVERIFY(other.saveOnce()); // after the backup: the restore takes it out of the data

    int savedDuring = -1;
    const DatabaseBackup::Result restored = backup.Restore(super, made.file, [&](qint64, qint64) {
        if (savedDuring < 0)
            savedDuring = other.saveOnce() ? 1 : 0;
    });
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QCOMPARE(savedDuring, 0);
    QVERIFY(!other.output.failureUnreported);
    QVERIFY(other.saveOnce());
    other.process.closeWriteChannel();
    QVERIFY(other.process.waitForFinished(20000));
    other.output.feed(other.process.readAllStandardOutput());

    const QStringList saved = other.output.saved;
    QCOMPARE(saved.size(), 3);
    QCOMPARE(checkFile(file), QStringList({saved.at(0), saved.at(2)}));
    QVERIFY(!QTest::currentTestFailed());
    QVERIFY(saved.at(2) != saved.at(1));
    // The receipt saved after the backup is in the copy taken before the restore.
    QCOMPARE(checkFile(restored.file), saved.mid(0, 2));
}

QTEST_GUILESS_MAIN(SaveFaultTest)
void SaveFaultTest::tenDesksOnOneServerLoseAndDuplicateNothing_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("steady") << false;
    QTest::newRow("server restarted meanwhile") << true;
}

void SaveFaultTest::tenDesksOnOneServerLoseAndDuplicateNothing()
{
    // Ten desks of the network version save at once, each drawing its shown number as the editor
    // does; in the second run the server restarts in the middle.
    QFETCH(bool, restart);
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    TestPgDatabase database;
    if (!database.isReady()) {
        if (TestPgDatabase::Required())
            QFAIL(qPrintable(database.skipReason()));
        QSKIP(qPrintable(database.skipReason()));
    }
    PgConnection server;
    {
        SqliteConnection source;
        SqlError error;
        QVERIFY(source.open(folder.paths().databaseFile(), {}, SqliteConnection::OpenMode::Existing, &error));
        QVERIFY2(server.open(database.conninfo(), &error), qPrintable(error.message));
        const ServerCopy::Result copied = ServerCopy::Copy(source, server);
        QVERIFY2(copied.ok, qPrintable(copied.error));
    }
    constexpr int kDesks = 10;
    constexpr int kSaves = 1000;
    std::vector<std::unique_ptr<Helper>> desks;
    for (int i = 0; i < kDesks; ++i)
        desks.push_back(std::make_unique<Helper>(folder.dir(), kSaves, false, database.conninfo()));
    auto savedSoFar = [&desks] {
        qsizetype saved = 0;
        for (const auto &desk : desks)
            saved += desk->output.saved.size();
        return saved;
    };
    if (restart) {
        QTRY_VERIFY_WITH_TIMEOUT(savedSoFar() >= kDesks * kSaves / 3, 300000);
        QProcess restarter;
        restarter.start(QStringLiteral("pg_ctlcluster"),
                        {qEnvironmentVariable("PGVERSION"), QStringLiteral("regress"), QStringLiteral("restart"),
                         QStringLiteral("-m"), QStringLiteral("fast")});
        if (!restarter.waitForFinished(60000) || restarter.exitCode() != 0) {
            for (auto &desk : desks)
                desk->kill();
            QSKIP("the test server cannot be restarted from here (pg_ctlcluster of pg_virtualenv's cluster)");
        }
    }
    QElapsedTimer clock;
    clock.start();
    for (auto &desk : desks) {
        QVERIFY(desk->process.waitForFinished(600000));
        desk->output.feed(desk->process.readAllStandardOutput());
    }
    qInfo("%d desks, %d saves each: %lld ms after the start of waiting", kDesks, kSaves,
          static_cast<long long>(clock.elapsed()));

    QStringList reported;
    int failed = 0;
    for (const auto &desk : desks) {
        QVERIFY(!desk->output.failureUnreported); // every failure said why
        reported += desk->output.saved;
        failed += desk->output.failed;
    }
    QCOMPARE(reported.size() + failed, kDesks * kSaves);
    QVERIFY(restart || failed == 0);
    QueryResult rows;
    SqlError error;
    // The test's own connection went down with a restart too: the first statement says so, the
    // next one connects again.
    auto ask = [&](const QString &sql) {
        return server.query(sql, {}, rows, &error) || server.query(sql, {}, rows, &error);
    };
    QVERIFY2(ask(QStringLiteral("select ReceiptNO from tb_ReceiptMain")), qPrintable(error.message));
    QStringList stored;
    for (int row = 0; row < rows.recordCount(); ++row)
        stored.append(rows.text(row, 0));
    // Nothing lost, nothing stored twice, nothing stored that was not reported saved.
    QCOMPARE(stored.size(), reported.size());
    QCOMPARE(QSet<QString>(stored.begin(), stored.end()), QSet<QString>(reported.begin(), reported.end()));
    // No receipt without both its guest rows.
    QVERIFY(ask(QStringLiteral("select count(*) from tb_ReceiptMain m where (select count(*) from "
                               "tb_ReceiptDetail d where d.ReceiptNO = m.ReceiptNO) <> 2")));
    QCOMPARE(rows.text(0, 0), QStringLiteral("0"));
    // Gapless: the day's numbers run from 1 without a hole.
    QList<int> counters;
    for (const QString &number : stored) {
        QVERIFY2(number.startsWith(QLatin1String("20260311")), qPrintable(number));
        counters.append(number.mid(8).toInt());
    }
    std::sort(counters.begin(), counters.end());
    for (int i = 0; i < counters.size(); ++i)
        QCOMPARE(counters.at(i), i + 1);
}

#include "SaveFaultTest.moc"
