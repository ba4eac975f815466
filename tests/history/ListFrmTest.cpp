#include "history/ListFrm.h"
#include "AppFixture.h"
#include "platform/grid/DataGridView.h"
#include "storage/ConfigKeys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QMenu>
#include <QTest>
#include <QTreeView>

class ListFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsReceiptsOutsideTheBinWithFooter();
    void filtersAreRememberedAcrossRestarts();
    void clickMakesTheCurrentReceipt();
    void doubleClickOpensTheEditorForAdministratorsOnly();
    void voidingNeedsAClickedReceipt();
    void deleteSelectedAsksFirst();
    void deleteAllEmptiesTheList();
    void theHighlightedRowIsWhatTheMenuActsOn();
    void refreshKeepsTheSameReceiptAndForgetsAGoneOne();

private:
    TfrmList *open();
    void clickRow(int viewRow, bool twice = false);
    QAction *action(const char *name) { return m_list->findChild<QAction *>(QString::fromLatin1(name)); }
    int shownRows() { return m_list->grid()->model()->rowCount(); }
    QString highlighted() { return m_list->grid()->focusedKey(); }
    void rightClickRow(int viewRow);

    AppFixture *m_app = nullptr;
    TfrmList *m_list = nullptr;
    int m_editorOpened = 0;
};

void ListFrmTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total) values "
                       "('有效', '0001', '2019-03-01 08:00:00', 1000);"
                       "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total) values "
                       "('作废', '0002', '%1 09:00:00', 234.5);"
                       "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total, IsDeleted) values "
                       "('有效', '0003', '%1 10:00:00', 99, 1)")
            .arg(today)));
    m_editorOpened = 0;
}

void ListFrmTest::cleanup()
{
    delete m_list;
    m_list = nullptr;
    delete m_app;
}

TfrmList *ListFrmTest::open()
{
    delete m_list;
    m_list = new TfrmList(m_app->context);
    m_list->openInEditor = [this] { ++m_editorOpened; };
    m_list->resize(1100, 600);
    m_list->StartUp();
    m_list->show();
    if (!QTest::qWaitForWindowExposed(m_list))
        qWarning("list window not exposed");
    return m_list;
}

void ListFrmTest::clickRow(int viewRow, bool twice)
{
    QTreeView *view = m_list->grid()->view();
    const QPoint at = view->visualRect(view->model()->index(viewRow, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

void ListFrmTest::listsReceiptsOutsideTheBinWithFooter()
{
    open();
    QCOMPARE(shownRows(), 2);
    QCOMPARE(m_list->grid()->model()->index(0, 1).data().toString(), QStringLiteral("0002")); // newest first
    QCOMPARE(m_list->grid()->footerText(3), QStringLiteral("1,234.50"));
    QVERIFY(!m_list->findChild<QDateEdit *>(QStringLiteral("dtpBegin"))->isEnabled());
    // The status cell of a void receipt is red; its other cells are not.
    QCOMPARE(m_list->grid()->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!m_list->grid()->model()->index(0, 1).data(Qt::ForegroundRole).isValid());
}

void ListFrmTest::filtersAreRememberedAcrossRestarts()
{
    open();
    m_list->findChild<QComboBox *>(QStringLiteral("cbbQuickSelect"))->setCurrentIndex(1);
    m_list->findChild<QComboBox *>(QStringLiteral("cbbStatus"))->setCurrentIndex(2);
    QCOMPARE(shownRows(), 1);
    QVERIFY(m_list->findChild<QDateEdit *>(QStringLiteral("dtpBegin"))->isEnabled());

    open(); // as after a restart
    QCOMPARE(m_list->findChild<QComboBox *>(QStringLiteral("cbbQuickSelect"))->currentIndex(), 1);
    QCOMPARE(m_list->findChild<QComboBox *>(QStringLiteral("cbbStatus"))->currentIndex(), 2);
    QCOMPARE(shownRows(), 1);

    QVERIFY(
        m_app->ini.WriteIniString(ConfigKey::Section, ConfigKey::ListStatus, QStringLiteral("abc"), kConfigFileName));
    QVERIFY(m_app->ini.WriteIniInteger(ConfigKey::Section, ConfigKey::QuickSelect, 9, kConfigFileName));
    open();
    QCOMPARE(m_list->findChild<QComboBox *>(QStringLiteral("cbbStatus"))->currentIndex(), 0);
    QCOMPARE(m_list->findChild<QComboBox *>(QStringLiteral("cbbQuickSelect"))->currentIndex(), 0);
    QCOMPARE(shownRows(), 2);
}

void ListFrmTest::clickMakesTheCurrentReceipt()
{
    open();
    clickRow(1);
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0001"));
}

void ListFrmTest::doubleClickOpensTheEditorForAdministratorsOnly()
{
    m_app->SetCurrentUser(QStringLiteral("小王"), QStringLiteral("普通用户"));
    open();
    clickRow(0, true);
    QCOMPARE(m_editorOpened, 0);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("只有管理员权限才能修改单据")));

    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    clickRow(0, true);
    QCOMPARE(m_editorOpened, 1);
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0002"));
}

void ListFrmTest::voidingNeedsAClickedReceipt()
{
    open();
    action("miSetVoid")->trigger();
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先选择单据")));
    clickRow(1);
    action("miSetVoid")->trigger();
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("设置成功，作废单据不允许打印"));
    QCOMPARE(m_list->grid()->model()->index(1, 0).data().toString(), QStringLiteral("作废"));
}

void ListFrmTest::deleteSelectedAsksFirst()
{
    open();
    clickRow(1);
    m_app->prompter.queueAnswer(false);
    action("miDeleteSelected")->trigger();
    QCOMPARE(shownRows(), 2);
    QCOMPARE(m_app->prompter.shownTexts().constLast(),
             QStringLiteral("确定要删除吗？\r\r选【是】继续删除，选【否】取消操作"));
    m_app->prompter.queueAnswer(true);
    action("miDeleteSelected")->trigger();
    QCOMPARE(shownRows(), 1);

    m_app->SetCurrentUser(QStringLiteral("小王"), QStringLiteral("普通用户"));
    action("miDeleteAll")->trigger();
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("只有管理员权限才能删除单据"));
    QCOMPARE(shownRows(), 1);
}

void ListFrmTest::deleteAllEmptiesTheList()
{
    open();
    m_app->prompter.queueAnswer(true);
    action("miDeleteAll")->trigger();
    QCOMPARE(shownRows(), 0);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptMain where IsDeleted = 1")),
             QStringList(QStringLiteral("3")));
}

void ListFrmTest::rightClickRow(int viewRow)
{
    QTreeView *view = m_list->grid()->view();
    const QPoint at = view->visualRect(view->model()->index(viewRow, 1)).center();
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &menuEvent);
    auto *menu = m_list->findChild<QMenu *>(QStringLiteral("pmList"));
    QTRY_VERIFY(menu->isVisible());
    menu->hide();
}

void ListFrmTest::theHighlightedRowIsWhatTheMenuActsOn()
{
    open();
    clickRow(0); // 0002
    rightClickRow(1);
    QCOMPARE(highlighted(), QStringLiteral("0001"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0001"));
    action("miSetVoid")->trigger();
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain where Status = '作废' "
                                                     "order by ReceiptNO")),
             QStringList({QStringLiteral("0001"), QStringLiteral("0002")}));
    QCOMPARE(highlighted(), QStringLiteral("0001"));

    // The arrow keys move the current receipt along with the highlight.
    QTest::keyClick(m_list->grid()->view(), Qt::Key_Up);
    QCOMPARE(highlighted(), QStringLiteral("0002"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0002"));
    // So does a re-sort, which keeps the same receipt highlighted wherever it lands.
    m_list->grid()->model()->sortBy(1, Qt::AscendingOrder);
    QCOMPARE(highlighted(), QStringLiteral("0002"));
    QCOMPARE(m_list->grid()->view()->currentIndex().row(), 1);
}

void ListFrmTest::refreshKeepsTheSameReceiptAndForgetsAGoneOne()
{
    open();
    clickRow(1); // 0001
    // A receipt saved meanwhile lands above it.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total) "
                                             "values ('有效', '0004', '2019-03-02 08:00:00', 5)")));
    m_list->BindReceiptMain();
    QCOMPARE(shownRows(), 3);
    QCOMPARE(highlighted(), QStringLiteral("0001"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0001"));

    // Deleted: neither highlighted nor current, so previewing it is no longer possible.
    m_app->prompter.queueAnswer(true);
    action("miDeleteSelected")->trigger();
    QCOMPARE(shownRows(), 2);
    QCOMPARE(highlighted(), QString());
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QString());
    m_list->PrintReport(true);
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("请先选择要打印的单据"));

    // A receipt the clerk filters out of the list is no longer current either.
    clickRow(0);
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0004"));
    m_list->findChild<QComboBox *>(QStringLiteral("cbbStatus"))->setCurrentIndex(2); // 作废 only
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QString());
}

QTEST_MAIN(ListFrmTest)
#include "ListFrmTest.moc"
