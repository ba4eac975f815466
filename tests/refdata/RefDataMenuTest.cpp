/*
 * Checks, through the real main window on a test database, that the four reference-data menu
 * entries each open one non-modal child window that Escape hides and the same entry shows again.
 * It also checks that building the main window puts back the guest name/ID index when a database
 * file lacks it. A third test checks that adding routes, payment methods and remarks from those
 * windows refreshes the receipt editor's pick lists without disturbing a receipt already being
 * filled in. Each test builds its own AppFixture, whose prompter records any message box, and each
 * of these three tests ends by requiring that none was shown.
 */
#include "AppFixture.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "platform/widgets/CheckComboBox.h"
#include "receipts/EditFrm.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The main menu's reference-data entries, and what the main window does for them on start.
class RefDataMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Resources are loaded once for the whole run, before any test builds a main window.
    void initTestCase() { LoadAppResources(); }
    void entriesOpenOneModelessWindowEach_data();
    void entriesOpenOneModelessWindowEach();
    void startAddsTheGuestIndexToOlderFiles();
    void aReceiptBeingTypedKeepsItsChoicesWhenPickListsChange();
};

void RefDataMenuTest::entriesOpenOneModelessWindowEach_data()
{
    // One row per menu entry: the action's object name, the name under which the main window
    // registers the window it opens, and the title that window must show; each row runs the test
    // below once.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("caption");
    QTest::newRow("收款方式") << "mniPaytype" << TfrmMain::PaytypeWindow << "收款方式";
    QTest::newRow("备注") << "mniRemark" << TfrmMain::RemarkWindow << "备注";
    QTest::newRow("旅游路线") << "mniTours" << TfrmMain::ToursWindow << "旅游路线";
    QTest::newRow("游客信息") << "mniGuest" << TfrmMain::GuestWindow << "游客信息";
}

void RefDataMenuTest::entriesOpenOneModelessWindowEach()
{
    QFETCH(QString, entry);
    QFETCH(QString, window);
    QFETCH(QString, caption);
    AppFixture app;
    // The user is an ordinary user, not an administrator, so the isEnabled check below shows these
    // entries are open to that role too.
    app.SetCurrentUser(QStringLiteral("前台"), QStringLiteral("普通用户"));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QAction *action = main.findChild<QAction *>(entry);
    QVERIFY(action->isEnabled());
    action->trigger();
    // The window is looked up by name in the main window's registry after the trigger; a null
    // result would mean the entry opened nothing under that name.
    QWidget *shown = main.windows().Existing(window);
    QVERIFY(shown != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(shown->windowTitle(), caption);
    // Parented to the main window and not modal, so the main window and the receipt editor stay
    // usable while it is open.
    QCOMPARE(shown->parentWidget(), &main);
    QVERIFY(!shown->isModal());
    // Escape only hides the window: the second trigger must hand back the same object, so one
    // instance per entry is reused rather than a new one made each time.
    QTest::keyClick(shown, Qt::Key_Escape);
    QVERIFY(!shown->isVisible());
    action->trigger();
    QCOMPARE(main.windows().Existing(window), shown);
    QVERIFY(shown->isVisible());
    QVERIFY(app.prompter.shown().isEmpty());
}

void RefDataMenuTest::startAddsTheGuestIndexToOlderFiles()
{
    AppFixture app;
    // Counts the index by name in SQLite's catalogue: 0 after the drop, 1 once the main window has
    // been constructed.
    const QString indexed = QStringLiteral("select count(*) from sqlite_master where name = 'ix_Guest_Name_IDCard'");
    app.db.ExecSQL(QStringLiteral("drop index ix_Guest_Name_IDCard"));
    QCOMPARE(app.db.GetFirstColumn(indexed), QStringList(QStringLiteral("0")));
    app.db.CloseConnection(); // the older file as a start finds it: not yet open
    {
        // The main window is built and destroyed at once inside this block, never shown:
        // construction alone has to restore the index.
        TfrmMain main(app.context);
    }
    QCOMPARE(app.db.GetFirstColumn(indexed), QStringList(QStringLiteral("1")));
    QVERIFY(app.prompter.shown().isEmpty());
}

void RefDataMenuTest::aReceiptBeingTypedKeepsItsChoicesWhenPickListsChange()
{
    AppFixture app;
    app.SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    // Replaces the routes with exactly two, so the editor's route list has a known count: 2 here,
    // 3 after one route is added below.
    QVERIFY(
        app.db.ExecSQL(QStringLiteral("delete from tb_Tours;"
                                      "insert into tb_Tours (Destination, StartDate, AdultPrice, ChildPrice) values "
                                      "('长城一日游', '2019-03-12 07:00:00', 300, 150);"
                                      "insert into tb_Tours (Destination, StartDate, AdultPrice, ChildPrice) values "
                                      "('北海二日游', '2019-03-15 06:30:00', 880, 440)")));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TfrmEdit *editor = main.editor();
    auto field = [editor](const char *name) { return editor->findChild<QLineEdit *>(QString::fromLatin1(name)); };
    auto *routes = editor->findChild<QComboBox *>(QStringLiteral("cbbDestination"));
    auto *paytypes = editor->findChild<CheckComboBox *>(QStringLiteral("cbbPaytype"));
    auto *remark = editor->findChild<QComboBox *>(QStringLiteral("cbbRemark"));
    // The editor starts on 北海二日游, listed before 长城一日游, so a single Down key moves to the second
    // entry.
    QCOMPARE(routes->currentText(), QStringLiteral("北海二日游"));
    routes->setFocus();
    QTest::keyClick(routes, Qt::Key_Down); // the clerk picks 长城一日游
    QCOMPARE(routes->currentText(), QStringLiteral("长城一日游"));
    field("edtAdultPrice")->setText(QStringLiteral("320")); // a price agreed at the desk
    field("edtAdultCount")->setText(QStringLiteral("4"));
    // 4 adults at the typed 320 give 1280, so the total follows the price typed at the desk, not
    // the route's stored 300.
    QCOMPARE(field("edtTotal")->text(), QStringLiteral("1280"));
    // Ticks the first and third payment methods; their descriptions are saved so they can be
    // compared after the list has been refilled.
    paytypes->setChecked(0, true);
    paytypes->setChecked(2, true);
    const QStringList ticked = paytypes->checkedDescriptions();
    remark->setEditText(QStringLiteral("靠窗"));

    // Opens a reference-data window from its menu entry, types a new name, fills any adult price
    // field the window has with 1, clicks the add button and closes the window.
    auto add = [&](const char *entry, const QString &windowName, const char *nameField, const QString &name) {
        main.findChild<QAction *>(QString::fromLatin1(entry))->trigger();
        QWidget *window = main.windows().Existing(windowName);
        QVERIFY(window != nullptr);
        window->findChild<QLineEdit *>(QString::fromLatin1(nameField))->setText(name);
        if (auto *price = window->findChild<QLineEdit *>(QStringLiteral("edtAdultPrice")))
            price->setText(QStringLiteral("1"));
        window->findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
        window->close();
    };
    add("mniTours", TfrmMain::ToursWindow, "edtDestination", QStringLiteral("八达岭"));
    add("mniPaytype", TfrmMain::PaytypeWindow, "edtName", QStringLiteral("支票"));
    add("mniRemark", TfrmMain::RemarkWindow, "edtName", QStringLiteral("新备注"));

    // The lists were refilled (three routes, five payment methods), yet every choice and typed
    // value made before the additions is still in place.
    QCOMPARE(routes->count(), 3);
    QCOMPARE(routes->currentText(), QStringLiteral("长城一日游"));
    QCOMPARE(field("edtAdultPrice")->text(), QStringLiteral("320"));
    QCOMPARE(field("edtAdultCount")->text(), QStringLiteral("4"));
    QCOMPARE(field("edtTotal")->text(), QStringLiteral("1280"));
    QCOMPARE(paytypes->checkItemCount(), 5);
    QCOMPARE(paytypes->checkedDescriptions(), ticked);
    QCOMPARE(remark->currentText(), QStringLiteral("靠窗"));
    QVERIFY(app.prompter.shown().isEmpty());
}

QTEST_MAIN(RefDataMenuTest)
#include "RefDataMenuTest.moc"
