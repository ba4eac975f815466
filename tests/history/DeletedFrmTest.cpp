/*
 * Tests for the deleted-receipts bin form: its list, check marks, restore, and permanent purge
 * behind a daily maintenance code with a failure lockout. Each test starts from a fresh AppFixture
 * seeded in init with three binned receipts and one live one. The form is opened lazily through
 * open(), and the maintenance code reads its time from m_now, so tests can move the clock. Tests
 * that embed the bin in an owner window check how it interacts with the history list that owner
 * also holds.
 */
#include "history/DeletedFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "custom/TranslateFrm.h"
#include "history/ListFrm.h"
#include "history/ReceiptHistory.h"
#include "platform/grid/DataGridView.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

class DeletedFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void listsTheBinNewestFirstWithVoidRowsInRed();
    void checkButtonsAndClicksMakeTheCheckedList();
    void restoreEmptiesTheBinIntoTheHistoryList();
    void purgeNeedsTheDailyCode();
    void purgeAsksNamingTheCountAndCanBeCalledOff();
    void restoredReceiptsShowInTheHistoryListAtOnce();
    void aClickInTheBinTakesTheHighlightFromTheHistoryList();
    void wrongCodesInARowLockOutBothWaysIn();
    void textsApplyToCaptionsAndColumns();

private:
    void open(QWidget *owner = nullptr);
    void purgeWith(const QString &code);
    void click(const char *button);
    void clickCheck(int viewRow);
    QString cell(int viewRow, const char *field);
    int rows() { return m_bin->grid()->model()->rowCount(); }
    QLineEdit *password() { return m_bin->findChild<QLineEdit *>(QStringLiteral("edtPassword")); }

    // Recreated in init and deleted in cleanup, so no database or prompter state carries from one
    // test to the next.
    AppFixture *m_app = nullptr;
    // When the bin has an owner on a test's stack, the owner deletes it first and this pointer
    // turns null, so cleanup's delete does nothing rather than freeing it twice.
    QPointer<TfrmDeleted> m_bin; // gone with its owner when it has one
    // The clock handed to MaintenanceCode; tests move it forward to step through the lockout.
    QDateTime m_now;
};

namespace {
// Fixes the maintenance code's time, so one fixed code passes and the others fail in every test.
const QDateTime kToday(QDate(2019, 3, 11), QTime(9, 30));
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};
} // namespace

// Seeds 0001–0003 in the bin, deleted at 10:00, 10:05 and 10:06 the day before, so newest-first
// view order is 0003, 0002, 0001. Only 0004 is live. Detail rows exist for 0001, 0002 and 0004, so
// a purge can be checked against both tables.
void DeletedFrmTest::init()
{
    m_app = new AppFixture;
    m_now = kToday;
    m_app->SetCurrentUser(QStringLiteral("经理"), QStringLiteral("管理员"));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, Total, PrintTimes, IsDeleted, DeleteTime, Deleter) values "
        "('有效', '0001', 1000, 2, 1, '2019-03-10 10:00:00', '经理'),"
        "('作废', '0002', 234.5, 0, 1, '2019-03-10 10:05:00', '经理'),"
        "('有效', '0003', 10, 0, 1, '2019-03-10 10:06:00', '经理'),"
        "('有效', '0004', 99, 1, null, null, null);"
        "insert into tb_ReceiptDetail (ReceiptNO, Name) values ('0001', '甲'), ('0002', '乙'), ('0004', '丙')")));
}

void DeletedFrmTest::cleanup()
{
    delete m_bin;
    m_bin = nullptr;
    delete m_app;
}

// Builds the form only once per test, so repeated calls just re-show it. The owner matters only on
// that first call.
void DeletedFrmTest::open(QWidget *owner)
{
    if (m_bin == nullptr) {
        m_bin = new TfrmDeleted(m_app->context, owner, MaintenanceCode([this] { return m_now; }, kPrefixes));
        // Wide enough for every column to lay out, so visualRect gives real cell positions for
        // clicks.
        m_bin->resize(1100, 600);
    }
    m_bin->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bin));
}

// Clears the field first because a rejected code may leave text behind, and TypeText appends to
// it.
void DeletedFrmTest::purgeWith(const QString &code)
{
    password()->clear();
    TypeText(password(), code);
    click("btnDelete");
}

void DeletedFrmTest::click(const char *button)
{
    QTest::mouseClick(m_bin->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

// Clicks the centre of column 0, the check column, of the given view row. That toggles the row's
// mark rather than only moving the highlight.
void DeletedFrmTest::clickCheck(int viewRow)
{
    QAbstractItemView *view = m_bin->grid()->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(viewRow, 0)).center());
}

// Finds the column by field name, so the assertions do not depend on column order.
QString DeletedFrmTest::cell(int viewRow, const char *field)
{
    const int column = m_bin->grid()->model()->columnOfField(QString::fromLatin1(field));
    return m_bin->grid()->model()->index(viewRow, column).data().toString();
}

void DeletedFrmTest::listsTheBinNewestFirstWithVoidRowsInRed()
{
    // A receipt deleted in the history list arrives at the top with its time and deleter.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("0004");
    // Deletes 0004 at 08:00 on the test day. That is later than every seeded delete time, so 0004
    // lands in view row 0, 0003 in row 1, 0002 in row 2 and 0001 in row 3.
    ReceiptHistory history(m_app->db, m_app->state, [] { return QDateTime(QDate(2019, 3, 11), QTime(8, 0)); });
    QCOMPARE(history.DeleteReceiptBySelect(), ReceiptHistory::Outcome::Done);
    open();
    QCOMPARE(rows(), 4);
    QCOMPARE(cell(0, "ReceiptNO"), QStringLiteral("0004"));
    QCOMPARE(cell(0, "DeleteTime"), QStringLiteral("2019-03-11 08:00:00"));
    QCOMPARE(cell(0, "Deleter"), QStringLiteral("经理"));
    QCOMPARE(cell(3, "ReceiptNO"), QStringLiteral("0001"));
    QVERIFY(m_bin->grid()->header()->isSectionHidden(m_bin->grid()->model()->columnOfField(QStringLiteral("Id"))));
    // The footer sums Total over all four rows: 1000 + 234.5 + 10 + 99 = 1343.5, shown as
    // "1,343.50".
    QCOMPARE(m_bin->grid()->footerText(m_bin->grid()->model()->columnOfField(QStringLiteral("Total"))),
             QStringLiteral("1,343.50"));
    // Every cell of the void receipt 0002 is red.
    GridModel *model = m_bin->grid()->model();
    // Row 2 is 0002, the void one. Row 1 (0003) is valid and has no foreground colour.
    for (int c : {1, 5, 7})
        QCOMPARE(model->index(2, c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!model->index(1, 5).data(Qt::ForegroundRole).isValid());
    // Deleting the highlighted receipt from the history list also clears the current receipt
    // number.
    QVERIFY(m_app->state.CurrentReceipt.ReceiptNO.isEmpty());
}

void DeletedFrmTest::checkButtonsAndClicksMakeTheCheckedList()
{
    open();
    clickCheck(0);
    clickCheck(2);
    // The checked list follows view order: rows 0 and 2 are 0003 and 0001, quoted and
    // comma-joined.
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0003','0001'"));
    click("btnInvert");
    // Inverting marks only the one unchecked row, 0002.
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0002'"));
    click("btnSelectAll");
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0003','0002','0001'"));
    click("btnSelectNone");
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QString());
    clickCheck(1);
    // Row 1 (0002) is marked just before the refresh, so the refresh is shown to drop a real mark.
    click("btnRefresh"); // a re-read clears the marks and the list
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QString());
    QCOMPARE(m_bin->grid()->model()->selectedValue(1), QStringLiteral("0"));
}

void DeletedFrmTest::restoreEmptiesTheBinIntoTheHistoryList()
{
    open();
    click("btnRestore");
    // With nothing checked, restore only shows the check-first message and changes nothing.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先勾选单据")));
    click("btnSelectAll");
    click("btnRestore");
    QCOMPARE(rows(), 0);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral(
                 "select count(*) from tb_ReceiptMain where IsDeleted is null and DeleteTime is null and "
                 "Deleter is null")),
             QStringList(QStringLiteral("4")));
    // Restoring clears only the delete fields; each receipt keeps its Status and PrintTimes, in id
    // order 0001..0004.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status || PrintTimes from tb_ReceiptMain order by id")),
             QStringList(
                 {QStringLiteral("有效2"), QStringLiteral("作废0"), QStringLiteral("有效0"), QStringLiteral("有效1")}));
    // Two prompts in all: the earlier refusal and one done message counting the three receipts
    // restored.
    QCOMPARE(m_app->prompter.shown().size(), 2);
    QCOMPARE(m_app->prompter.shown().constLast().title, kDoneTitle);
    QCOMPARE(m_app->prompter.shown().constLast().text, QStringLiteral("已恢复3张单据"));
}

void DeletedFrmTest::purgeNeedsTheDailyCode()
{
    open();
    // A code that is valid on the test clock is still refused while nothing is checked.
    TypeText(password(), QStringLiteral("22113091"));
    click("btnDelete");
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先勾选单据")));

    clickCheck(2); // 0001
    password()->clear();
    TypeText(password(), QStringLiteral("55013091")); // yesterday's
    QCOMPARE(password()->echoMode(), QLineEdit::Password);
    click("btnDelete");
    QCOMPARE(m_app->prompter.shown().constLast().title, kErrorTitle);
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("密码不正确，请联系客服获取正确的密码"));
    // After a wrong code the field is emptied and given focus, and the row is kept.
    QCOMPARE(password()->text(), QString());
    QCOMPARE(m_bin->focusWidget(), password());
    QCOMPARE(rows(), 3);

    // The spaces around the code do not stop it being accepted.
    TypeText(password(), QStringLiteral(" 22113091 "));
    m_app->prompter.queueAnswer(true);
    click("btnDelete");
    QCOMPARE(rows(), 2);
    QCOMPARE(password()->text(), QString());
    // The first two prompts were the check-first refusal and the wrong-code error.
    QCOMPARE(
        m_app->prompter.shownTexts().mid(2),
        QStringList({QStringLiteral("将彻底删除1张单据，无法恢复，是否继续？"), QStringLiteral("已彻底删除1张单据")}));
    QCOMPARE(m_app->prompter.shown().at(2).title, kConfirmTitle);
    QVERIFY(m_app->prompter.shown().at(2).defaultNo); // Enter alone purges nothing
    QCOMPARE(m_app->prompter.shown().at(3).title, kDoneTitle);
    // The purge removes 0001 from both tables, so its main row and its detail row are gone.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id")),
             QStringList({QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004")}));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptDetail order by ID")),
             QStringList({QStringLiteral("0002"), QStringLiteral("0004")}));
}

void DeletedFrmTest::purgeAsksNamingTheCountAndCanBeCalledOff()
{
    open();
    click("btnSelectAll");
    // Answering No to the question purges nothing; the detail count stays at the three seeded
    // rows.
    m_app->prompter.queueAnswer(false);
    purgeWith(QStringLiteral("11113091"));
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("将彻底删除3张单据，无法恢复，是否继续？")));
    QCOMPARE(rows(), 3);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptDetail")),
             QStringList(QStringLiteral("3")));

    // Inverting an all-checked list clears every mark, so only the two rows clicked next are
    // purged.
    click("btnInvert");
    clickCheck(0); // 0003
    clickCheck(1); // 0002
    m_app->prompter.clear();
    m_app->prompter.queueAnswer(true);
    purgeWith(QStringLiteral("11113091"));
    QCOMPARE(m_app->prompter.shownTexts(), QStringList({QStringLiteral("将彻底删除2张单据，无法恢复，是否继续？"),
                                                        QStringLiteral("已彻底删除2张单据")}));
    QCOMPARE(rows(), 1);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id")),
             QStringList({QStringLiteral("0001"), QStringLiteral("0004")}));
}

void DeletedFrmTest::restoredReceiptsShowInTheHistoryListAtOnce()
{
    // The bin belongs to a window that embeds the history list, as the main window does.
    QWidget owner;
    // The owner window holds both the history list and the bin, so a restore in the bin can
    // refresh the list.
    auto *list = new TfrmList(m_app->context, &owner);
    auto *layout = new QVBoxLayout(&owner);
    layout->addWidget(list);
    owner.resize(1100, 600);
    list->StartUp();
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QTRY_VERIFY(!list->isLoading());
    // Only 0004 is live at the start.
    QCOMPARE(list->grid()->model()->rowCount(), 1);

    open(&owner);
    clickCheck(0); // 0003
    clickCheck(2); // 0001
    click("btnRestore");
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("已恢复2张单据")));
    QCOMPARE(m_app->prompter.shown().constFirst().title, kDoneTitle);
    QCOMPARE(rows(), 1);
    QTRY_VERIFY(!list->isLoading());
    QStringList listed;
    const int number = list->grid()->model()->columnOfField(QStringLiteral("ReceiptNO"));
    for (int row = 0; row < list->grid()->model()->rowCount(); ++row)
        listed.append(list->grid()->model()->index(row, number).data().toString());
    // Sorted because the assertion covers which receipts the list shows, not their order.
    listed.sort();
    QCOMPARE(listed, QStringList({QStringLiteral("0001"), QStringLiteral("0003"), QStringLiteral("0004")}));
}

void DeletedFrmTest::aClickInTheBinTakesTheHighlightFromTheHistoryList()
{
    QWidget owner;
    auto *list = new TfrmList(m_app->context, &owner);
    auto *layout = new QVBoxLayout(&owner);
    layout->addWidget(list);
    list->StartUp();
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    QTRY_VERIFY(!list->isLoading());
    list->grid()->focusKey(QStringLiteral("0004"));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0004"));

    open(&owner);
    QAbstractItemView *view = m_bin->grid()->view();
    // Column 2 is not the check column, so this click only highlights 0003 and makes it the
    // current receipt.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(0, 2)).center());
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("0003"));
    // The list no longer shows 0004 as the receipt its next action acts on.
    QCOMPARE(list->grid()->focusedKey(), QString());
    list->findChild<QPushButton *>(QStringLiteral("btnPrint"))->click();
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(ReceiptPrinting::NoReceiptText()));
    // The list's print action finds no receipt and leaves 0004's print count at its seeded 1.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select PrintTimes from tb_ReceiptMain where ReceiptNO = '0004'")),
             QStringList(QStringLiteral("1")));
}

void DeletedFrmTest::wrongCodesInARowLockOutBothWaysIn()
{
    open();
    clickCheck(2); // 0001
    // Wrong codes 1 to MaxFailures-1; the four messages expected next match a MaxFailures of 5.
    for (int i = 1; i < MaintenanceCodeGuard::MaxFailures; ++i)
        purgeWith(QStringLiteral("0%1113091").arg(i));
    QCOMPARE(m_app->prompter.shownTexts().count(QStringLiteral("密码不正确，请联系客服获取正确的密码")), 4);
    // The fifth wrong code, made at kToday, starts a ten-minute lockout counted from that moment.
    purgeWith(QStringLiteral("99113091"));
    const QString locked = QStringLiteral("密码错误次数过多，请10分钟后再试");
    QCOMPARE(m_app->prompter.shownTexts().constLast(), locked);
    QCOMPARE(m_app->prompter.shown().constLast().title, kErrorTitle);

    // The right code is refused as well, without a question, and so is the other way in.
    m_now = m_now.addSecs(5 * 60 + 30);
    m_app->prompter.clear();
    purgeWith(QStringLiteral("22113091"));
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("密码错误次数过多，请5分钟后再试")));
    QCOMPARE(password()->text(), QString());
    QCOMPARE(rows(), 3);
    {
        // The texts form checks the same code guard: its developer double-click is refused during
        // the lockout and opens nothing.
        TfrmTranslate texts(m_app->context, nullptr, MaintenanceCode([this] { return m_now; }, kPrefixes));
        texts.show();
        QVERIFY(QTest::qWaitForWindowExposed(&texts));
        QTest::mouseDClick(texts.findChild<QLabel *>(QStringLiteral("lblDeveloper")), Qt::LeftButton);
        QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("密码错误次数过多，请5分钟后再试"));
        QVERIFY(texts.developer() == nullptr);
    }

    // Ten minutes after the fifth wrong code, the right one is taken.
    m_now = kToday.addSecs(10 * 60);
    m_app->prompter.clear();
    m_app->prompter.queueAnswer(true);
    purgeWith(QStringLiteral("22113091"));
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("已彻底删除1张单据"));
    QCOMPARE(rows(), 2);
}

void DeletedFrmTest::textsApplyToCaptionsAndColumns()
{
    // Row Id 2 of tb_Translate holds the bin's captions; renaming the ReceiptNO entry must change
    // that grid header when the form opens.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_Translate set ReceiptNO = '收据号码' where Id = 2")));
    open();
    const int column = m_bin->grid()->model()->columnOfField(QStringLiteral("ReceiptNO"));
    QCOMPARE(m_bin->grid()->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("收据号码"));
}

QTEST_MAIN(DeletedFrmTest)
#include "DeletedFrmTest.moc"
