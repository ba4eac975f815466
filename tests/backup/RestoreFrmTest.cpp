/*
 * Drives the backup restore window, TfrmRestore, against a real database from AppFixture and a
 * DatabaseBackup whose clock the tests can move. app.prompter stands in for message boxes: it
 * feeds queued answers to the confirmations and records every box shown so the tests can check it.
 * Each test adds receipts, makes backups, calls FormShow to fill the tvBackups list, then clicks
 * btnRestore. It then checks the messages, the onRestored callback, the receipts left in
 * tb_ReceiptMain and the list afterwards. The cases are a declined and a confirmed restore, a file
 * that fails its check, users without the required role, a reopen that fails after writing, and
 * damage found by the background check.
 */
#include "backup/RestoreFrm.h"
#include "AppFixture.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

class RestoreFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsBackupsAndRestoresTheChosenOneAfterConfirmation();
    void backupFailingItsCheckIsRefusedWithAMessage();
    void onlyTheSuperAdministratorMayRestore_data();
    void onlyTheSuperAdministratorMayRestore();
    void aRestoreTheProgramCannotOpenAfterwardsIsNotReportedAsDone();
    void backupsDamagedSinceTheyWereMadeAreMarkedInTheList();

private:
    // Returns the texts of columns 0 to 2 of row r, which the checks below read as time, receipt
    // count and last receipt number; each of those items must exist, as FormShow creates them for
    // the listed backups.
    static QStringList row(QTableWidget *table, int r)
    {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells.append(table->item(r, c)->text());
        return cells;
    }
};

namespace {

// Inserts one receipt with the given number and status 有效, the number bound as a parameter, and
// returns whether ExecSQL succeeded so callers can wrap it in QVERIFY.
bool AddReceipt(ADOHelper &db, const QString &number)
{
    return db.ExecSQL(QStringLiteral("insert into tb_ReceiptMain (ReceiptNO, Status) values (?, '有效')"),
                      {{number}, {}});
}

} // namespace

void RestoreFrmTest::listsBackupsAndRestoresTheChosenOneAfterConfirmation()
{
    AppFixture app(TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(true);
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    // The backup reads this clock through the lambda below; because it is captured by reference,
    // moving now between calls gives each backup its own time.
    QDateTime now(QDate(2026, 3, 10), QTime(18, 0));
    DatabaseBackup backup(app.db, app.folder.paths().backupDir(), {}, [&now] { return now; });
    QVERIFY(AddReceipt(app.db, QStringLiteral("A001")));
    // The first backup holds only A001 and the second holds A001 and A002; A003 is added after
    // both, so the current data has 3 receipts that neither backup matches.
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    now = now.addDays(1);
    QVERIFY(AddReceipt(app.db, QStringLiteral("A002")));
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    QVERIFY(AddReceipt(app.db, QStringLiteral("A003")));

    TfrmRestore window(app.context, backup);
    int restored = 0;
    window.onRestored = [&restored] { ++restored; };
    window.FormShow();
    window.show();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tvBackups"));
    // Newest first: row 0 is the 2026-03-11 backup with 2 receipts ending at A002, and row 1 is
    // the 2026-03-10 one with 1 receipt, A001.
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(row(table, 0),
             QStringList({QStringLiteral("2026-03-11 18:00:00"), QStringLiteral("2"), QStringLiteral("A002")}));
    QCOMPARE(row(table, 1),
             QStringList({QStringLiteral("2026-03-10 18:00:00"), QStringLiteral("1"), QStringLiteral("A001")}));

    // Declined: nothing happens. The question said what the restore would take away, and where
    // the current data would be copied first.
    auto *restore = window.findChild<QPushButton *>(QStringLiteral("btnRestore"));
    // Choosing the older backup, with 1 receipt, against 3 current ones means A002 and A003 would
    // be lost, and the question must list both.
    table->selectRow(1);
    app.prompter.queueAnswer(false);
    QTest::mouseClick(restore, Qt::LeftButton);
    QCOMPARE(restored, 0);
    QCOMPARE(app.prompter.shown().size(), 1);
    QCOMPARE(app.prompter.shown().first().title, kConfirmTitle);
    QVERIFY(app.prompter.shown().first().defaultNo); // Enter alone replaces nothing
    const QString question = app.prompter.shown().first().text;
    for (const QString &part :
         {QStringLiteral("用 2026-03-10 18:00:00 的备份替换当前的数据吗？"),
          QStringLiteral("当前的数据有 3 张单据，这个备份有 1 张单据。"),
          QStringLiteral("备份之后开出的 2 张单据会丢失：A002、A003"), QDir::toNativeSeparators(backup.backupDir())})
        QVERIFY2(question.contains(part), qPrintable(question));
    // Declining left all 3 receipts in place.
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptMain")),
             QStringList(QStringLiteral("3")));

    // The copy of the current data taken before restoring reads the clock; one minute on, it is
    // stamped 2026-03-11 18:01:00 and sorts above the 18:00:00 backup, as the final row 0 check
    // expects.
    now = now.addSecs(60);
    app.prompter.clear();
    app.prompter.queueAnswer(true);
    QTest::mouseClick(restore, Qt::LeftButton);
    // onRestored runs once, for the restore that completed.
    QCOMPARE(restored, 1);
    QCOMPARE(app.prompter.count(kDoneTitle), 1);
    QVERIFY(app.prompter.shown().last().text.startsWith(QStringLiteral("恢复完成。")));
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain")),
             QStringList(QStringLiteral("A001")));
    // The list now starts with the copy taken of the replaced data.
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(row(table, 0),
             QStringList({QStringLiteral("2026-03-11 18:01:00"), QStringLiteral("3"), QStringLiteral("A003")}));
    // Every queued answer was used, so no question was left waiting.
    QVERIFY(!app.prompter.unansweredQuestion());
}

void RestoreFrmTest::backupFailingItsCheckIsRefusedWithAMessage()
{
    AppFixture app(TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(true);
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    DatabaseBackup backup(app.db, app.folder.paths().backupDir(), {});
    QVERIFY(QDir().mkpath(backup.backupDir()));
    // The name follows the Data_date_time.dll pattern, so the file is listed, but its 8192 bytes
    // of filler give no readable count and cannot pass the check.
    QFile broken(backup.backupDir() + QStringLiteral("/Data_2026-01-01_08-00-00.dll"));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(8192, 'x'));
    broken.close();

    TfrmRestore window(app.context, backup);
    window.FormShow();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tvBackups"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("未知"));
    app.prompter.queueAnswer(true);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnRestore")), Qt::LeftButton);
    // The restore is refused with one error box, although a yes answer was queued.
    QCOMPARE(app.prompter.count(kErrorTitle), 1);
    QVERIFY(app.prompter.shown().last().text.startsWith(QStringLiteral("这个备份没有通过检查，不能用来恢复。")));
    // The refusal leaves the current database usable.
    QVERIFY(app.db.TestConnection());
}

void RestoreFrmTest::onlyTheSuperAdministratorMayRestore_data()
{
    QTest::addColumn<QString>("power");
    QTest::newRow("ordinary user") << QStringLiteral("普通用户");
    QTest::newRow("administrator") << QStringLiteral("管理员");
}

void RestoreFrmTest::onlyTheSuperAdministratorMayRestore()
{
    // Neither role is 超级管理员, the role the other tests restore with.
    QFETCH(QString, power);
    AppFixture app(TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(true);
    app.SetCurrentUser(QStringLiteral("小王"), power);
    DatabaseBackup backup(app.db, app.folder.paths().backupDir(), {});
    QVERIFY(AddReceipt(app.db, QStringLiteral("A001")));
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    QVERIFY(AddReceipt(app.db, QStringLiteral("A002")));

    TfrmRestore window(app.context, backup);
    int restored = 0;
    window.onRestored = [&restored] { ++restored; };
    window.FormShow();
    // No answer is queued: the only box shown must be the refusal, so no confirmation is asked.
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnRestore")), Qt::LeftButton);
    QCOMPARE(app.prompter.shown().size(), 1);
    QCOMPARE(app.prompter.shown().first().title, kTipsTitle);
    QCOMPARE(app.prompter.shown().first().text, DatabaseBackup::RestoreNotPermittedText());
    QCOMPARE(restored, 0);
    // Both receipts remain, and ListBackups still has one backup, so no copy of the current data
    // was made before refusing.
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain")),
             QStringList({QStringLiteral("A001"), QStringLiteral("A002")}));
    QCOMPARE(backup.ListBackups().size(), 1);
}

// The data written, the program cannot open the file again: that is an error, not "恢复完成".
void RestoreFrmTest::aRestoreTheProgramCannotOpenAfterwardsIsNotReportedAsDone()
{
    AppFixture app(TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(true);
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    // The backup is made at 18:00 and the clock is then moved a minute, so the copy taken during
    // the restore gets a later time.
    QDateTime now(QDate(2026, 3, 10), QTime(18, 0));
    DatabaseBackup backup(app.db, app.folder.paths().backupDir(), {}, [&now] { return now; });
    QVERIFY(AddReceipt(app.db, QStringLiteral("A001")));
    QCOMPARE(backup.MakeBackup().outcome, DatabaseBackup::Outcome::Made);
    now = now.addSecs(60);

    TfrmRestore window(app.context, backup);
    int restored = 0;
    window.onRestored = [&restored] { ++restored; };
    window.FormShow();
    window.show();
    // Runs while the window paints its progress: the key setting changes under the restore.
    QTimer::singleShot(0, &window, [&app] { app.db.SetDBPwdEmpty(false); });
    app.prompter.queueAnswer(true);
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("btnRestore")), Qt::LeftButton);
    // The failure must reach neither onRestored nor a done box, only one error box that names the
    // failure to reopen.
    QCOMPARE(restored, 0);
    QCOMPARE(app.prompter.count(kDoneTitle), 0);
    QCOMPARE(app.prompter.count(kErrorTitle), 1);
    const QString text = app.prompter.shown().last().text;
    QVERIFY2(text.startsWith(QStringLiteral("恢复失败")) && text.contains(QStringLiteral("无法再打开")),
             qPrintable(text));
}

QTEST_MAIN(RestoreFrmTest)
#include "RestoreFrmTest.moc"

// A backup damaged after it was made still has its info file with the old count: the window checks
// the listed backups in the background and marks the bad one before anybody picks it.
void RestoreFrmTest::backupsDamagedSinceTheyWereMadeAreMarkedInTheList()
{
    AppFixture app(TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(true);
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("超级管理员"));
    QDateTime now(QDate(2026, 3, 10), QTime(18, 0));
    DatabaseBackup backup(app.db, app.folder.paths().backupDir(), {}, [&now] { return now; });
    // Each round adds 40 receipts before backing up, so the three backups hold 40, 80 and 120;
    // prepend keeps files newest first like the table, making files.at(1) the 80-receipt backup in
    // row 1.
    QStringList files;
    for (int i = 1; i <= 3; ++i) {
        for (int n = 0; n < 40; ++n)
            QVERIFY(AddReceipt(app.db, QStringLiteral("A%1-%2").arg(i).arg(n)));
        const DatabaseBackup::Result made = backup.MakeBackup();
        QCOMPARE(made.outcome, DatabaseBackup::Outcome::Made);
        files.prepend(made.file);
        now = now.addDays(1);
    }
    // The middle one's second page overwritten, as a failing disk would.
    QFile damaged(files.at(1));
    // Bytes 4096 to 4607 are overwritten in place, which leaves the file size as it was.
    QVERIFY(damaged.open(QIODevice::ReadWrite) && damaged.seek(4096));
    QCOMPARE(damaged.write(QByteArray(512, '\xA5')), 512);
    damaged.close();

    TfrmRestore window(app.context, backup);
    window.FormShow();
    auto *table = window.findChild<QTableWidget *>(QStringLiteral("tvBackups"));
    QCOMPARE(table->rowCount(), 3);
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("80")); // what the info file says
    // Column 3 is filled by the background check, so QTRY_COMPARE keeps the event loop running
    // until the text appears or its timeout passes.
    QTRY_COMPARE(table->item(1, 3)->text(), QStringLiteral("已损坏，不能恢复"));
    QTRY_COMPARE(table->item(0, 3)->text(), QStringLiteral("完好"));
    QTRY_COMPARE(table->item(2, 3)->text(), QStringLiteral("完好"));
    // The damaged row also carries a non-empty tooltip beside its mark.
    QVERIFY(!table->item(1, 3)->toolTip().isEmpty());
    // The check changes no counts: row 0 still reads 120.
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("120"));
}
