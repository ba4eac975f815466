#include "history/ListFrm.h"
#include "AppFixture.h"
#include "history/GridLoader.h"
#include "history/ReceiptStatistics.h"
#include "platform/grid/DataGridView.h"
#include "storage/ConfigKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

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
    void aLongListShowsItsFirstRowsThenEveryRow();
    void aFilterChangeWhileLoadingListsOnlyTheNewFilter();
    void theCurrentReceiptStaysHighlightedThroughLoading();
    void aStatementWhileLoadingWaitsForTheWholeList();
    void theHighlightFollowsACurrentReceiptSetElsewhere();
    void theCurrentReceiptStaysThroughGroupingARefreshAndUngrouping();

private:
    TfrmList *open();
    // Adds 60 receipts 1001..1060 (every third void, Total = the number's last two digits) and opens
    // the list reading 10 rows first, then 7 at a turn.
    void openLongList();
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
    QAbstractItemView *view = m_list->grid()->view();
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
    QVERIFY(m_app->prompter.shown().constLast().defaultNo); // Enter alone deletes nothing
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
    QAbstractItemView *view = m_list->grid()->view();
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

void ListFrmTest::openLongList()
{
    // Dated like 0001 and ordered by id: 1060 is the newest.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Total)\n"
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 60)\n"
        "select case when i % 3 = 0 then '作废' else '有效' end, 1000 + i, '2019-03-01 08:00:00', i from n")));
    delete m_list;
    m_list = new TfrmList(m_app->context);
    m_list->loader()->setPartSizes(10, 7, 0);
    m_list->resize(1100, 600);
    m_list->show();
    if (!QTest::qWaitForWindowExposed(m_list))
        qWarning("list window not exposed");
    m_list->StartUp(); // shown first: waiting for the window would let the loading run on
}

void ListFrmTest::aLongListShowsItsFirstRowsThenEveryRow()
{
    openLongList();
    QVERIFY(m_list->isLoading());
    QCOMPARE(shownRows(), 10);
    QCOMPARE(m_list->grid()->model()->index(0, 1).data().toString(), QStringLiteral("1060"));
    QCOMPARE(m_list->grid()->footerText(3), QString()); // the sum follows with the last row
    // A sort asked for meanwhile is applied to the whole list.
    m_list->grid()->model()->sortBy(1, Qt::AscendingOrder);

    QTRY_VERIFY(!m_list->isLoading());
    QCOMPARE(shownRows(), 62);
    QCOMPARE(m_list->grid()->model()->index(0, 1).data().toString(), QStringLiteral("0001"));
    QCOMPARE(m_list->grid()->model()->index(61, 1).data().toString(), QStringLiteral("1060"));
    // 1 + ... + 60 + 1000 + 234.5
    QCOMPARE(m_list->grid()->footerText(3), QStringLiteral("3,064.50"));
    QVERIFY(m_app->prompter.shown().isEmpty());
}

void ListFrmTest::aFilterChangeWhileLoadingListsOnlyTheNewFilter()
{
    openLongList();
    QVERIFY(m_list->isLoading());
    m_list->findChild<QComboBox *>(QStringLiteral("cbbStatus"))->setCurrentIndex(2); // 作废 only
    QTRY_VERIFY(!m_list->isLoading());
    QCOMPARE(shownRows(), 21); // 20 of the new receipts and 0002
    for (int row = 0; row < shownRows(); ++row)
        QCOMPARE(m_list->grid()->model()->index(row, 0).data().toString(), QStringLiteral("作废"));
    QCOMPARE(m_list->grid()->model()->index(0, 1).data().toString(), QStringLiteral("1060"));
}

// Grouping shows the list as a tree, ungrouping as a table again: the current receipt stays the
// highlighted one through both and through a refresh while grouped, and the keys move it after.
void ListFrmTest::theCurrentReceiptStaysThroughGroupingARefreshAndUngrouping()
{
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("1005");
    openLongList();
    QTRY_VERIFY(!m_list->isLoading());
    DataGridView *grid = m_list->grid();
    QVERIFY(!grid->showsTree());
    const int status = grid->model()->columnOfField(QStringLiteral("Status"));
    grid->groupByColumn(status);
    QVERIFY(grid->showsTree());
    QCOMPARE(highlighted(), QStringLiteral("1005"));

    m_list->BindReceiptMain(); // refreshed while grouped, as after a save
    QTRY_VERIFY(!m_list->isLoading());
    QVERIFY(grid->showsTree());
    QCOMPARE(highlighted(), QStringLiteral("1005"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("1005"));

    grid->ungroupColumn(status);
    QVERIFY(!grid->showsTree());
    QCOMPARE(highlighted(), QStringLiteral("1005"));
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Down);
    QVERIFY(highlighted() != QStringLiteral("1005"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, highlighted());
}

void ListFrmTest::theCurrentReceiptStaysHighlightedThroughLoading()
{
    // A receipt beyond the first part is highlighted once it is read.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("1005");
    openLongList();
    QVERIFY(m_list->isLoading());
    QTRY_VERIFY(!m_list->isLoading());
    QCOMPARE(highlighted(), QStringLiteral("1005"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("1005"));

    // One clicked while the rest is still read stays current and highlighted.
    m_list->BindReceiptMain();
    QVERIFY(m_list->isLoading());
    clickRow(2);
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("1058"));
    QTRY_VERIFY(!m_list->isLoading());
    QCOMPARE(highlighted(), QStringLiteral("1058"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("1058"));
}

void ListFrmTest::aStatementWhileLoadingWaitsForTheWholeList()
{
    openLongList();
    clickRow(0); // 1060
    QVERIFY(m_list->isLoading());
    // Voiding runs a statement: the list is read to its end first, then listed again with the change.
    action("miSetVoid")->trigger();
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("设置成功，作废单据不允许打印")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = '1060'")),
             QStringList(QStringLiteral("作废")));
    QTRY_VERIFY(!m_list->isLoading());
    QCOMPARE(shownRows(), 62);
    QCOMPARE(m_list->grid()->model()->index(0, 0).data().toString(), QStringLiteral("作废"));
    QCOMPARE(highlighted(), QStringLiteral("1060"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("1060"));
}

QTEST_MAIN(ListFrmTest)
void ListFrmTest::theHighlightFollowsACurrentReceiptSetElsewhere()
{
    open();
    clickRow(1); // 0001
    TReceiptMain &current = m_app->state.CurrentReceipt;

    // A statistics run makes its typed number current: the highlight moves to it...
    ReceiptStatistics::Values values;
    values.receiptNo = QStringLiteral("0002");
    ReceiptStatistics::Remember(values, m_app->state);
    QCOMPARE(highlighted(), QStringLiteral("0002"));
    QCOMPARE(current.ReceiptNO, QStringLiteral("0002"));
    // ...or goes when the list does not show it (a receipt in the recycle bin, say).
    current.ReceiptNO = QStringLiteral("0003");
    m_app->state.AnnounceCurrentReceipt();
    QCOMPARE(highlighted(), QString());

    // With nothing highlighted, the list's buttons act on nothing rather than on the unseen receipt.
    m_list->findChild<QPushButton *>(QStringLiteral("btnPreview"))->click();
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(ReceiptPrinting::NoReceiptText()));

    // A right-click on the row already highlighted acts on that row, whatever was made current
    // since without moving the highlight.
    clickRow(0);                                // 0002
    current.ReceiptNO = QStringLiteral("0001"); // as a window that does not announce it would
    rightClickRow(0);
    QCOMPARE(current.ReceiptNO, QStringLiteral("0002"));
    m_app->prompter.clear();
    action("miSetValid")->trigger();
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status from tb_ReceiptMain where ReceiptNO = '0002'")),
             QStringList(QStringLiteral("有效")));
    QCOMPARE(highlighted(), QStringLiteral("0002"));
}

#include "ListFrmTest.moc"
