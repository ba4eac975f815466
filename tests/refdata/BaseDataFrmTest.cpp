/*
 * Drives the payment-method and remark windows (TfrmBaseData) through a live TfrmMain, in the way
 * a clerk would, and checks their grids, tips, buttons and stored rows. Each test gets a fresh
 * AppFixture and main window from init(), and cleanup() tears them down. The helpers work
 * together: open() triggers a menu action and finds the window that TfrmMain keeps for it.
 * clickRow() and addName() then act on that window's grid and name field, and listed() and tip()
 * read back what it shows. Questions the window asks are answered ahead of time through the
 * fixture's prompter.
 */
#include "refdata/BaseDataFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "platform/widgets/CheckComboBox.h"
#include "receipts/EditFrm.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

// The payment-method and remark windows, opened from the main menu as a clerk would.
class BaseDataFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadAppResources(); }
    void init();
    void cleanup();

    void bothWindowsShowTheirListInStorageOrder_data();
    void bothWindowsShowTheirListInStorageOrder();
    void emptyOrBlankNameIsRefused_data();
    void emptyOrBlankNameIsRefused();
    void addedPaymentMethodIsOfferedByTheEditorAtOnce();
    void duplicateNameIsRefusedOnAddAndOnRename();
    void deleteAsksAndRefreshesTheEditorsRemarks();
    void deleteAllOfAnEmptyListFails();
    void eachWindowDeletesOnlyItsOwnClickedRow();
    void longAndQuotedNamesAreStoredAsTyped();

private:
    // Triggers the named menu action and returns the window it showed. Any entry other than
    // "mniPaytype" is looked up as the remark window. A missing, disabled or unshown window aborts
    // the whole run with qFatal, not just the current test.
    TfrmBaseData *open(const char *menuEntry);
    void clickRow(TfrmBaseData *window, int row);
    void addName(TfrmBaseData *window, const QString &name);
    // Finds a named child at any depth below the window. It aborts with qFatal when the child is
    // absent, so callers can dereference the result without a check.
    template <typename T>
    static T *child(QWidget *window, const char *name)
    {
        T *widget = window->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    static QString tip(QWidget *window) { return child<QLabel>(window, "lblMsg")->text(); }
    static QStringList listed(TfrmBaseData *window);

    AppFixture *m_app = nullptr;
    TfrmMain *m_main = nullptr;
};

// Runs before every test. The fixture's current user is set before TfrmMain is built, because the
// window is built from that fixture's context.
void BaseDataFrmTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    m_main = new TfrmMain(m_app->context);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void BaseDataFrmTest::cleanup()
{
    // A prompter with a question still unanswered fails the test here. Every queueAnswer() in a
    // test has to be paired with a prompt the window really shows.
    QVERIFY(!m_app->prompter.unansweredQuestion());
    // The main window is deleted before the fixture, because it was built from m_app->context.
    delete m_main;
    delete m_app;
}

TfrmBaseData *BaseDataFrmTest::open(const char *menuEntry)
{
    QAction *entry = m_main->findChild<QAction *>(QString::fromLatin1(menuEntry));
    if (entry == nullptr || !entry->isEnabled())
        qFatal("menu entry %s not available", menuEntry);
    entry->trigger();
    // The window kind is chosen by the entry name. "mniPaytype" maps to PaytypeWindow, and every
    // other entry maps to RemarkWindow.
    const bool paytype = QLatin1String(menuEntry) == QLatin1String("mniPaytype");
    auto *window = qobject_cast<TfrmBaseData *>(
        m_main->windows().Existing(paytype ? TfrmMain::PaytypeWindow : TfrmMain::RemarkWindow));
    if (window == nullptr || !window->isVisible())
        qFatal("window of %s not shown", menuEntry);
    return window;
}

// Returns the names in column 2, top to bottom. Column 0 must hold the 1-based row number (1, 2,
// 3…). On the first mismatch the result is a single marker entry instead, so any comparison
// against the expected names fails.
QStringList BaseDataFrmTest::listed(TfrmBaseData *window)
{
    auto *grid = child<QTableWidget>(window, "sg");
    QStringList names;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (grid->item(r, 0)->text() != QString::number(r + 1))
            return {QStringLiteral("bad row number")};
        names.append(grid->item(r, 2)->text());
    }
    return names;
}

void BaseDataFrmTest::clickRow(TfrmBaseData *window, int row)
{
    auto *grid = child<QTableWidget>(window, "sg");
    // Clicks the centre of the row's name cell. The point is in viewport coordinates, which is
    // where QTest has to send the click for the grid to see a row selection.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 2)).center());
}

void BaseDataFrmTest::addName(TfrmBaseData *window, const QString &name)
{
    auto *field = child<QLineEdit>(window, "edtName");
    field->setFocus();
    // Selecting all first makes the typed text replace whatever the field held, for example a name
    // loaded by clicking a row.
    field->selectAll();
    TypeText(field, name);
    QTest::keyClick(field, Qt::Key_Return); // 增加 is the default button
}

// One data row per window: the menu entry, the caption expected as both window title and
// name-column header, and the four seeded names in the order they are stored.
void BaseDataFrmTest::bothWindowsShowTheirListInStorageOrder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("payment methods") << "mniPaytype"
                                     << "收款方式"
                                     << QStringList{QStringLiteral("现金"), QStringLiteral("微信"),
                                                    QStringLiteral("支付宝"), QStringLiteral("银行卡")};
    QTest::newRow("remarks") << "mniRemark"
                             << "备注"
                             << QStringList{QStringLiteral("请提前15分钟到达乘车地点"), QStringLiteral("儿童不占床位"),
                                            QStringLiteral("含景点首道门票"), QStringLiteral("费用已结清")};
}

void BaseDataFrmTest::bothWindowsShowTheirListInStorageOrder()
{
    QFETCH(QString, entry);
    QFETCH(QString, caption);
    QFETCH(QStringList, names);
    TfrmBaseData *window = open(qPrintable(entry));
    QCOMPARE(window->windowTitle(), caption);
    auto *grid = child<QTableWidget>(window, "sg");
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("序号"));
    QCOMPARE(grid->horizontalHeaderItem(2)->text(), caption);
    // Column 1 is hidden. The names sit in column 2 and the row numbers in column 0.
    QVERIFY(grid->isColumnHidden(1));
    QCOMPARE(listed(window), names);
    // The group title carries the row count. Four seeded rows give "记录: 4".
    QCOMPARE(child<QGroupBox>(window, "dxLayoutGroupList")->title(), QStringLiteral("记录: 4"));
    QCOMPARE(tip(window), QStringLiteral("提示"));
    QVERIFY(!child<QPushButton>(window, "btnEdit")->isEnabled());
    QVERIFY(!child<QPushButton>(window, "btnDelete")->isEnabled());

    // Escape closes only this window, and the main window stays shown.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(m_main->isVisible());
}

void BaseDataFrmTest::emptyOrBlankNameIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
}

// Blanks-only input counts as empty, so both data rows get the same refusal tip and the list stays
// at four rows.
void BaseDataFrmTest::emptyOrBlankNameIsRefused()
{
    QFETCH(QString, typed);
    TfrmBaseData *window = open("mniPaytype");
    // Clean empties the name field first, so the typed text is the field's whole content.
    QTest::mouseClick(child<QPushButton>(window, "btnClean"), Qt::LeftButton);
    addName(window, typed);
    QCOMPARE(tip(window), QStringLiteral("提示: 请填写名称"));
    // Polls rather than comparing once, because moving focus back to the name field is delivered
    // through the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), child<QLineEdit>(window, "edtName"));
    QCOMPARE(listed(window).size(), 4);
}

void BaseDataFrmTest::addedPaymentMethodIsOfferedByTheEditorAtOnce()
{
    auto *payments = m_main->editor()->findChild<CheckComboBox *>(QStringLiteral("cbbPaytype"));
    // Ticks the first payment method in the editor before any change, so the test can later check
    // that the tick survives the list being reloaded.
    payments->setChecked(0, true); // a receipt being written
    TfrmBaseData *window = open("mniPaytype");
    // The leading and trailing blanks are trimmed before storing. The new row shows "云闪付", goes
    // last and raises the count to 5.
    addName(window, QStringLiteral("  云闪付 "));
    QCOMPARE(tip(window), QStringLiteral("提示: 增加成功"));
    QCOMPARE(listed(window).last(), QStringLiteral("云闪付"));
    QCOMPARE(child<QGroupBox>(window, "dxLayoutGroupList")->title(), QStringLiteral("记录: 5"));
    QVERIFY(child<QLineEdit>(window, "edtName")->text().isEmpty());
    // The editor's check list picks up the new method straight away, as item 4 of 5.
    QCOMPARE(payments->checkItemCount(), 5);
    QCOMPARE(payments->description(4), QStringLiteral("云闪付"));
    QCOMPARE(payments->checkedText(), payments->description(0)); // the receipt being written keeps its tick
}

void BaseDataFrmTest::duplicateNameIsRefusedOnAddAndOnRename()
{
    TfrmBaseData *window = open("mniPaytype");
    // " 微信" trims to an existing name, so it is refused and the list keeps its four rows.
    addName(window, QStringLiteral(" 微信"));
    QCOMPARE(tip(window), QStringLiteral("提示: 名称已存在 微信"));
    QCOMPARE(listed(window).size(), 4);

    // Clicking row 0 loads its name ("现金") into the field and enables the Edit button.
    clickRow(window, 0);
    QCOMPARE(child<QLineEdit>(window, "edtName")->text(), QStringLiteral("现金"));
    QVERIFY(child<QPushButton>(window, "btnEdit")->isEnabled());
    addName(window, QStringLiteral("微信"));
    QCOMPARE(tip(window), QStringLiteral("提示: 名称已存在 微信")); // Enter still adds
    // 修改 refuses another entry's name as 增加 does.
    QTest::mouseClick(child<QPushButton>(window, "btnEdit"), Qt::LeftButton);
    QCOMPARE(tip(window), QStringLiteral("提示: 名称已存在 微信"));
    // The refused rename left the first two rows as they were, and the row stays selected for
    // another try.
    QCOMPARE(listed(window).mid(0, 2), QStringList({QStringLiteral("现金"), QStringLiteral("微信")}));
    QVERIFY(child<QPushButton>(window, "btnEdit")->isEnabled());
    // Its own name is no duplicate; a new one is taken.
    child<QLineEdit>(window, "edtName")->setText(QStringLiteral("现金支付"));
    QTest::mouseClick(child<QPushButton>(window, "btnEdit"), Qt::LeftButton);
    QCOMPARE(tip(window), QStringLiteral("提示: 修改成功"));
    QCOMPARE(listed(window).first(), QStringLiteral("现金支付"));
}

void BaseDataFrmTest::deleteAsksAndRefreshesTheEditorsRemarks()
{
    // Free text is typed into the editor's remark box, to check that reloading the remark list
    // does not overwrite it.
    auto *remarks = m_main->editor()->findChild<QComboBox *>(QStringLiteral("cbbRemark"));
    remarks->setEditText(QStringLiteral("clerk's own words"));
    TfrmBaseData *window = open("mniRemark");
    clickRow(window, 0);
    // The first delete is answered No. Nothing is removed, and the prompt names the clicked remark
    // and has No as its default.
    m_app->prompter.queueAnswer(false);
    QTest::mouseClick(child<QPushButton>(window, "btnDelete"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts().last(),
             QStringLiteral("删除备注【请提前15分钟到达乘车地点】？\r\r删除后不能恢复，选【是(Y)】继续删除，"
                            "选【否(N)】取消操作"));
    QVERIFY(m_app->prompter.shown().last().defaultNo);
    QCOMPARE(listed(window).size(), 4);
    QCOMPARE(remarks->currentText(), QStringLiteral("clerk's own words"));

    m_app->prompter.queueAnswer(true);
    QTest::mouseClick(child<QPushButton>(window, "btnDelete"), Qt::LeftButton);
    QCOMPARE(tip(window), QStringLiteral("提示: 删除成功"));
    QCOMPARE(listed(window).first(), QStringLiteral("儿童不占床位"));
    // After the Yes-answered delete, the editor's remark list drops to 3 entries, but its edit
    // text is kept.
    QCOMPARE(remarks->count(), 3);
    QCOMPARE(remarks->currentText(), QStringLiteral("clerk's own words")); // what the receipt says stays
    // With its row gone, Delete is disabled until another row is clicked.
    QVERIFY(!child<QPushButton>(window, "btnDelete")->isEnabled());
}

// The first Delete All removes all four seeded remarks and reports success. The second one runs on
// an empty table and reports failure, with its prompt still answered Yes.
void BaseDataFrmTest::deleteAllOfAnEmptyListFails()
{
    TfrmBaseData *window = open("mniRemark");
    m_app->prompter.queueAnswer(true);
    QTest::mouseClick(child<QPushButton>(window, "btnDeleteAll"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts().last(),
             QStringLiteral("将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作"));
    QCOMPARE(tip(window), QStringLiteral("提示: 全部删除成功"));
    QVERIFY(listed(window).isEmpty());
    QCOMPARE(child<QGroupBox>(window, "dxLayoutGroupList")->title(), QStringLiteral("记录: 0"));
    m_app->prompter.queueAnswer(true);
    QTest::mouseClick(child<QPushButton>(window, "btnDeleteAll"), Qt::LeftButton);
    QCOMPARE(tip(window), QStringLiteral("提示: 全部删除失败"));
}

void BaseDataFrmTest::eachWindowDeletesOnlyItsOwnClickedRow()
{
    TfrmBaseData *payments = open("mniPaytype");
    clickRow(payments, 3); // 银行卡
    TfrmBaseData *remarks = open("mniRemark");
    clickRow(remarks, 0);
    m_app->prompter.queueAnswer(true);
    // Both windows hold a clicked row. Deleting from the payment window removes only its own row
    // 3, and the remark table in the database keeps all four rows.
    QTest::mouseClick(child<QPushButton>(payments, "btnDelete"), Qt::LeftButton);
    QCOMPARE(listed(payments), QStringList({QStringLiteral("现金"), QStringLiteral("微信"), QStringLiteral("支付宝")}));
    QCOMPARE(m_app->db.GetNameList(QStringLiteral("tb_Remark")).size(), 4);

    // Shown again: the list is read afresh and the row actions wait for a new click.
    payments->close();
    // A row is inserted straight into the database while the window is closed, so only a fresh
    // read can show it.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_Paytype (Name) values ('支票')")));
    // The menu shows the same window object again, which is why the old payments pointer is still
    // used below.
    open("mniPaytype");
    QCOMPARE(listed(payments).last(), QStringLiteral("支票"));
    QVERIFY(!child<QPushButton>(payments, "btnDelete")->isEnabled());
}

void BaseDataFrmTest::longAndQuotedNamesAreStoredAsTyped()
{
    TfrmBaseData *window = open("mniRemark");
    // Quotes, a comment marker and SQL-like text must be stored character for character.
    const QString quoted = QStringLiteral("O'Brien's \"VIP\" -- ; drop table tb_Remark");
    // 2000 copies of one character, to check that long names are stored unchanged.
    const QString longName = QString(2000, QChar(0x957F));
    addName(window, quoted);
    addName(window, longName);
    QCOMPARE(tip(window), QStringLiteral("提示: 增加成功"));
    // mid(4) skips the four seeded remarks. The two added names must follow in the order they were
    // added.
    QCOMPARE(m_app->db.GetNameList(QStringLiteral("tb_Remark")).mid(4), QStringList({quoted, longName}));
}

QTEST_MAIN(BaseDataFrmTest)
#include "BaseDataFrmTest.moc"
