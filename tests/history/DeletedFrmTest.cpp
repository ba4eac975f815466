#include "history/DeletedFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "history/ReceiptHistory.h"
#include "platform/grid/DataGridView.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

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
    void textsApplyToCaptionsAndColumns();

private:
    void open();
    void click(const char *button);
    void clickCheck(int viewRow);
    QString cell(int viewRow, const char *field);
    int rows() { return m_bin->grid()->model()->rowCount(); }
    QLineEdit *password() { return m_bin->findChild<QLineEdit *>(QStringLiteral("edtPassword")); }

    AppFixture *m_app = nullptr;
    TfrmDeleted *m_bin = nullptr;
};

namespace {
const QDateTime kToday(QDate(2019, 3, 11), QTime(9, 30));
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};
} // namespace

void DeletedFrmTest::init()
{
    m_app = new AppFixture;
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

void DeletedFrmTest::open()
{
    if (m_bin == nullptr) {
        m_bin = new TfrmDeleted(m_app->context, nullptr, MaintenanceCode([] { return kToday; }, kPrefixes));
        m_bin->resize(1100, 600);
    }
    m_bin->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_bin));
}

void DeletedFrmTest::click(const char *button)
{
    QTest::mouseClick(m_bin->findChild<QPushButton *>(QString::fromLatin1(button)), Qt::LeftButton);
}

void DeletedFrmTest::clickCheck(int viewRow)
{
    QTreeView *view = m_bin->grid()->view();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(viewRow, 0)).center());
}

QString DeletedFrmTest::cell(int viewRow, const char *field)
{
    const int column = m_bin->grid()->model()->columnOfField(QString::fromLatin1(field));
    return m_bin->grid()->model()->index(viewRow, column).data().toString();
}

void DeletedFrmTest::listsTheBinNewestFirstWithVoidRowsInRed()
{
    // A receipt deleted in the history list arrives at the top with its time and deleter.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("0004");
    ReceiptHistory history(m_app->db, m_app->state, [] { return QDateTime(QDate(2019, 3, 11), QTime(8, 0)); });
    QCOMPARE(history.DeleteReceiptBySelect(), ReceiptHistory::Outcome::Done);
    open();
    QCOMPARE(rows(), 4);
    QCOMPARE(cell(0, "ReceiptNO"), QStringLiteral("0004"));
    QCOMPARE(cell(0, "DeleteTime"), QStringLiteral("2019-03-11 08:00:00"));
    QCOMPARE(cell(0, "Deleter"), QStringLiteral("经理"));
    QCOMPARE(cell(3, "ReceiptNO"), QStringLiteral("0001"));
    QVERIFY(
        m_bin->grid()->view()->header()->isSectionHidden(m_bin->grid()->model()->columnOfField(QStringLiteral("Id"))));
    QCOMPARE(m_bin->grid()->footerText(m_bin->grid()->model()->columnOfField(QStringLiteral("Total"))),
             QStringLiteral("1,343.50"));
    // Every cell of the void receipt 0002 is red.
    GridModel *model = m_bin->grid()->model();
    for (int c : {1, 5, 7})
        QCOMPARE(model->index(2, c).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    QVERIFY(!model->index(1, 5).data(Qt::ForegroundRole).isValid());
    QVERIFY(m_app->state.CurrentReceipt.ReceiptNO.isEmpty());
}

void DeletedFrmTest::checkButtonsAndClicksMakeTheCheckedList()
{
    open();
    clickCheck(0);
    clickCheck(2);
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0003','0001'"));
    click("btnInvert");
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0002'"));
    click("btnSelectAll");
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QStringLiteral("'0003','0002','0001'"));
    click("btnSelectNone");
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QString());
    clickCheck(1);
    click("btnRefresh"); // a re-read clears the marks and the list
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNos, QString());
    QCOMPARE(m_bin->grid()->model()->selectedValue(1), QStringLiteral("0"));
}

void DeletedFrmTest::restoreEmptiesTheBinIntoTheHistoryList()
{
    open();
    click("btnRestore");
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("请先勾选单据")));
    click("btnSelectAll");
    click("btnRestore");
    QCOMPARE(rows(), 0);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral(
                 "select count(*) from tb_ReceiptMain where IsDeleted is null and DeleteTime is null and "
                 "Deleter is null")),
             QStringList(QStringLiteral("4")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Status || PrintTimes from tb_ReceiptMain order by id")),
             QStringList(
                 {QStringLiteral("有效2"), QStringLiteral("作废0"), QStringLiteral("有效0"), QStringLiteral("有效1")}));
    QCOMPARE(m_app->prompter.shown().size(), 1);
}

void DeletedFrmTest::purgeNeedsTheDailyCode()
{
    open();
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
    QCOMPARE(password()->text(), QString());
    QCOMPARE(m_bin->focusWidget(), password());
    QCOMPARE(rows(), 3);

    TypeText(password(), QStringLiteral(" 22113091 "));
    click("btnDelete");
    QCOMPARE(rows(), 2);
    QCOMPARE(password()->text(), QString());
    QCOMPARE(m_app->prompter.shown().size(), 2);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id")),
             QStringList({QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004")}));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptDetail order by ID")),
             QStringList({QStringLiteral("0002"), QStringLiteral("0004")}));
}

void DeletedFrmTest::textsApplyToCaptionsAndColumns()
{
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("update tb_Translate set ReceiptNO = '收据号码' where Id = 2")));
    open();
    const int column = m_bin->grid()->model()->columnOfField(QStringLiteral("ReceiptNO"));
    QCOMPARE(m_bin->grid()->model()->headerData(column, Qt::Horizontal).toString(), QStringLiteral("收据号码"));
}

QTEST_MAIN(DeletedFrmTest)
#include "DeletedFrmTest.moc"
