/*
 * Tests TfrmMain, the main window: its tabs and status bar, the menu entries each user power gets,
 * and how secondary windows are built on first use and reused through windows().Existing. Further
 * tests cover the tips from the backup folder and calculator entries, interface texts read from
 * tb_Translate when the window is built, and saving then printing from the receipt editor. The
 * window works from the fixture's context, so the user comes from SetCurrentUser and desktop
 * actions are read back from app.desktop. RecordingOutput receives every report so its texts can
 * be checked, while the fixture's prompter records boxes and answers queued questions.
 * LoadAppResources runs once before any test builds a window.
 */
#include "app/MainFrm.h"
#include "AppFixture.h"
#include "app/AppResources.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/report/ReportOutput.h"
#include "receipts/EditFrm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>

class MainFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadAppResources(); }
    void layoutAndStatusBar();
    void userManagementOnlyForTheSuperAdministrator_data();
    void userManagementOnlyForTheSuperAdministrator();
    void escapeClosesSecondaryWindowsButNotTheMainWindow();
    void userAndPasswordWindowsOpenFromTheSystemMenu();
    void statusBarDoubleClickOpensTheProgramFolder();
    void backupFolderAndCalculatorTips();
    void maintenanceWindowsOpenAndTextsApplyAtCreation();
    void saveAndPrintActsOnTheReceiptJustSaved_data();
    void saveAndPrintActsOnTheReceiptJustSaved();
};

namespace {
// Looks the action up by objectName; null when the window has none of that name.
QAction *Action(QWidget *window, const char *name)
{
    return window->findChild<QAction *>(QString::fromLatin1(name));
}
// Stands in for the preview window and the printer; a preview prints once from its window.
class RecordingOutput : public Report::ReportOutput
{
public:
    // Records the report and calls printed at once, as if the user printed from the preview, so
    // save-and-preview also counts a print.
    void Preview(const Report::PreparedReport &report, const std::function<void()> &printed, QWidget *) override
    {
        shown.append(report);
        printed();
    }
    // Records the report and answers with a Printed outcome without opening a dialog.
    Report::PrintOutcome Print(const Report::PreparedReport &report, QWidget *) override
    {
        shown.append(report);
        return {Report::PrintOutcome::Kind::Printed, 1, {}, {}};
    }

    // Joins the text of every primitive on every page of the last recorded report; shown must not
    // be empty.
    QStringList lastTexts() const
    {
        QStringList texts;
        for (const Report::PreparedPage &page : shown.constLast().pages) {
            for (const Report::Primitive &p : page.primitives)
                texts.append(p.text);
        }
        return texts;
    }

    // Every report handed to Preview or Print, in call order.
    QList<Report::PreparedReport> shown;
};
} // namespace

void MainFrmTest::layoutAndStatusBar()
{
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QCOMPARE(main.windowTitle(), QStringLiteral("Qelvaro"));
    QTabWidget *pages = main.pageControl();
    // Two tabs, history first and current; the first tab has an icon.
    QCOMPARE(pages->count(), 2);
    QCOMPARE(pages->tabText(0), QStringLiteral("历史记录"));
    QCOMPARE(pages->tabText(1), QStringLiteral("新增单据"));
    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(!pages->tabIcon(0).isNull());

    // Reads the text of the status bar label StatusPanel<n>.
    auto panel = [&](int n) { return main.findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(n))->text(); };
    QCOMPARE(panel(1), QStringLiteral("当前用户: 张三 [ 管理员 ]"));
    QVERIFY(panel(2).startsWith(QStringLiteral("本机 IP: ")));
    QCOMPARE(panel(3), QStringLiteral("数据库: 单机版"));
    // The program folder is shown with native separators and a trailing separator.
    QCOMPARE(panel(4), QStringLiteral("程序目录: ") + QDir::toNativeSeparators(app.folder.dir() + QStringLiteral("/")));

    // Every window of the menu is part of the program.
    for (const char *name :
         {"mniTours", "mniGuest", "mniPaytype", "mniRemark", "mniRecycle", "mniTranslate", "mniEditPassword"}) {
        QAction *entry = Action(&main, name);
        QVERIFY2(entry != nullptr && entry->isEnabled(), name);
    }
    QVERIFY(Action(&main, "mniUserGuide")->isEnabled());
    QCOMPARE(Action(&main, "mniStat")->data().toInt(), 13);

    // The statistics window is created on first use and shown again (the same one) later.
    QVERIFY(Action(&main, "mniStat")->isEnabled());
    Action(&main, "mniStat")->trigger();
    QWidget *stat = main.windows().Existing(TfrmMain::StatWindow);
    QVERIFY(stat != nullptr);
    QCOMPARE(stat->windowTitle(), QStringLiteral("单据统计"));
    QVERIFY(stat->isVisible());
    stat->hide();
    Action(&main, "mniStat")->trigger();
    QCOMPARE(main.windows().Existing(TfrmMain::StatWindow), stat);
    QVERIFY(stat->isVisible());

    // The departure list (menu bar) and the receipt check (帮助) open one window each.
    const QList<std::pair<const char *, QString>> entries = {{"mniDepartureList", QStringLiteral("DepartureList")},
                                                             {"mniReceiptCheck", QStringLiteral("ReceiptCheck")}};
    for (const auto &[name, window] : entries) {
        QAction *entry = Action(&main, name);
        QVERIFY2(entry != nullptr && entry->isEnabled(), name);
        entry->trigger();
        QWidget *shown = main.windows().Existing(window);
        QVERIFY2(shown != nullptr && shown->isVisible(), name);
        // Each of these windows takes its title from the menu entry's text.
        QCOMPARE(shown->windowTitle(), entry->text());
        shown->hide();
        entry->trigger();
        QCOMPARE(main.windows().Existing(window), shown);
    }
    // The history list's "单据历史" opens the journal on that receipt.
    auto *list = main.findChild<TfrmList *>();
    // The main window sets the list's openReceiptJournal callback; it is checked before being
    // called.
    QVERIFY(list != nullptr && list->openReceiptJournal);
    list->openReceiptJournal(QStringLiteral("201903110001"));
    QWidget *journal = main.windows().Existing(QStringLiteral("Journal"));
    QVERIFY(journal != nullptr && journal->isVisible());
}

void MainFrmTest::userManagementOnlyForTheSuperAdministrator_data()
{
    QTest::addColumn<QString>("power");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("restore"); // "从备份恢复": the super administrator
    QTest::addColumn<bool>("journal"); // "操作日志": administrators and above
    QTest::newRow("超级管理员") << "超级管理员" << true << true << true;
    QTest::newRow("管理员") << "管理员" << false << false << true;
    QTest::newRow("普通用户") << "普通用户" << false << false << false;
}

void MainFrmTest::userManagementOnlyForTheSuperAdministrator()
{
    QFETCH(QString, power);
    QFETCH(bool, visible);
    QFETCH(bool, restore);
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("someone"), power);
    TfrmMain main(app.context);
    // User management is visible only to the super administrator, changing the password to every
    // power.
    QCOMPARE(Action(&main, "mniUserManage")->isVisible(), visible);
    QVERIFY(Action(&main, "mniEditPassword")->isVisible());
    QCOMPARE(Action(&main, "mniRestore")->isVisible(), restore);
    // Triggered anyway, the entry opens the window only for the super administrator.
    Action(&main, "mniRestore")->trigger();
    // Triggering the hidden entry directly still opens nothing for a lower power.
    QCOMPARE(main.windows().Existing(TfrmMain::RestoreWindow) != nullptr, restore);
    // The journal the same way, for administrators and above; below, a tip says why not.
    QFETCH(bool, journal);
    QCOMPARE(Action(&main, "mniJournal")->isVisible(), journal);
    Action(&main, "mniJournal")->trigger();
    QCOMPARE(main.windows().Existing(QStringLiteral("Journal")) != nullptr, journal);
    // Below administrator, the journal entry gives one tip box instead of a window.
    QCOMPARE(app.prompter.count(kTipsTitle), journal ? 0 : 1);
}

void MainFrmTest::escapeClosesSecondaryWindowsButNotTheMainWindow()
{
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    // Esc on the main window leaves it open.
    QTest::keyClick(&main, Qt::Key_Escape);
    QVERIFY(main.isVisible());

    Action(&main, "mniUserGuide")->trigger();
    QWidget *help = main.windows().Existing(TfrmMain::HelpWindow);
    QVERIFY(help != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    // The help window is parented to the main window.
    QCOMPARE(help->parentWidget(), &main);
    QTest::keyClick(help, Qt::Key_Escape);
    QVERIFY(!help->isVisible());
    QVERIFY(main.isVisible());

    // Shown again, not created anew.
    Action(&main, "mniUserGuide")->trigger();
    QCOMPARE(main.windows().Existing(TfrmMain::HelpWindow), help);
    QVERIFY(help->isVisible());
}

void MainFrmTest::userAndPasswordWindowsOpenFromTheSystemMenu()
{
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(Action(&main, "mniUserManage")->isEnabled());
    QVERIFY(Action(&main, "mniEditPassword")->isEnabled());

    Action(&main, "mniUserManage")->trigger();
    QWidget *users = main.windows().Existing(TfrmMain::UserWindow);
    QVERIFY(users != nullptr);
    QCOMPARE(users->windowTitle(), QStringLiteral("用户管理"));
    QVERIFY(users->isVisible());
    Action(&main, "mniEditPassword")->trigger();
    QWidget *password = main.windows().Existing(TfrmMain::EditPasswordWindow);
    QVERIFY(password != nullptr);
    QCOMPARE(password->windowTitle(), QStringLiteral("修改密码"));
    QCOMPARE(password->parentWidget(), &main);

    // Anybody else: the hidden entry opens nothing even when triggered.
    AppFixture clerkApp;
    // A second fixture, so the clerk's main window runs with its own database and prompter.
    clerkApp.SetCurrentUser(QStringLiteral("员工"), QStringLiteral("普通用户"));
    TfrmMain clerk(clerkApp.context);
    Action(&clerk, "mniUserManage")->trigger();
    QVERIFY(clerk.windows().Existing(TfrmMain::UserWindow) == nullptr);
    Action(&clerk, "mniEditPassword")->trigger();
    // Changing the password stays open to every user.
    QVERIFY(clerk.windows().Existing(TfrmMain::EditPasswordWindow) != nullptr);
}

void MainFrmTest::statusBarDoubleClickOpensTheProgramFolder()
{
    AppFixture app;
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // A double-click on StatusPanel3 passes the program folder, with a trailing slash, to
    // app.desktop.
    QTest::mouseDClick(main.findChild<QLabel *>(QStringLiteral("StatusPanel3")), Qt::LeftButton);
    QCOMPARE(app.desktop.opened, QStringList(app.folder.dir() + QStringLiteral("/")));
}

void MainFrmTest::backupFolderAndCalculatorTips()
{
    AppFixture app;
    TfrmMain main(app.context);
    // The fixture has no backup folder yet.
    QVERIFY(!QDir(main.BackupDir()).exists());
    Action(&main, "mniBackupDir")->trigger();
    // With no backup folder the entry gives a tip and opens nothing.
    QCOMPARE(app.prompter.shownTexts(), QStringList(QStringLiteral("尚未备份，目录不存在！")));
    QVERIFY(app.desktop.opened.isEmpty());

    // With no calculator installed the start is still tried once, and a second tip box follows the
    // backup tip.
    app.desktop.calculatorInstalled = false;
    Action(&main, "mniCalculator")->trigger();
    QCOMPARE(app.desktop.calculatorStarts, 1);
    QCOMPARE(app.prompter.count(QStringLiteral("提示")), 2);
}

void MainFrmTest::maintenanceWindowsOpenAndTextsApplyAtCreation()
{
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    // The row with Id 2 holds the interface texts the window applies when it is built.
    QVERIFY(app.db.ExecSQL(QStringLiteral("update tb_Translate set MenuRecycleBin = '回收站', MainName = '客人', "
                                          "MenuTemplates = '模板' where Id = 2")));
    TfrmMain main(app.context);
    // Menu entries and submenu titles take the saved texts; the list's column does too.
    QCOMPARE(Action(&main, "mniRecycle")->text(), QStringLiteral("回收站"));
    QCOMPARE(main.findChild<QMenu *>(QStringLiteral("mniTemplate"))->title(), QStringLiteral("模板"));
    // The column is found by field name, so its header shows the text saved for MainName.
    const int nameColumn = main.list()->grid()->model()->columnOfField(QStringLiteral("MainName"));
    QCOMPARE(main.list()->grid()->model()->headerData(nameColumn, Qt::Horizontal).toString(), QStringLiteral("客人"));
    QCOMPARE(main.pageControl()->tabText(0), QStringLiteral("历史记录")); // tab captions keep theirs

    for (const char *entry : {"mniRecycle", "mniTranslate"}) {
        QAction *action = Action(&main, entry);
        QVERIFY(action->isEnabled());
        action->trigger();
    }
    // The bin window's title is also taken from the saved texts.
    QVERIFY(main.windows().Existing(TfrmMain::DeletedWindow)->isVisible());
    // One pair renames every caption with its old text, the bin's own caption included.
    QCOMPARE(main.windows().Existing(TfrmMain::DeletedWindow)->windowTitle(), QStringLiteral("回收站"));
    QCOMPARE(main.windows().Existing(TfrmMain::TranslateWindow)->windowTitle(), QStringLiteral("更改界面文字"));
}

QTEST_MAIN(MainFrmTest)
#include "MainFrmTest.moc"

void MainFrmTest::saveAndPrintActsOnTheReceiptJustSaved_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("encrypted");
    // Each row pairs a save button with a plain or encrypted file, so both print paths run on both
    // kinds of data file.
    QTest::newRow("保存并预览, plain file") << "btnSave_Preview" << false;
    QTest::newRow("保存并打印, encrypted file") << "btnSave_Print" << true;
}

void MainFrmTest::saveAndPrintActsOnTheReceiptJustSaved()
{
    // Receipt A is saved alone, then B is saved and printed: the paper shows B, B's print is
    // counted, and the list highlights B, whatever was highlighted before the save.
    QFETCH(QString, button);
    QFETCH(bool, encrypted);
    // The file's encryption and the connection's DBPwdEmpty flag are set to agree.
    AppFixture app(encrypted ? TestProgramFolder::Encryption::Encrypted : TestProgramFolder::Encryption::Plain);
    app.db.SetDBPwdEmpty(!encrypted);
    app.SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    QFile layout(app.folder.paths().templateDir() + QStringLiteral("/A.fr3"));
    QVERIFY(layout.open(QIODevice::WriteOnly));
    // A one-band layout that prints the receipt number and the main name joined by "|".
    layout.write(R"(<receiptReport formatVersion="1">
  <page width="210" height="99"/>
  <band kind="masterData" dataset="d" height="8">
    <text x="0" y="0" w="60" h="8">[d."mReceiptNo"]|[d."MainName"]</text>
  </band>
</receiptReport>)");
    layout.close();
    TfrmMain main(app.context);
    RecordingOutput output;
    main.list()->setReportOutput(&output);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TfrmEdit *editor = main.editor();
    auto field = [editor](const char *name) { return editor->findChild<QLineEdit *>(QString::fromLatin1(name)); };
    auto fillAndPress = [&](const QString &name, const QString &buttonName) {
        field("edtMainName")->setText(name);
        field("edtAdultCount")->setText(QStringLiteral("1"));
        const QString number = field("edtReceiptNo")->text();
        // Answers yes to the question raised when no payment method is ticked.
        app.prompter.queueAnswer(true); // saved without a payment method ticked
        editor->findChild<QPushButton *>(buttonName)->click();
        // The number shown before the click is the one the saved receipt carries.
        return number;
    };
    // Reads PrintTimes as text; value(0) gives an empty string when no row matches.
    auto printTimes = [&app](const QString &number) {
        return app.db
            .GetFirstColumn(QStringLiteral("select PrintTimes from tb_ReceiptMain where ReceiptNO = ?"), {{number}, {}})
            .value(0);
    };

    const QString a = fillAndPress(QStringLiteral("甲"), QStringLiteral("btnSave"));
    // Waits for the list to reload, after which the receipt just saved is the focused row.
    QTRY_VERIFY(!main.list()->isLoading());
    QCOMPARE(main.list()->grid()->focusedKey(), a);
    const QString b = fillAndPress(QStringLiteral("乙"), button);
    // On failure the message lists every box shown, joined by "/".
    QVERIFY2(a != b, qPrintable(app.prompter.shownTexts().join(QLatin1Char('/'))));

    // Only B's save produced a report; A's plain save printed nothing.
    QCOMPARE(output.shown.size(), 1);
    QCOMPARE(output.lastTexts(), QStringList(b + QStringLiteral("|乙")));
    // Only B's print count went up.
    QCOMPARE(printTimes(b), QStringLiteral("1"));
    QCOMPARE(printTimes(a), QStringLiteral("0"));
    QTRY_VERIFY(!main.list()->isLoading());
    // The receipt just saved becomes the current receipt and the focused row.
    QCOMPARE(app.state.CurrentReceipt.ReceiptNO, b);
    QCOMPARE(main.list()->grid()->focusedKey(), b);

    // The list's own 打印 then prints the highlighted B again.
    main.list()->findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
    QCOMPARE(output.lastTexts(), QStringList(b + QStringLiteral("|乙")));
    // The second print raises B's count to 2.
    QCOMPARE(printTimes(b), QStringLiteral("2"));
    // Every queued answer was used by a question.
    QVERIFY(!app.prompter.unansweredQuestion());
}
