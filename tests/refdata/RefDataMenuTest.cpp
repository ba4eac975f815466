#include "AppFixture.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"

#include <QAction>
#include <QTest>

// The main menu's reference-data entries, and what the main window does for them on start.
class RefDataMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadAppResources(); }
    void entriesOpenOneModelessWindowEach_data();
    void entriesOpenOneModelessWindowEach();
    void startAddsTheGuestIndexToOlderFiles();
};

void RefDataMenuTest::entriesOpenOneModelessWindowEach_data()
{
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
    app.SetCurrentUser(QStringLiteral("前台"), QStringLiteral("普通用户"));
    TfrmMain main(app.context);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));

    QAction *action = main.findChild<QAction *>(entry);
    QVERIFY(action->isEnabled());
    action->trigger();
    QWidget *shown = main.windows().Existing(window);
    QVERIFY(shown != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(shown));
    QCOMPARE(shown->windowTitle(), caption);
    QCOMPARE(shown->parentWidget(), &main);
    QVERIFY(!shown->isModal());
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
    const QString indexed = QStringLiteral("select count(*) from sqlite_master where name = 'ix_Guest_Name_IDCard'");
    app.db.ExecSQL(QStringLiteral("drop index ix_Guest_Name_IDCard"));
    QCOMPARE(app.db.GetFirstColumn(indexed), QStringList(QStringLiteral("0")));
    app.db.CloseConnection(); // the older file as a start finds it: not yet open
    {
        TfrmMain main(app.context);
    }
    QCOMPARE(app.db.GetFirstColumn(indexed), QStringList(QStringLiteral("1")));
    QVERIFY(app.prompter.shown().isEmpty());
}

QTEST_MAIN(RefDataMenuTest)
#include "RefDataMenuTest.moc"
