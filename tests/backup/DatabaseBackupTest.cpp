/*
 * Tests DatabaseBackup: checked copies of the data file named by their time, when automatic
 * backups are due, which backups retention keeps, how failures are reported, and restores with
 * their checks, permissions, journal row and effect on receipt numbering. Each test starts from
 * init, which builds a plain AppFixture with a super administrator signed in, plus a
 * ReceiptNumbering and a ReceiptSaver on the fixture's connection. Every clock, in the backups,
 * the numbering and the other instances, reads m_now, so tests move time by assigning it.
 * NumbersIn, Digest and OtherInstance look at the files from outside the program's own connection.
 */
#include "backup/DatabaseBackup.h"
#include "AppFixture.h"
#include "DataFileFaults.h"
#include "journal/JournalHead.h"
#include "journal/JournalVerifier.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "storage/DatabaseKey.h"
#include "storage/DatabaseSecret.h"
#include "storage/SqliteConnection.h"

#include <sqlite3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The receipt numbers of a file, read by a connection of its own.
QStringList NumbersIn(const QString &file, const QByteArray &key)
{
    // Opens the file as Existing with the given key and reads the receipt numbers in id order. On
    // failure it returns a single entry holding the error, so a failing QCOMPARE on the list shows
    // why the file could not be read.
    SqliteConnection connection;
    QueryResult result;
    SqlError error;
    if (!connection.open(file, key, SqliteConnection::OpenMode::Existing, &error) ||
        !connection.query(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id"), {}, result, &error))
        return {QStringLiteral("unreadable: ") + error.message};
    QStringList numbers;
    for (int row = 0; row < result.recordCount(); ++row)
        numbers.append(result.text(row, 0));
    return numbers;
}

// Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened. It is
// used to tell whether a file's bytes changed.
QByteArray Digest(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// Another program instance on the same data file: a connection, numbering and saving of its own.
struct OtherInstance
{
    // Members are built in declaration order, and the initializer list depends on it: db takes the
    // prompter, numbering takes the state's ReceiptNo, and saver takes all three. Reordering the
    // fields below would pass them objects that are not yet constructed.
    OtherInstance(const QString &file, bool plain, ReceiptNumbering::Clock clock)
        : db(file, prompter)
        , numbering(db, state.ReceiptNo, std::move(clock))
        , saver(db, state, numbering)
    {
        // The key setting must match the file: plain for a plain data file, keyed otherwise, or
        // this instance's opens would use the wrong key.
        db.SetDBPwdEmpty(plain);
        // Gives this instance a signed-in user of its own, as a second desk would have, so its
        // SaveNew has a current user.
        state.CurrentUser = {QStringLiteral("2"), QStringLiteral("李丽"), QString(), QStringLiteral("普通用户"),
                             QStringLiteral("有效")};
    }

    ScriptedPrompter prompter;
    ADOHelper db;
    AppState state;
    ReceiptNumbering numbering;
    ReceiptSaver saver;
};

} // namespace

class DatabaseBackupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void backupIsCheckedEncryptedLikeTheDataFileAndNamedByTime_data();
    void backupIsCheckedEncryptedLikeTheDataFileAndNamedByTime();
    void backupIsMadeOnlyWhenTheNewestIsOlderThanTheInterval();
    void retentionKeepsNewestDailyAndMonthlyBackups();
    void retentionNeverDeletesTheNewestBackup();
    void failureIsReportedOnceAndLeavesTheDataFileAlone();
    void aFullDiskLeavesNoHalfWrittenBackup();
    void aFileInWalModeIsNotCopied();
    void restoreBringsBackExactlyTheReceiptsOfThatMoment();
    void restoreIsRefusedBelowTheSuperAdministratorAndForUncheckedBackups();
    void anotherProgramInstanceSavesIntoTheRestoredData_data();
    void anotherProgramInstanceSavesIntoTheRestoredData();
    void nothingIsSavedBetweenTheCopyOfTheDataAndTheRestore();
    void numberingCarriesOnAfterEveryNumberIssuedBeforeTheRestore_data();
    void numberingCarriesOnAfterEveryNumberIssuedBeforeTheRestore();
    void theQuestionBeforeARestoreSaysWhatWouldBeLost();
    void retentionKeepsTheCopyTakenBeforeARestore();
    void retentionKeepsTheOnlyCopyOfTheNewestReceipts();
    void aDamagedDataFileIsRestoredOverAndKeptAsItsBytes_data();
    void aDamagedDataFileIsRestoredOverAndKeptAsItsBytes();
    void restoredDataFileKeepsItsPermissions_data();
    void restoredDataFileKeepsItsPermissions();
    void temporaryFilesOfRunningProgramsAreLeftAlone();
    void backupsAreForTheOwnerAloneWhateverTheUmask();
    void aDamagedDataFileIsNamedAsSuchWhenBackingUp();
    void aRestoreIsJournaledAndKeepsTheReceiptCheckKey();
    void noAutomaticBackupWhileARestoreRuns();
    void aRestoreTheProgramCannotOpenAfterwardsIsAFailure();

private:
    void makeFixture(TestProgramFolder::Encryption encryption);
    ReceiptForm sampleForm() const;
    QString saveReceipt();
    QStringList receiptNumbers();
    QString backupDir() const { return m_app->folder.paths().backupDir(); }
    DatabaseBackup makeBackup(BackupSettings settings = {});

    // These objects are created by makeFixture and deleted by cleanup. The saver and the numbering
    // refer to the fixture, so they are deleted before it.
    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    ReceiptSaver *m_saver = nullptr;
    const QDateTime kStart = QDateTime(QDate(2026, 3, 11), QTime(9, 30, 0));
    // The only clock in the test. Every lambda given to the numbering, the backups and the other
    // instances reads it through this, so assigning it moves them all.
    QDateTime m_now = kStart;
};

void DatabaseBackupTest::init()
{
    // Tests advance m_now, so each test must start from kStart again.
    m_now = kStart;
    // Plain files unless the key matters: every keyed open pays the key derivation.
    makeFixture(TestProgramFolder::Encryption::Plain);
}

void DatabaseBackupTest::makeFixture(TestProgramFolder::Encryption encryption)
{
    // A test may call makeFixture again to switch encryption, so cleanup first removes the fixture
    // that init built.
    cleanup();
    m_app = new AppFixture(encryption);
    // The connection's key setting follows how the folder was made: no key for a plain file.
    m_app->db.SetDBPwdEmpty(encryption == TestProgramFolder::Encryption::Plain);
    // Restore is permitted only for this role, as the refusal test shows with two lower roles.
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    m_saver = new ReceiptSaver(m_app->db, m_app->state, *m_numbering);
}

void DatabaseBackupTest::cleanup()
{
    // Deletion runs in reverse order of construction: the saver uses the numbering, and both use
    // the fixture's connection and state.
    delete m_saver;
    delete m_numbering;
    delete m_app;
    m_saver = nullptr;
    m_numbering = nullptr;
    m_app = nullptr;
}

DatabaseBackup DatabaseBackupTest::makeBackup(BackupSettings settings)
{
    // The clock lambda reads m_now on every call, so a backup made later in the test sees whatever
    // time the test has set.
    return DatabaseBackup(m_app->db, backupDir(), settings, [this] { return m_now; });
}

ReceiptForm DatabaseBackupTest::sampleForm() const
{
    ReceiptForm form;
    form.ReceiptDate = m_now.date();
    form.ReceiptTime = m_now.time();
    form.Destination = QStringLiteral("长城一日游");
    form.StartDate = m_now.date();
    form.StartTime = QTime(7, 0);
    form.AdultPrice = QStringLiteral("300");
    form.ChildPrice = QStringLiteral("0");
    form.Grouptype = QStringLiteral("散客随团");
    form.MainName = QStringLiteral("李四");
    form.AdultCount = QStringLiteral("1");
    form.ChildCount = QStringLiteral("0");
    form.RealTotal = QStringLiteral("300");
    form.Paytype = QStringLiteral("现金");
    form.Guests[0] = {QStringLiteral("成人"), QStringLiteral("王五"), {}, {}, {}};
    return form;
}

QString DatabaseBackupTest::saveReceipt()
{
    // Each call saves sampleForm, which takes its date and time from m_now.
    const ReceiptSaver::Result result = m_saver->SaveNew(sampleForm());
    // Any outcome other than Saved gives an empty string, which tests check with isEmpty.
    return result.outcome == ReceiptSaver::Outcome::Saved ? result.savedNumber : QString();
}

QStringList DatabaseBackupTest::receiptNumbers()
{
    return m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id"));
}

void DatabaseBackupTest::backupIsCheckedEncryptedLikeTheDataFileAndNamedByTime_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("encrypted data file") << true;
    QTest::newRow("plain data file") << false;
}

void DatabaseBackupTest::backupIsCheckedEncryptedLikeTheDataFileAndNamedByTime()
{
    QFETCH(bool, encrypted);
    makeFixture(encrypted ? TestProgramFolder::Encryption::Encrypted : TestProgramFolder::Encryption::Plain);
    const QString first = saveReceipt();
    const QString second = saveReceipt();
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result result = backup.MakeBackup();
    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Made);
    // The name comes from the clock: kStart, 2026-03-11 09:30:00, becomes
    // Data_2026-03-11_09-30-00.dll.
    QCOMPARE(result.file, backupDir() + QStringLiteral("/Data_2026-03-11_09-30-00.dll"));
    // Only the verified backup and its note are left: no temporary file.
    QCOMPARE(QDir(backupDir()).entryList(QDir::Files),
             QStringList({QStringLiteral("Data_2026-03-11_09-30-00.dll"),
                          QStringLiteral("Data_2026-03-11_09-30-00.dll.info")}));

    // The key the fixture's file was made with: DatabaseKey() for an encrypted folder, empty for a
    // plain one.
    const QByteArray key = encrypted ? DatabaseKey() : QByteArray();
    const BackupCheck check = DatabaseBackup::Check(result.file, key);
    QVERIFY2(check.ok, qPrintable(check.error));
    QCOMPARE(check.receipts, 2);
    // sampleForm fills one guest, so two saved receipts give two detail rows.
    QCOMPARE(check.rowCounts.value(QStringLiteral("tb_ReceiptDetail")), 2);
    QCOMPARE(check.newestReceipt, second);
    // Under the other key setting the copy does not open: it is encrypted exactly like the data file.
    QVERIFY(!DatabaseBackup::Check(result.file, encrypted ? QByteArray() : DatabaseKey()).ok);

    const QList<BackupEntry> entries = backup.ListBackups();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().made, m_now);
    QCOMPARE(entries.first().receipts, 2);
    QCOMPARE(entries.first().newestReceipt, second);

    // A second backup in the same second gets a name of its own and lists first.
    const DatabaseBackup::Result again = backup.MakeBackup();
    QCOMPARE(again.outcome, DatabaseBackup::Outcome::Made);
    QCOMPARE(backup.ListBackups().first().path, again.file);
}

void DatabaseBackupTest::backupIsMadeOnlyWhenTheNewestIsOlderThanTheInterval()
{
    // With a 24-hour interval, a backup is due when there is none yet, not due 23 hours later, and
    // due again at exactly 24 hours.
    BackupSettings settings;
    settings.intervalHours = 24;
    DatabaseBackup backup = makeBackup(settings);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Made); // none yet
    m_now = m_now.addSecs(23 * 3600);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::NotDue);
    m_now = m_now.addSecs(3600);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Made);
    // The clock set back before the newest backup does not hold backups off.
    m_now = m_now.addDays(-3);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Made);
    // Three backups exist: one at 09:30, one 24 hours later, and one made with the clock set three
    // days back.
    QCOMPARE(backup.ListBackups().size(), 3);
    QVERIFY(m_app->prompter.shown().isEmpty());
}

// 400 days at 08:00 and 18:00 give 800 names. keepDaily 30 keeps the newest of each of the 30
// newest days, which are the 18:00 files from 2026-03-11 back to 2026-02-10. keepMonthly 12 adds
// the last day of each older month, from 2026-01-31 back to 2025-04-30, for 40 files kept.
void DatabaseBackupTest::retentionKeepsNewestDailyAndMonthlyBackups()
{
    // Two backups a day for 400 days (names only: retention never opens the files).
    QVERIFY(QDir().mkpath(backupDir()));
    const QDate last(2026, 3, 11);
    for (int day = 0; day < 400; ++day) {
        for (const QTime time : {QTime(8, 0), QTime(18, 0)}) {
            QFile file(backupDir() + QStringLiteral("/Data_") +
                       QDateTime(last.addDays(-day), time).toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
                       QStringLiteral(".dll"));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    QFile other(backupDir() + QStringLiteral("/notes.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();

    BackupSettings settings;
    settings.keepDaily = 30;
    settings.keepMonthly = 12;
    DatabaseBackup backup = makeBackup(settings);
    backup.ApplyRetention();

    QStringList kept;
    for (const BackupEntry &entry : backup.ListBackups())
        kept.append(entry.made.toString(QStringLiteral("yyyy-MM-dd HH")));
    QStringList expected;
    for (int day = 0; day < 30; ++day)
        expected.append(last.addDays(-day).toString(QStringLiteral("yyyy-MM-dd 18")));
    // The newest of each of the 12 newest months: March and February are among the days already.
    for (int month = 2; month < 12; ++month) {
        // For month 2 this is 2026-01-01, and adding daysInMonth - 1 days gives 2026-01-31, the
        // newest backup of that month.
        const QDate first = QDate(last.year(), last.month(), 1).addMonths(-month);
        expected.append(first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd 18")));
    }
    // ListBackups returns newest first, the same order in which expected is built.
    QCOMPARE(kept, expected);
    QVERIFY(QFile::exists(backupDir() + QStringLiteral("/notes.txt"))); // other files are left alone
}

void DatabaseBackupTest::retentionNeverDeletesTheNewestBackup()
{
    BackupSettings settings;
    settings.keepDaily = 0;
    settings.keepMonthly = 0;
    DatabaseBackup backup = makeBackup(settings);
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    // With both keep counts at zero, the retention run after the second backup removes the first
    // one and leaves only the backup just made.
    m_now = m_now.addDays(1);
    const DatabaseBackup::Result newest = backup.MakeBackup();
    QCOMPARE(newest.outcome, DatabaseBackup::Outcome::Made);
    const QList<BackupEntry> entries = backup.ListBackups();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().path, newest.file);
}

void DatabaseBackupTest::failureIsReportedOnceAndLeavesTheDataFileAlone()
{
    saveReceipt();
    m_app->db.CloseConnection();
    auto digest = [this] {
        QFile file(m_app->folder.paths().databaseFile());
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                              : QByteArray();
    };
    // The hash is taken with the connection closed, before and after the failed backups, to show
    // that the failure did not write to the data file.
    const QByteArray before = digest();
    // The backup folder's place is taken by a file, so nothing can be written there.
    QFile blocker(backupDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DatabaseBackup backup = makeBackup();
    // The backup folder's path is an ordinary file, so both automatic attempts fail.
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Failed);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Failed);
    // Two failures but a single error dialog: the repeated failure is not reported again.
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    const QString text = m_app->prompter.shown().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("自动备份失败：无法写入备份目录")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("数据文件没有改动")));

    m_app->db.CloseConnection();
    QCOMPARE(digest(), before);
    QVERIFY(!saveReceipt().isEmpty()); // the desk goes on working
}

// The disk running full half-way through: the process may write only a few kilobytes per file
// (the limit a full disk puts on the backup's writes), less than the data file's size.
void DatabaseBackupTest::aFullDiskLeavesNoHalfWrittenBackup()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    // The data file must be larger than the limit, otherwise the copy would fit and no write would
    // fail.
    QVERIFY(QFileInfo(m_app->folder.paths().databaseFile()).size() > 16 * 1024);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 16 * 1024;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error instead, and the backup has to handle that
    // error.
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const DatabaseBackup::Result result = backup.BackupIfDue();
    // The old limit and signal handler are restored immediately, before any assertion can return
    // from the test.
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Failed);
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    const QString text = m_app->prompter.shown().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("自动备份失败：磁盘空间不足")), qPrintable(text));
    // No file is left in the backup folder, not even a partial one.
    QCOMPARE(QDir(backupDir()).entryList(QDir::Files), QStringList());
    QVERIFY(!saveReceipt().isEmpty()); // the desk goes on working
    // With room again, the next backup is made.
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
}

// The program never switches its file to WAL; one switched elsewhere has committed pages in the log
// beside it, so copying the file alone would lose them.
void DatabaseBackupTest::aFileInWalModeIsNotCopied()
{
    saveReceipt();
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("PRAGMA journal_mode = WAL")), QStringList(QStringLiteral("wal")));
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result result = backup.MakeBackup();
    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Failed);
    QVERIFY2(result.error.contains(QStringLiteral("数据文件无法读取")), qPrintable(result.error));
    QCOMPARE(QDir(backupDir()).entryList(QDir::Files), QStringList());
}

void DatabaseBackupTest::restoreBringsBackExactlyTheReceiptsOfThatMoment()
{
    // Encrypted, so the restore is exercised on a keyed file.
    makeFixture(TestProgramFolder::Encryption::Encrypted);
    for (int i = 0; i < 3; ++i)
        saveReceipt();
    const QStringList atBackup = receiptNumbers();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);

    m_now = m_now.addSecs(5 * 60);
    saveReceipt();
    saveReceipt();
    // Every receipt is voided after the backup, so the restored status values show that the
    // backup's rows came back unchanged, not just its numbers.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废'")));
    const QStringList later = receiptNumbers();
    QCOMPARE(later.size(), 5);

    m_now = m_now.addSecs(60);
    QList<qint64> progress;
    // The callback records the bytes done so far. The last call must report the whole size of the
    // backup.
    const DatabaseBackup::Result restored =
        backup.Restore(m_app->state.CurrentUser, made.file, [&](qint64 done, qint64) { progress.append(done); });
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last(), QFileInfo(made.file).size());

    // The program's own connection reads the restored file.
    QCOMPARE(receiptNumbers(), atBackup);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select distinct Status from tb_ReceiptMain")),
             QStringList(QStringLiteral("有效")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptDetail")),
             QStringList(QStringLiteral("3")));
    // After a successful restore, no .restoring file is left beside the data file.
    QVERIFY(!QFile::exists(m_app->folder.paths().databaseFile() + QStringLiteral(".restoring")));

    // What was replaced is kept as the newest backup.
    const QList<BackupEntry> entries = backup.ListBackups();
    // The copy of the replaced data is listed first and holds all 5 receipts, the newest being the
    // last one saved before the restore.
    QCOMPARE(entries.first().path, restored.file);
    QCOMPARE(entries.first().receipts, 5);
    QCOMPARE(entries.first().newestReceipt, later.last());
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void DatabaseBackupTest::restoreIsRefusedBelowTheSuperAdministratorAndForUncheckedBackups()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    const QStringList current = receiptNumbers();

    DatabaseBackup::Result result;
    // Both roles below super administrator get the same fixed refusal text, and the data stays
    // unchanged.
    for (const QString &power : {QStringLiteral("普通用户"), QStringLiteral("管理员")}) {
        m_app->SetCurrentUser(QStringLiteral("小王"), power);
        result = backup.Restore(m_app->state.CurrentUser, made.file);
        QCOMPARE(result.outcome, DatabaseBackup::Outcome::NotPermitted);
        QCOMPARE(result.error, DatabaseBackup::RestoreNotPermittedText());
    }
    QCOMPARE(receiptNumbers(), current);

    // A damaged copy: the header of a table's page overwritten.
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    const QString damaged = backupDir() + QStringLiteral("/damaged.dll");
    QVERIFY(QFile::copy(made.file, damaged));
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096));
        file.write(QByteArray(12, 'x'));
    }
    // The overwritten bytes make the copy fail the backup check, so Restore answers Refused with
    // the fixed opening text and leaves the data alone.
    result = backup.Restore(m_app->state.CurrentUser, damaged);
    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Refused);
    QVERIFY2(result.error.startsWith(QStringLiteral("这个备份没有通过检查，不能用来恢复。")), qPrintable(result.error));

    // A file that is no database at all.
    QFile text(backupDir() + QStringLiteral("/text.dll"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a database");
    text.close();
    QCOMPARE(backup.Restore(m_app->state.CurrentUser, text.fileName()).outcome, DatabaseBackup::Outcome::Refused);

    QCOMPARE(receiptNumbers(), current);
    QCOMPARE(backup.ListBackups().size(), 1); // nothing was backed up for a refused restore
}

void DatabaseBackupTest::anotherProgramInstanceSavesIntoTheRestoredData_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::newRow("plain data file") << false;
    QTest::newRow("encrypted data file") << true;
}

// A second program instance keeps its connection open across the restore. What it saves afterwards
// must be in the data file everyone reads, not in a file that has stopped being the data file.
void DatabaseBackupTest::anotherProgramInstanceSavesIntoTheRestoredData()
{
    QFETCH(bool, encrypted);
    makeFixture(encrypted ? TestProgramFolder::Encryption::Encrypted : TestProgramFolder::Encryption::Plain);
    const QString data = m_app->folder.paths().databaseFile();
    const QByteArray key = encrypted ? DatabaseKey() : QByteArray();
    const QString first = saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);

    // A second connection, numbering and saver on the same file. It stays open across the restore.
    OtherInstance other(data, !encrypted, [this] { return m_now; });
    // This receipt is saved before the restore, so it exists only in the replaced data.
    const ReceiptSaver::Result before = other.saver.SaveNew(sampleForm());
    QCOMPARE(before.outcome, ReceiptSaver::Outcome::Saved);

    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    // The restore takes the data back to the single receipt in the backup.
    QCOMPARE(receiptNumbers(), QStringList(first));

    // This save goes through the connection that was opened before the restore.
    const ReceiptSaver::Result after = other.saver.SaveNew(sampleForm());
    QCOMPARE(after.outcome, ReceiptSaver::Outcome::Saved);
    QVERIFY(other.prompter.shown().isEmpty());
    // Seen by this program and by a connection opened now, under a number not handed out before.
    QCOMPARE(receiptNumbers(), QStringList({first, after.savedNumber}));
    // A connection opened after the save sees the same two numbers, so the save went into the file
    // that is now at the data path.
    QCOMPARE(NumbersIn(data, key), QStringList({first, after.savedNumber}));
    // The new number differs from the one saved before the restore, even though that receipt is no
    // longer in the data.
    QVERIFY(after.savedNumber != before.savedNumber);
    // What it saved before the restore is in the copy taken first.
    QCOMPARE(NumbersIn(restored.file, key), QStringList({first, before.savedNumber}));
}

// Another program instance saving while the restore runs waits for the lock and fails; nothing it
// saves can land between the copy of the current data and the restored data.
void DatabaseBackupTest::nothingIsSavedBetweenTheCopyOfTheDataAndTheRestore()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();

    SqliteConnection other;
    SqlError error;
    QVERIFY(other.open(m_app->folder.paths().databaseFile(), {}, SqliteConnection::OpenMode::Existing, &error));
    sqlite3_busy_timeout(other.handle(), 0); // gives up at once instead of waiting
    bool tried = false;
    bool saved = false;
    m_now = m_now.addSecs(60);
    // The first progress call runs while the data file is being replaced. The other connection
    // tries its insert then, and only once.
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file, [&](qint64, qint64) {
        if (tried)
            return;
        tried = true;
        saved = other.exec(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Status) values ('X0001', '有效')"),
                           {}, nullptr, &error);
    });
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QVERIFY(tried);
    const QStringList kept = receiptNumbers() + NumbersIn(restored.file, {});
    // If the insert did succeed, the receipt must at least be in the data or in the copy of the
    // replaced data.
    QVERIFY2(!saved || kept.contains(QStringLiteral("X0001")), "a receipt saved during the restore was lost");
    QVERIFY2(!saved, "another program wrote to the data file while it was being replaced");
    // The low byte of an extended SQLite result code is its primary code, so this checks that the
    // insert failed because the database was locked.
    QCOMPARE(error.code & 0xff, SQLITE_BUSY);
}

void DatabaseBackupTest::numberingCarriesOnAfterEveryNumberIssuedBeforeTheRestore_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("overAgain");
    // The first row numbers with a date pattern and a counter that restarts each day. The second
    // uses a prefix and a running counter.
    QTest::newRow("date and daily restart") << QString() << QStringLiteral("yyyyMMdd") << true;
    QTest::newRow("running counter") << QStringLiteral("SJ") << QString() << false;
}

// Receipts made after the backup were handed out on paper: after the restore their numbers are not
// in the data, and still they are never drawn again.
void DatabaseBackupTest::numberingCarriesOnAfterEveryNumberIssuedBeforeTheRestore()
{
    QFETCH(QString, prefix);
    QFETCH(QString, pattern);
    QFETCH(bool, overAgain);
    // The OverAgain flag is stored as -1 for true and 0 for false.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptNO set CustomText = ?, FormatDate = ?, OverAgain = ?"),
                              {{prefix, pattern, overAgain ? -1 : 0}, {}}));
    QStringList issued;
    for (int i = 0; i < 3; ++i)
        issued.append(saveReceipt());
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    for (int i = 0; i < 2; ++i)
        issued.append(saveReceipt());
    // The highest receipt id ever given, read before the restore removes the last two rows.
    const qint64 highestId =
        m_app->db.GetFirstColumn(QStringLiteral("select max(id) from tb_ReceiptMain")).value(0).toLongLong();

    m_now = m_now.addSecs(600);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QCOMPARE(receiptNumbers(), issued.mid(0, 3));

    const QString next = m_numbering->GetNewReceiptNO();
    // The next number continues from the last one handed out, not from the backup's last. If the
    // last issued ends in 0005, it is built with counter 6, width 4 and the current clock.
    QCOMPARE(next, ReceiptNumbering::BuildNumber(prefix, pattern, issued.last().right(4).toLongLong() + 1, 4, m_now));
    const QString saved = saveReceipt();
    QCOMPARE(saved, next);
    QVERIFY(!issued.contains(saved));
    // Nor is a receipt id given twice.
    QVERIFY(m_app->db.GetFirstColumn(QStringLiteral("select id from tb_ReceiptMain where ReceiptNO = ?"), {{saved}, {}})
                .value(0)
                .toLongLong() > highestId);
}

void DatabaseBackupTest::theQuestionBeforeARestoreSaysWhatWouldBeLost()
{
    QStringList numbers;
    for (int i = 0; i < 3; ++i)
        numbers.append(saveReceipt());
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    for (int i = 0; i < 2; ++i)
        numbers.append(saveReceipt());

    // PreviewRestore compares the current data with the backup without changing either: 5 receipts
    // now, 3 in the backup, and the two saved after the backup would be lost.
    const RestorePreview preview = backup.PreviewRestore(made.file);
    QVERIFY(preview.backup.ok);
    QVERIFY(preview.currentReadable);
    QCOMPARE(preview.currentReceipts, 5);
    QCOMPARE(preview.backup.receipts, 3);
    QCOMPARE(preview.lostReceipts, numbers.mid(3));
    // The question names the backup's time, both counts, the lost numbers joined by the list
    // separator, and the backup folder in native separators.
    const QString question = DatabaseBackup::RestoreQuestion(preview);
    QVERIFY2(question.startsWith(QStringLiteral("用 2026-03-11 09:30:00 的备份替换当前的数据吗？")),
             qPrintable(question));
    for (const QString &part :
         {QStringLiteral("当前的数据有 5 张单据，这个备份有 3 张单据。"),
          QStringLiteral("备份之后开出的 2 张单据会丢失：") + numbers.at(3) + QStringLiteral("、") + numbers.at(4),
          QDir::toNativeSeparators(backupDir())})
        QVERIFY2(question.contains(part), qPrintable(question));

    // A data file that cannot be read: the question says so instead of counting.
    m_app->db.CloseConnection();
    {
        QFile file(m_app->folder.paths().databaseFile());
        QVERIFY(file.open(QIODevice::ReadWrite));
        // 100 bytes written over the start of the closed data file make it unreadable, while the
        // backup still checks as ok.
        file.write(QByteArray(100, 'x'));
    }
    const RestorePreview unreadable = backup.PreviewRestore(made.file);
    QVERIFY(unreadable.backup.ok);
    QVERIFY(!unreadable.currentReadable);
    const QString warning = DatabaseBackup::RestoreQuestion(unreadable);
    QVERIFY2(warning.contains(QStringLiteral("当前的数据无法读取")), qPrintable(warning));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

// "立即备份" right after a restore, and the daily rule days later, keep the copy taken before it.
void DatabaseBackupTest::retentionKeepsTheCopyTakenBeforeARestore()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    saveReceipt();
    // The restore runs at 09:31:00, which is the time the copy of the replaced data is named by.
    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));

    m_now = m_now.addSecs(60);
    // A manual backup right after the restore runs retention, which must not remove that copy.
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    QVERIFY2(QFile::exists(restored.file), "立即备份 deleted the copy taken before the restore");
    QCOMPARE(QFileInfo(restored.file).fileName(), QStringLiteral("Data_2026-03-11_09-31-00_恢复前.dll"));

    // Days later, with newer receipts in newer backups, under a rule that keeps only the newest.
    saveReceipt();
    BackupSettings newestOnly;
    newestOnly.keepDaily = 0;
    newestOnly.keepMonthly = 0;
    // A second DatabaseBackup on the same folder, with both keep counts at zero.
    DatabaseBackup strict = makeBackup(newestOnly);
    m_now = m_now.addDays(3);
    // Three days later, the automatic backup and its retention leave two entries: the new backup,
    // and the pre-restore copy holding the 3 receipts of the replaced data.
    QCOMPARE(strict.BackupIfDue().outcome, DatabaseBackup::Outcome::Made);
    const QList<BackupEntry> entries = strict.ListBackups();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(1).path, restored.file);
    QVERIFY(entries.at(1).beforeRestore);
    QCOMPARE(entries.at(1).receipts, 3);
}

void DatabaseBackupTest::retentionKeepsTheOnlyCopyOfTheNewestReceipts()
{
    saveReceipt();
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result holding = backup.MakeBackup();
    QCOMPARE(holding.outcome, DatabaseBackup::Outcome::Made);
    // The receipts are removed for good; the day's later backup lacks them.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_ReceiptMain")));
    m_now = m_now.addSecs(3600);
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    QVERIFY2(QFile::exists(holding.file), "the only backup of the newest receipts was deleted");

    // Once a newer backup holds a newer receipt, the day keeps its newest backup only.
    saveReceipt();
    m_now = m_now.addSecs(3600);
    // The backups are now 09:30 with two receipts, 10:30 with none, and 11:30 with one newer
    // receipt. After this backup only the 11:30 one remains.
    const DatabaseBackup::Result newest = backup.MakeBackup();
    QCOMPARE(newest.outcome, DatabaseBackup::Outcome::Made);
    const QList<BackupEntry> entries = backup.ListBackups();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().path, newest.file);
}

void DatabaseBackupTest::aDamagedDataFileIsRestoredOverAndKeptAsItsBytes_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<int>("offset");
    // Offset 0 damages the start of the file and 4096 a later part, for both plain and encrypted
    // files.
    QTest::newRow("plain, a table's page") << false << 4096;
    QTest::newRow("plain, the first page") << false << 0;
    QTest::newRow("encrypted, a table's page") << true << 4096;
    QTest::newRow("encrypted, the first page") << true << 0;
}

void DatabaseBackupTest::aDamagedDataFileIsRestoredOverAndKeptAsItsBytes()
{
    QFETCH(bool, encrypted);
    QFETCH(int, offset);
    makeFixture(encrypted ? TestProgramFolder::Encryption::Encrypted : TestProgramFolder::Encryption::Plain);
    const QByteArray key = encrypted ? DatabaseKey() : QByteArray();
    const QString data = m_app->folder.paths().databaseFile();
    const QString first = saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    m_app->db.CloseConnection();
    {
        QFile file(data);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(offset));
        file.write(QByteArray(100, 'x'));
    }
    // The damaged file fails the same check used on backups, and its hash is kept to compare with
    // the copy.
    QVERIFY(!DatabaseBackup::Check(data, key).ok);
    const QByteArray damaged = Digest(data);

    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    // The damaged data file is kept byte for byte rather than as a checked backup, and the result
    // marks it that way.
    QVERIFY(restored.damagedCopy);
    // The copy's name carries the restore time, 09:31:00, and a damaged mark in place of the
    // before-restore mark.
    QCOMPARE(QFileInfo(restored.file).fileName(), QStringLiteral("Data_2026-03-11_09-31-00_损坏.dll"));
    QCOMPARE(Digest(restored.file), damaged);
    QVERIFY2(DatabaseBackup::RestoreDoneText(restored).contains(QStringLiteral("已损坏")),
             qPrintable(DatabaseBackup::RestoreDoneText(restored)));
    QCOMPARE(receiptNumbers(), QStringList(first));
    QVERIFY(DatabaseBackup::Check(data, key).ok);
    // The program saves normally on the restored file.
    QVERIFY(!saveReceipt().isEmpty());
    // The byte copy is no backup to restore from: the list holds the verified backups only.
    QCOMPARE(backup.ListBackups().size(), 1);
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void DatabaseBackupTest::restoredDataFileKeepsItsPermissions_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("owner only") << 0600;
    QTest::newRow("group may read") << 0640;
}

void DatabaseBackupTest::restoredDataFileKeepsItsPermissions()
{
    QFETCH(int, mode);
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    const QByteArray data = QFile::encodeName(m_app->folder.paths().databaseFile());
    // The data file gets the row's mode before the restore. Afterwards the file at the same path
    // must have the same mode bits and the same owner and group.
    QCOMPARE(::chmod(data.constData(), static_cast<mode_t>(mode)), 0);
    struct stat before = {};
    QCOMPARE(::stat(data.constData(), &before), 0);

    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    struct stat after = {};
    QCOMPARE(::stat(data.constData(), &after), 0);
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so a change in any of them
    // fails the test too.
    QCOMPARE(static_cast<int>(after.st_mode & 07777), mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
}

// Two program instances may back up in the same second: each writes under a name of its own, and
// a clean-up removes only what no running program is writing.
void DatabaseBackupTest::temporaryFilesOfRunningProgramsAreLeftAlone()
{
    QVERIFY(QDir().mkpath(backupDir()));
    auto make = [this](const QString &name) {
        QFile file(backupDir() + QLatin1Char('/') + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("partial");
        return file.fileName();
    };
    // No process ever has the highest process id.
    QFile pidMax(QStringLiteral("/proc/sys/kernel/pid_max"));
    QVERIFY(pidMax.open(QIODevice::ReadOnly));
    // The file's text ends in a newline, so it is trimmed before being used in a file name.
    const QString gone = QString::fromLatin1(pidMax.readAll()).trimmed();
    const QString endedOld = make(QStringLiteral("Data_2026-03-10_08-00-00.dll.part"));
    // Leftovers of finished programs: one old-style .part name with no process id, and one naming
    // a process that cannot exist.
    const QString ended = make(QStringLiteral("Data_2026-03-10_09-00-00.dll.part-") + gone);
    // Files other running programs are writing this very second (an older program names no process).
    const QString running = make(QStringLiteral("Data_2026-03-11_09-30-00.dll.part-%1").arg(::getppid()));
    const QString runningOld = make(QStringLiteral("Data_2026-03-11_09-29-59.dll.part"));
    QList<int> held;
    for (const QString &file : {running, runningOld}) {
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        // An exclusive, non-blocking flock on each file is held for now, as a program writing the
        // file would hold it.
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        held.append(fd);
    }

    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    QCOMPARE(made.file, backupDir() + QStringLiteral("/Data_2026-03-11_09-30-00.dll"));
    // The backup's clean-up removed both leftovers and kept both files that are in use.
    QVERIFY(!QFile::exists(endedOld));
    QVERIFY(!QFile::exists(ended));
    QVERIFY2(QFile::exists(running) && QFile::exists(runningOld), "another program's backup in progress was removed");

    // Once the older program let go of its file it is a leftover; the other process still runs.
    for (const int fd : held)
        ::close(fd);
    m_now = m_now.addSecs(1);
    const DatabaseBackup::Result newest = backup.MakeBackup();
    QCOMPARE(newest.outcome, DatabaseBackup::Outcome::Made);
    // With the locks released, the old-style name is removed, while the one naming a live process
    // stays.
    QVERIFY(!QFile::exists(runningOld));
    QVERIFY(QFile::exists(running));

    // A restore leaves nothing beside the data file, not even what an interrupted restore of an
    // earlier version left there.
    const QString dataDir = QFileInfo(m_app->folder.paths().databaseFile()).absolutePath();
    // The file list is taken before the .restoring leftover is created, so equality below means
    // the restore removed it and left nothing else.
    const QStringList before = QDir(dataDir).entryList(QDir::Files);
    QFile leftover(m_app->folder.paths().databaseFile() + QStringLiteral(".restoring"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.close();
    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, newest.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QCOMPARE(QDir(dataDir).entryList(QDir::Files), before);
}

// The start-up timer's backup may fire while the restore paints its progress: it must not run.
void DatabaseBackupTest::noAutomaticBackupWhileARestoreRuns()
{
    saveReceipt();
    BackupSettings always;
    // A zero interval makes every BackupIfDue due, so a NotDue during the restore can only come
    // from the restore being in progress.
    always.intervalHours = 0;
    DatabaseBackup backup = makeBackup(always);
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    m_now = m_now.addSecs(60);
    QList<DatabaseBackup::Outcome> during;
    const DatabaseBackup::Result restored = backup.Restore(
        m_app->state.CurrentUser, made.file, [&](qint64, qint64) { during.append(backup.BackupIfDue().outcome); });
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QVERIFY(!during.isEmpty());
    for (const DatabaseBackup::Outcome outcome : during)
        QCOMPARE(outcome, DatabaseBackup::Outcome::NotDue);
    QStringList files;
    for (const BackupEntry &entry : backup.ListBackups())
        files.append(entry.path);
    // Only the copy of the replaced data and the backup restored from exist afterwards.
    QCOMPARE(files, QStringList({restored.file, made.file}));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void DatabaseBackupTest::aRestoreTheProgramCannotOpenAfterwardsIsAFailure()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    m_now = m_now.addSecs(60);
    // The key setting changes under the restore: the program's reopen uses the wrong one.
    const DatabaseBackup::Result restored =
        backup.Restore(m_app->state.CurrentUser, made.file, [this](qint64, qint64) { m_app->db.SetDBPwdEmpty(false); });
    QCOMPARE(restored.outcome, DatabaseBackup::Outcome::Failed);
    QVERIFY2(restored.error.startsWith(QStringLiteral("恢复失败")), qPrintable(restored.error));
    QVERIFY2(!restored.error.contains(QStringLiteral("恢复完成")), qPrintable(restored.error));
    // The error names the kept copy of the replaced data in native separators, next to the failure
    // text checked above.
    QVERIFY2(restored.error.contains(QDir::toNativeSeparators(restored.file)), qPrintable(restored.error));
}

QTEST_GUILESS_MAIN(DatabaseBackupTest)
#include "DatabaseBackupTest.moc"

// Backups are copies of everybody's receipts: with the usual umask 022 the folder, the backups, the
// info files beside them and the copy taken before a restore are still the owner's alone, and
// backups left readable by earlier versions are closed at the next backup.
void DatabaseBackupTest::backupsAreForTheOwnerAloneWhateverTheUmask()
{
    // A umask of 022 would leave new files readable by group and others. The scope guard restores
    // the previous umask even when a check returns early.
    const mode_t umaskBefore = ::umask(022);
    const auto restoreUmask = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    auto mode = [](const QString &path) {
        struct stat info = {};
        // Returns the permission bits only, or -1 if stat fails, which matches no expected mode.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
    };
    saveReceipt();
    // The backup folder does not exist yet, so MakeBackup creates it and sets its mode.
    QVERIFY(!QFileInfo::exists(backupDir()));
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result first = backup.MakeBackup();
    QCOMPARE(first.outcome, DatabaseBackup::Outcome::Made);
    QCOMPARE(mode(backupDir()), 0700);
    QCOMPARE(mode(first.file), 0600);
    QCOMPARE(mode(first.file + QStringLiteral(".info")), 0600);

    // As an earlier version left them.
    QCOMPARE(::chmod(QFile::encodeName(first.file).constData(), 0644), 0);
    QCOMPARE(::chmod(QFile::encodeName(first.file + QStringLiteral(".info")).constData(), 0644), 0);
    m_now = m_now.addDays(1);
    // The next backup also sets the older backup and its info file back to 0600.
    const DatabaseBackup::Result second = backup.MakeBackup();
    QCOMPARE(second.outcome, DatabaseBackup::Outcome::Made);
    for (const QString &file : {first.file, first.file + QStringLiteral(".info"), second.file})
        QVERIFY2(mode(file) == 0600, qPrintable(file + QStringLiteral(": ") + QString::number(mode(file), 8)));

    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, first.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    QCOMPARE(mode(restored.file), 0600);
    QCOMPARE(mode(restored.file + QStringLiteral(".info")), 0600);
}

// A data file that fails its check makes no backup, and the message blames the data file, not the
// backup: what still works, and the way back.
void DatabaseBackupTest::aDamagedDataFileIsNamedAsSuchWhenBackingUp()
{
    for (int i = 0; i < 30; ++i)
        saveReceipt();
    QVERIFY(DamageTable(*m_app, QStringLiteral("tb_ReceiptDetail")));
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result result = backup.BackupIfDue();
    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Failed);
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    const QString text = m_app->prompter.shown().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("没有备份：数据文件已损坏")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("“从备份恢复”")), qPrintable(text));
    for (const QString &untrue : {QStringLiteral("备份文件没有通过检查"), QStringLiteral("程序可以照常使用")})
        QVERIFY2(!text.contains(untrue), qPrintable(text));
    // No file matching Data_* is left in the backup folder.
    QCOMPARE(QDir(backupDir()).entryList({QStringLiteral("Data_*")}, QDir::Files), QStringList());
}

// A restore is a row of the restored data's journal, which goes on verifying from the backup's
// rows; the backup's info file pins the journal it holds. The key of the check codes printed on
// receipts stays the one of the replaced data, also when the backup has none (made before it).
void DatabaseBackupTest::aRestoreIsJournaledAndKeepsTheReceiptCheckKey()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    const QString headAtBackup = JournalHead(m_app->db);
    QVERIFY(!headAtBackup.isEmpty());
    // The listing reports the journal head recorded for the backup, which equals the data's head
    // when the backup was made.
    QCOMPARE(backup.ListBackups().first().journalHead, headAtBackup);
    const QByteArray secret = ReceiptCheckSecret(m_app->db);
    // The receipt check key is 32 bytes long.
    QCOMPARE(secret.size(), 32);
    {
        SqliteConnection old;
        SqlError error;
        // The backup is plain like the fixture, so it opens with no key. Deleting tb_Secret turns
        // it into a backup without a receipt check key.
        QVERIFY(old.open(made.file, {}, SqliteConnection::OpenMode::Existing, &error));
        QVERIFY(old.exec(QStringLiteral("delete from tb_Secret"), {}, nullptr, &error));
    }
    saveReceipt();

    m_now = m_now.addSecs(60);
    const DatabaseBackup::Result restored = backup.Restore(m_app->state.CurrentUser, made.file);
    QVERIFY2(restored.outcome == DatabaseBackup::Outcome::Made, qPrintable(restored.error));
    // After the restore the key is the replaced data's key, not missing.
    QCOMPARE(ReceiptCheckSecret(m_app->db), secret);
    // The newest journal row, joined as event, user and details, must be the restore, naming both
    // the backup file and the pre-restore copy.
    const QStringList last = m_app->db.GetFirstColumn(
        QStringLiteral("select Event || '|' || UserName || '|' || Details from tb_Journal order by Seq desc limit 1"));
    QCOMPARE(last.size(), 1);
    QVERIFY2(last.first().startsWith(QStringLiteral("从备份恢复|张三|备份：") + QFileInfo(made.file).fileName()),
             qPrintable(last.first()));
    QVERIFY2(last.first().contains(QFileInfo(restored.file).fileName()), qPrintable(last.first()));
    // The journal verifies on a connection of its own, and its head has moved past the backup's.
    const JournalVerifier::Result verified = JournalVerifier::Verify(*m_app->db.Connection(QStringLiteral("Verify")));
    QVERIFY2(verified.intact(), qPrintable(verified.message));
    QVERIFY(JournalHead(m_app->db) != headAtBackup);
}
