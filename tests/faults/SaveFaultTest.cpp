// Receipts survive a killed program and concurrent program instances: a helper program saves
// receipts in a loop through the saving classes and is killed, raced and locked out.

#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "backup/DatabaseBackup.h"
#include "journal/JournalVerifier.h"
#include "storage/ADOHelper.h"
#include "storage/SqliteConnection.h"

#include "TestPgDatabase.h"
#include "storage/PgConnection.h"
#include "storage/ServerCopy.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

// What one run of the backup loop reported.
struct BackupRun
{
    QStringList made;
    QStringList failures;
};

BackupRun ReadBackupRun(const QByteArray &output)
{
    BackupRun run;
    for (const QByteArray &line : output.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("MADE ")))
            run.made.append(text.mid(5));
        else if (text.startsWith(QLatin1String("FAILED ")))
            run.failures.append(text.mid(7));
    }
    return run;
}

// Runs `program` with `args` in a mount namespace of its own where `folder` is a fresh file system
// of `kilobytes`: a disk that really runs full. Empty when this system allows no such namespace.
QByteArray RunOnSmallDisk(const QString &folder, int kilobytes, const QString &program, const QStringList &args,
                          bool *possible)
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    *possible = probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    if (!*possible)
        return {};
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The file system is mounted over the folder inside the namespace only; the folder's own
    // contents stay where they are, outside.
    process.start(
        QStringLiteral("unshare"),
        QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount -t tmpfs -o size=%1k tmpfs \"$1\" && shift && exec \"$@\"").arg(kilobytes),
                    QStringLiteral("sh"), folder, program} +
            args);
    if (!process.waitForFinished(120000))
        return {};
    return process.readAllStandardOutput();
}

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
    void twoProgramsBackingUpIntoOneFolderBothSucceed();
    void aFullDiskIsNamedWithTheRoomLeft();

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
    // The restored data's journal goes on from the backup's rows: the restore, then the other
    // program's save, one chain that verifies.
    SqliteConnection journal;
    SqlError error;
    QVERIFY(journal.open(file, {}, SqliteConnection::OpenMode::Existing, &error));
    const JournalVerifier::Result verified = JournalVerifier::Verify(journal);
    QVERIFY2(verified.intact(), qPrintable(verified.message));
    QCOMPARE(Column(journal, QStringLiteral("select Event from tb_Journal order by Seq desc limit 2")),
             QStringList({QStringLiteral("开单"), QStringLiteral("从备份恢复")}));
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

// Two program instances back up into the same folder at the same time: neither takes the other's
// file being written for a leftover, and every backup either reports is whole.
void SaveFaultTest::twoProgramsBackingUpIntoOneFolderBothSucceed()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    {
        Helper receipts(folder.dir(), 50);
        QVERIFY(receipts.process.waitForFinished(120000));
    }
    constexpr int kBackups = 20;
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 0; i < 2; ++i) {
        desks.push_back(std::make_unique<QProcess>());
        desks.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        desks.back()->start(QStringLiteral(BACKUP_LOOP_PROGRAM),
                            {folder.dir(), folder.paths().backupDir(), QString::number(kBackups)});
    }
    for (const auto &desk : desks) {
        QVERIFY(desk->waitForFinished(300000));
        const BackupRun run = ReadBackupRun(desk->readAllStandardOutput());
        QCOMPARE(run.failures, QStringList());
        QCOMPARE(run.made.size(), kBackups);
    }
    const QDir backups(folder.paths().backupDir());
    QCOMPARE(backups.entryList({QStringLiteral("*.part*")}, QDir::Files), QStringList());
    const QStringList kept = backups.entryList({QStringLiteral("Data_*.dll")}, QDir::Files);
    QVERIFY(!kept.isEmpty());
    for (const QString &name : kept) {
        const BackupCheck check = DatabaseBackup::Check(backups.filePath(name), {});
        QVERIFY2(check.ok, qPrintable(name + QStringLiteral(": ") + check.error));
        QCOMPARE(check.receipts, 50);
    }
}

// A disk that runs full says which folder and how much room is left, for a backup and for a save;
// nothing half-written is left behind, and the desk goes on once there is room.
void SaveFaultTest::aFullDiskIsNamedWithTheRoomLeft()
{
    TestProgramFolder folder(TestProgramFolder::Encryption::Plain);
    QVERIFY(folder.isValid());
    {
        Helper receipts(folder.dir(), 200);
        QVERIFY(receipts.process.waitForFinished(120000));
    }
    const QString backupDir = folder.paths().backupDir();
    QVERIFY(QDir().mkpath(backupDir));
    const qint64 dataSize = QFileInfo(folder.paths().databaseFile()).size();
    QVERIFY(dataSize > 64 * 1024);

    bool possible = false;
    const BackupRun run = ReadBackupRun(RunOnSmallDisk(backupDir, 32, QStringLiteral(BACKUP_LOOP_PROGRAM),
                                                       {folder.dir(), backupDir, QStringLiteral("1")}, &possible));
    if (!possible)
        QSKIP("this system allows no mount namespace (unshare -rm), so no small disk can be made");
    QCOMPARE(run.made, QStringList());
    QCOMPARE(run.failures.size(), 1);
    const QString text = run.failures.first();
    for (const QString &part : {QStringLiteral("磁盘空间不足"), QDir::toNativeSeparators(backupDir),
                                QStringLiteral("只剩"), QStringLiteral("这次需要约")})
        QVERIFY2(text.contains(part), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Unknown error")), qPrintable(text));

    // The data folder itself on a disk with no room for the next save: the copy of the data file
    // fills it up to a few pages.
    const QString program = QStringLiteral(SAVE_LOOP_PROGRAM);
    const QString script =
        QStringLiteral("cp -a \"$2/Data\" \"$2/Data.outside\" && mount -t tmpfs -o size=%1k tmpfs \"$2/Data\" && "
                       "cp -a \"$2/Data.outside/.\" \"$2/Data/\" && "
                       "(dd if=/dev/zero of=\"$2/Data/filler\" bs=4k 2>/dev/null; true) && "
                       "exec \"$1\" \"$2\" 1 %2")
            .arg((dataSize + 1023) / 1024 + 256)
            .arg(kDay);
    QProcess save;
    save.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    save.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                                           QStringLiteral("sh"), program, folder.dir()});
    QVERIFY(save.waitForFinished(120000));
    const QString output = QString::fromUtf8(save.readAllStandardOutput());
    QVERIFY2(output.contains(QStringLiteral("FAILED")) && !output.contains(QStringLiteral("SAVED")),
             qPrintable(output));
    for (const QString &part :
         {QStringLiteral("磁盘空间不足"), QDir::toNativeSeparators(folder.paths().dataDir()), QStringLiteral("只剩")})
        QVERIFY2(output.contains(part), qPrintable(output));
}
