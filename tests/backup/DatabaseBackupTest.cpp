#include "backup/DatabaseBackup.h"
#include "AppFixture.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "storage/DatabaseKey.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>

#include <sys/resource.h>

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
    void restoreIsRefusedForOrdinaryUsersAndUncheckedBackups();

private:
    void makeFixture(TestProgramFolder::Encryption encryption);
    QString saveReceipt();
    QStringList receiptNumbers();
    QString backupDir() const { return m_app->folder.paths().backupDir(); }
    DatabaseBackup makeBackup(BackupSettings settings = {});

    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    ReceiptSaver *m_saver = nullptr;
    QDateTime m_now = QDateTime(QDate(2026, 3, 11), QTime(9, 30, 0));
};

void DatabaseBackupTest::init()
{
    // Plain files unless the key matters: every keyed open pays the key derivation.
    makeFixture(TestProgramFolder::Encryption::Plain);
}

void DatabaseBackupTest::makeFixture(TestProgramFolder::Encryption encryption)
{
    cleanup();
    m_app = new AppFixture(encryption);
    m_app->db.SetDBPwdEmpty(encryption == TestProgramFolder::Encryption::Plain);
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    m_saver = new ReceiptSaver(m_app->db, m_app->state, *m_numbering);
}

void DatabaseBackupTest::cleanup()
{
    delete m_saver;
    delete m_numbering;
    delete m_app;
    m_saver = nullptr;
    m_numbering = nullptr;
    m_app = nullptr;
}

DatabaseBackup DatabaseBackupTest::makeBackup(BackupSettings settings)
{
    return DatabaseBackup(m_app->db, backupDir(), settings, [this] { return m_now; });
}

QString DatabaseBackupTest::saveReceipt()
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
    const ReceiptSaver::Result result = m_saver->SaveNew(form);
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
    QCOMPARE(result.file, backupDir() + QStringLiteral("/Data_2026-03-11_09-30-00.dll"));
    // Only the verified backup and its note are left: no temporary file.
    QCOMPARE(QDir(backupDir()).entryList(QDir::Files),
             QStringList({QStringLiteral("Data_2026-03-11_09-30-00.dll"),
                          QStringLiteral("Data_2026-03-11_09-30-00.dll.info")}));

    const QByteArray key = encrypted ? DatabaseKey() : QByteArray();
    const BackupCheck check = DatabaseBackup::Check(result.file, key);
    QVERIFY2(check.ok, qPrintable(check.error));
    QCOMPARE(check.receipts, 2);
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
    QCOMPARE(backup.ListBackups().size(), 3);
    QVERIFY(m_app->prompter.shown().isEmpty());
}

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
        const QDate first = QDate(last.year(), last.month(), 1).addMonths(-month);
        expected.append(first.addDays(first.daysInMonth() - 1).toString(QStringLiteral("yyyy-MM-dd 18")));
    }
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
    const QByteArray before = digest();
    // The backup folder's place is taken by a file, so nothing can be written there.
    QFile blocker(backupDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    DatabaseBackup backup = makeBackup();
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Failed);
    QCOMPARE(backup.BackupIfDue().outcome, DatabaseBackup::Outcome::Failed);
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
    QVERIFY(QFileInfo(m_app->folder.paths().databaseFile()).size() > 16 * 1024);
    rlimit before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 16 * 1024;
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const DatabaseBackup::Result result = backup.BackupIfDue();
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(result.outcome, DatabaseBackup::Outcome::Failed);
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    const QString text = m_app->prompter.shown().first().text;
    QVERIFY2(text.startsWith(QStringLiteral("自动备份失败：磁盘空间不足")), qPrintable(text));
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
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_ReceiptMain set Status = '作废'")));
    const QStringList later = receiptNumbers();
    QCOMPARE(later.size(), 5);

    m_now = m_now.addSecs(60);
    QList<qint64> progress;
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
    QVERIFY(!QFile::exists(m_app->folder.paths().databaseFile() + QStringLiteral(".restoring")));

    // What was replaced is kept as the newest backup.
    const QList<BackupEntry> entries = backup.ListBackups();
    QCOMPARE(entries.first().path, restored.file);
    QCOMPARE(entries.first().receipts, 5);
    QCOMPARE(entries.first().newestReceipt, later.last());
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void DatabaseBackupTest::restoreIsRefusedForOrdinaryUsersAndUncheckedBackups()
{
    saveReceipt();
    DatabaseBackup backup = makeBackup();
    const DatabaseBackup::Result made = backup.MakeBackup();
    QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
    saveReceipt();
    const QStringList current = receiptNumbers();

    m_app->SetCurrentUser(QStringLiteral("小王"), QStringLiteral("普通用户"));
    DatabaseBackup::Result result = backup.Restore(m_app->state.CurrentUser, made.file);
    QCOMPARE(result.outcome, DatabaseBackup::Outcome::NotPermitted);
    QCOMPARE(result.error, DatabaseBackup::RestoreNotPermittedText());

    // A damaged copy: the header of a table's page overwritten.
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    const QString damaged = backupDir() + QStringLiteral("/damaged.dll");
    QVERIFY(QFile::copy(made.file, damaged));
    {
        QFile file(damaged);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(4096));
        file.write(QByteArray(12, 'x'));
    }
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

QTEST_GUILESS_MAIN(DatabaseBackupTest)
#include "DatabaseBackupTest.moc"
