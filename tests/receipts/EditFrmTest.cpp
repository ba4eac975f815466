/*
 * GUI tests of the receipt editor TfrmEdit, driven by real key and mouse events on widgets found
 * by object name. init builds a fresh AppFixture, which provides the database, a prompter that
 * records messages and takes queued answers, the ini file and the shared state. It also inserts
 * two routes, creates a ReceiptNumbering whose clock reads m_now, and shows the editor; cleanup
 * deletes them in reverse order. Tests move time by assigning m_now, then check widget texts,
 * prompter messages, hook counts and the rows in tb_ReceiptMain and tb_ReceiptDetail. The helpers
 * type, editCell and chooseAgeGroup encode how a clerk enters a field or a guest-grid cell.
 */
#include "receipts/EditFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "platform/widgets/CheckComboBox.h"
#include "receipts/GuestGrid.h"
#include "receipts/ReceiptEditorHooks.h"
#include "receipts/ReceiptNumbering.h"
#include "storage/ConfigKeys.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>

namespace {

// Stands in for the editor's outside actions and only records them, so tests can count list
// rebinds, print requests and numbering dialogs.
struct RecordingHooks : ReceiptEditorHooks
{
    void BindReceiptMain() override { ++rebinds; }
    // Each print request appends its preview flag: false for printing, true for previewing.
    void PrintReport(bool preview) override { prints.append(preview); }
    void OpenNumberingDialog() override { ++numberingDialogs; }
    int rebinds = 0;
    QList<bool> prints;
    int numberingDialogs = 0;
};

} // namespace

class EditFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void startUpFillsRoutesAndDrawsANumber();
    void choosingARouteAppliesItAndRecomputes();
    void fillByKeyboardAndMouseThenSave();
    void emptiedCountKeepsTotalsAndTellsTheClerk();
    void saveRefusesAnEmptyCountAndPointsAtIt();
    void tabWalksTheFormSkippingReadOnlyBoxes();
    void enterInTheGuestGridEditsAndMovesOn();
    void missingPaytypeWarnsBeforeSaving();
    void guestGridCountsAgeGroups();
    void groupTypeBoxesExcludeEachOther();
    void saveAndPrintHandsTheSavedReceiptToPrinting();
    void failedSaveKeepsTheForm();
    void editModeLoadsAndSavesAStoredReceipt();
    void dateBoxDrivesTheClock();
    void receiptGoneMeanwhileLeavesEditMode();
    void eachNewReceiptStartsAtTheCurrentTime();
    void aDateSetByHandDoesNotOutliveAnEdit();
    void aTypedAmountReceivedSurvivesRecounts();
    void tabLeavesTheGuestGrid_data();
    void tabLeavesTheGuestGrid();
    void eachPickerIsOneTabStop();
    void paymentListStartsOnItsFirstEntry();
    void numberFieldsRefuseWhatIsNoWholeNumber_data();
    void numberFieldsRefuseWhatIsNoWholeNumber();
    void aGuestWithoutAgeGroupIsNamed();
    void longEntriesDoNotWidenTheEditor();
    void aWholeReceiptByKeyboardInFortyKeys();

private:
    // Looks a widget up by object name. A missing name ends the whole run through qFatal, so a
    // renamed widget shows up immediately.
    template <typename T>
    T *child(const char *name)
    {
        T *widget = m_edit->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    // On the tick box itself: a check box reacts only to clicks on its box and caption.
    static void clickBox(QCheckBox *box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    void type(const char *field, const QString &text);
    void editCell(int row, int column, const QString &text);
    void chooseAgeGroup(int row, bool child);

    AppFixture *m_app = nullptr;
    ReceiptNumbering *m_numbering = nullptr;
    RecordingHooks *m_hooks = nullptr;
    TfrmEdit *m_edit = nullptr;
    // Starts at 14:05:09 on the day the receipt numbers below are built from. init resets it
    // because tests advance it.
    QDateTime m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9));
};

void EditFrmTest::init()
{
    m_now = QDateTime(QDate(2019, 3, 11), QTime(14, 5, 9));
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("张三"), QStringLiteral("管理员"));
    // Two routes, so the route box has two entries; ExecSQL is given both inserts in one string,
    // separated by ';'.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_Tours (Destination, StartDate, Bus, AdultPrice, ChildPrice, Remark) values "
                       "('长城一日游', '2019-03-12 07:00:00', '天安门', 300, 150, '含午餐');"
                       "insert into tb_Tours (Destination, StartDate, Bus, AdultPrice, ChildPrice, Remark) values "
                       "('北海二日游', '2019-03-15 06:30:00', '西站', 880.5, 440, '')")));
    // The clock lambda reads m_now on every call, so a later assignment to m_now moves the time
    // that both the numbering and the editor see.
    m_numbering = new ReceiptNumbering(m_app->db, m_app->state.ReceiptNo, [this] { return m_now; });
    m_hooks = new RecordingHooks;
    // The editor holds references to the numbering and the hooks, so those must outlive it;
    // cleanup therefore deletes the editor first.
    m_edit = new TfrmEdit(m_app->context, *m_numbering, *m_hooks);
    m_edit->resize(1180, 640);
    // StartUp fills the routes and draws the first receipt number before the window is shown.
    m_edit->StartUp();
    m_edit->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_edit));
}

void EditFrmTest::cleanup()
{
    // Reverse order of construction, because the editor refers to the other three.
    delete m_edit;
    delete m_hooks;
    delete m_numbering;
    delete m_app;
}

// The click selects the whole text, so the typing replaces the field's contents. QTRY waits
// because the selection may only appear after the click has been processed.
void EditFrmTest::type(const char *field, const QString &text)
{
    QLineEdit *line = edit(field);
    QTest::mouseClick(line, Qt::LeftButton);
    QTRY_COMPARE(line->selectedText(), line->text()); // a click selects the whole text
    TypeText(line, text);
}

// row is 1-based, as the guest rows are numbered, while column is the grid's 0-based column. F2
// opens the cell editor, which takes the focus, and Return commits it.
void EditFrmTest::editCell(int row, int column, const QString &text)
{
    auto *grid = m_edit->findChild<GuestGrid *>();
    grid->setFocus();
    grid->setCurrentCell(row - 1, column);
    QTest::keyClick(grid->viewport(), Qt::Key_F2);
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor != nullptr);
    TypeText(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Column 1 holds the age group, edited through a combo box that preselects 成人. One Down moves to
// the next entry, 儿童, which the tests below count as a child.
void EditFrmTest::chooseAgeGroup(int row, bool childAge)
{
    auto *grid = m_edit->findChild<GuestGrid *>();
    grid->setFocus();
    grid->setCurrentCell(row - 1, 1);
    QTest::keyClick(grid->viewport(), Qt::Key_F2);
    auto *box = qobject_cast<QComboBox *>(QApplication::focusWidget());
    QVERIFY(box != nullptr);
    QCOMPARE(box->currentText(), QStringLiteral("成人")); // preselected
    if (childAge)
        QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Return);
}

void EditFrmTest::startUpFillsRoutesAndDrawsANumber()
{
    // Routes are listed in ascending order, so 北海二日游 comes first, is selected and has its bus,
    // price and start date applied.
    auto *routes = child<QComboBox>("cbbDestination");
    QCOMPARE(routes->count(), 2);
    QCOMPARE(routes->itemText(0), QStringLiteral("北海二日游")); // ascending
    QCOMPARE(routes->currentText(), QStringLiteral("北海二日游"));
    QCOMPARE(edit("edtBus")->text(), QStringLiteral("西站"));
    QCOMPARE(edit("edtAdultPrice")->text(), QStringLiteral("880.5"));
    QCOMPARE(child<QDateEdit>("dtpStartDate_Date")->date(), QDate(2019, 3, 15));
    QCOMPARE(child<QTimeEdit>("dtpStartDate_Time")->time(), QTime(6, 30, 0));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("0"));
    // The number is the date of m_now as yyyyMMdd followed by a four-digit counter, 0001 for the
    // first receipt of that day.
    QCOMPARE(edit("edtReceiptNo")->text(), QStringLiteral("201903110001"));
    // The fixture's payment list has four entries.
    QCOMPARE(child<CheckComboBox>("cbbPaytype")->checkItemCount(), 4);
    QVERIFY(child<QPushButton>("btnSave")->isEnabled());
    QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(!child<QPushButton>("btnCancel")->isEnabled());

    // A click on the number field draws again: nothing was saved, so the same number.
    QTest::mouseClick(edit("edtReceiptNo"), Qt::LeftButton);
    QCOMPARE(edit("edtReceiptNo")->text(), QStringLiteral("201903110001"));
    // A double-click, unlike a single click, opens the numbering dialog through the hooks.
    QTest::mouseDClick(edit("edtReceiptNo"), Qt::LeftButton);
    QCOMPARE(m_hooks->numberingDialogs, 1);
}

void EditFrmTest::choosingARouteAppliesItAndRecomputes()
{
    type("edtAdultCount", QStringLiteral("2"));
    auto *routes = child<QComboBox>("cbbDestination");
    routes->setFocus();
    // After Down the route is 长城一日游 at 300 per adult, so 2 adults give a total of 600, and the
    // amount received follows the total.
    QTest::keyClick(routes, Qt::Key_Down); // the user picks 长城一日游
    QCOMPARE(routes->currentText(), QStringLiteral("长城一日游"));
    QCOMPARE(edit("edtBus")->text(), QStringLiteral("天安门"));
    QCOMPARE(child<QComboBox>("cbbRemark")->currentText(), QStringLiteral("含午餐"));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("600"));
    QCOMPARE(edit("edtRealTotal")->text(), QStringLiteral("600"));
}

void EditFrmTest::fillByKeyboardAndMouseThenSave()
{
    auto *routes = child<QComboBox>("cbbDestination");
    routes->setFocus();
    QTest::keyClick(routes, Qt::Key_Down);
    type("edtAdultCount", QStringLiteral("2"));
    type("edtChildCount", QStringLiteral("1"));
    // 2 adults × 300 + 1 child × 150 = 750.
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("750"));
    type("edtRealTotal", QStringLiteral("700"));
    // Typing an amount received of 700 changes the received field only, never the total.
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("750"));
    TypeText(edit("edtMainName"), QStringLiteral("李四"));
    QTest::keyClicks(edit("edtMainPhone"), QStringLiteral("13800000000"));
    auto *paytypes = child<CheckComboBox>("cbbPaytype");
    // The entries are ticked in the order 1 then 0, but the stored Paytype below lists them in
    // list order, joined by 、.
    paytypes->setChecked(1, true);
    paytypes->setChecked(0, true);
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);

    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("保存成功，可在【历史记录】界面继续打印")));
    QueryResult row;
    QVERIFY(m_app->db.GetQuery(row, QStringLiteral("select * from tb_ReceiptMain")));
    QCOMPARE(row.recordCount(), 1);
    QCOMPARE(row.text(0, QStringLiteral("ReceiptNO")), QStringLiteral("201903110001"));
    QCOMPARE(row.text(0, QStringLiteral("Destination")), QStringLiteral("长城一日游"));
    QCOMPARE(row.text(0, QStringLiteral("StartDate")), QStringLiteral("2019-03-12 07:00:00"));
    QCOMPARE(row.text(0, QStringLiteral("Total")), QStringLiteral("750"));
    QCOMPARE(row.text(0, QStringLiteral("RealTotal")), QStringLiteral("700"));
    // The capitals are derived from the amount received, 700, not from the total of 750.
    QCOMPARE(row.text(0, QStringLiteral("RealTotalBig")), QStringLiteral("柒佰元整"));
    QCOMPARE(row.text(0, QStringLiteral("HeadCount")), QStringLiteral("3"));
    QCOMPARE(row.text(0, QStringLiteral("Paytype")), QStringLiteral("现金、微信"));
    // The first group-type box is ticked by default, and that is the value saved.
    QCOMPARE(row.text(0, QStringLiteral("Grouptype")), QStringLiteral("散客随团"));
    QCOMPARE(row.text(0, QStringLiteral("Creator")), QStringLiteral("张三"));
    // A successful save rebinds once and requests no printing.
    QCOMPARE(m_hooks->rebinds, 1);
    QVERIFY(m_hooks->prints.isEmpty());

    // Ready for the next receipt: a fresh number, the receipt-specific fields cleared.
    QCOMPARE(edit("edtReceiptNo")->text(), QStringLiteral("201903110002"));
    QCOMPARE(edit("edtMainName")->text(), QString());
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("0"));
    // After a save the cleared total reads "0.00", while at start-up it reads "0".
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("0.00"));
    QCOMPARE(paytypes->checkedText(), QString());
    QCOMPARE(edit("edtBus")->text(), QStringLiteral("天安门")); // the route stays
}

void EditFrmTest::emptiedCountKeepsTotalsAndTellsTheClerk()
{
    type("edtAdultCount", QStringLiteral("3"));
    const QString total = edit("edtTotal")->text();
    // 3 adults × 880.5 = 2641.5.
    QCOMPARE(total, QStringLiteral("2641.5"));
    // The field held only "3", selected by type, so one Backspace empties it; the total keeps its
    // last value.
    QTest::keyClick(edit("edtAdultCount"), Qt::Key_Backspace);
    QVERIFY(m_app->prompter.shown().isEmpty()); // nothing pops up while typing
    QCOMPARE(edit("edtTotal")->text(), total);
    // Leaving the empty box tells the clerk which box, and puts the cursor back into it.
    QTest::keyClick(edit("edtAdultCount"), Qt::Key_Tab);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("成人人数：单价和人数只允许填写整数")));
    QCOMPARE(QApplication::focusWidget(), edit("edtAdultCount"));
    m_app->prompter.clear();
    // "a" is refused and "1" is taken. The refusal message appears only later, hence the QTRY
    // below, and the total becomes 1 × 880.5.
    QTest::keyClicks(edit("edtAdultCount"), QStringLiteral("a"));
    QTest::keyClicks(edit("edtAdultCount"), QStringLiteral("1"));
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("1")); // only digits are taken; the rest is named
    QTRY_COMPARE(m_app->prompter.shownTexts(),
                 QStringList(QStringLiteral("成人人数只能填写整数，“a”不是整数，没有填入")));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("880.5"));
    // Leaving the field with a valid count adds no message, so there is still exactly one.
    QTest::keyClick(edit("edtAdultCount"), Qt::Key_Tab);
    QCOMPARE(m_app->prompter.shown().size(), 1);
}

void EditFrmTest::saveRefusesAnEmptyCountAndPointsAtIt()
{
    // A payment type is ticked so that the missing-payment question does not come before the count
    // check.
    child<CheckComboBox>("cbbPaytype")->setChecked(0, true);
    auto *children = edit("edtChildCount");
    children->setFocus();
    QTest::keyClick(children, Qt::Key_Backspace);
    // Ctrl+S saves while the emptied box still has the focus. The save's own check names the box,
    // and nothing is stored.
    QTest::keyClick(children, Qt::Key_S, Qt::ControlModifier); // saved before leaving the box
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("儿童人数：“”不是有效的整数")));
    QCOMPARE(QApplication::focusWidget(), children);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptMain")),
             QStringList(QStringLiteral("0")));
    // The same by the mouse: one message, from the save.
    m_app->prompter.clear();
    // Clicking Save moves the focus away from the empty box, yet only the save's message is
    // expected, with the focus put back in the box.
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("儿童人数：“”不是有效的整数")));
    QCOMPARE(QApplication::focusWidget(), children);
}

void EditFrmTest::tabWalksTheFormSkippingReadOnlyBoxes()
{
    auto *children = edit("edtChildCount");
    children->setFocus();
    QStringList visited;
    // The loop stops on reaching the guest grid, with 8 presses as an upper bound; 6 are used.
    for (int i = 0; i < 8 && QApplication::focusWidget() != m_edit->findChild<GuestGrid *>(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    // 实收金额 and then the guest grid, whose neighbours they are.
    QCOMPARE(visited, (QStringList{QStringLiteral("chkGrouptype1"), QStringLiteral("chkGrouptype2"),
                                   QStringLiteral("cbbPaytype"), QStringLiteral("cbbRemark"),
                                   QStringLiteral("edtRealTotal"), QStringLiteral("sgAdd")}));
    // edtTotal can be clicked into but is no Tab stop, which is why Tab goes from cbbRemark
    // straight to edtRealTotal.
    QVERIFY(edit("edtTotal")->focusPolicy() & Qt::ClickFocus);
    QVERIFY(!(edit("edtTotal")->focusPolicy() & Qt::TabFocus));
    // With the clock keeping the receipt date, its boxes are no Tab stops either.
    clickBox(child<QCheckBox>("chkCanEditDate"));
    QVERIFY(!(child<QDateEdit>("dtpReceiptDate_Date")->focusPolicy() & Qt::TabFocus));
    QVERIFY(child<QPushButton>("btnSave")->toolTip().contains(QStringLiteral("Ctrl+S")));
    QVERIFY(child<QPushButton>("btnSave_Print")->toolTip().contains(QStringLiteral("Ctrl+P")));
}

void EditFrmTest::enterInTheGuestGridEditsAndMovesOn()
{
    auto *grid = m_edit->findChild<GuestGrid *>();
    grid->setFocus();
    grid->setCurrentCell(0, 2);
    // On a cell that is not being edited, Return opens the cell editor; grid->row() below is
    // 1-based while currentRow is 0-based.
    QTest::keyClick(grid->viewport(), Qt::Key_Return); // starts editing
    QWidget *editor = QApplication::focusWidget();
    QVERIFY(editor != nullptr && editor != grid);
    TypeText(editor, QStringLiteral("甲"));
    QTest::keyClick(editor, Qt::Key_Return); // keeps it, goes to the next box of the row
    QTRY_COMPARE(grid->row(1).Name, QStringLiteral("甲"));
    QCOMPARE(grid->currentRow(), 0);
    QCOMPARE(grid->currentColumn(), 3);
    // At the end of a row Enter goes on to the next row's age group.
    grid->setCurrentCell(0, 5);
    QTest::keyClick(grid->viewport(), Qt::Key_Return);
    editor = QApplication::focusWidget();
    QVERIFY(editor != nullptr && editor != grid);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(grid->currentRow(), 1);
    QCOMPARE(grid->currentColumn(), 1);
    QCOMPARE(QApplication::focusWidget(), grid); // not editing until the next Enter
}

void EditFrmTest::missingPaytypeWarnsBeforeSaving()
{
    type("edtAdultCount", QStringLiteral("1"));
    // "No": nothing saved, the cursor goes to the payment box.
    m_app->prompter.queueAnswer(false);
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(TfrmEdit::PaytypeMissingText()));
    QCOMPARE(QApplication::focusWidget(), child<CheckComboBox>("cbbPaytype"));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select count(*) from tb_ReceiptMain")),
             QStringList(QStringLiteral("0")));
    // "Yes": the clerk goes on, the receipt is saved as it is.
    m_app->prompter.queueAnswer(true);
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    // Saved without a ticked payment type, the receipt stores the combo box's placeholder text.
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Paytype from tb_ReceiptMain")),
             QStringList(CheckComboBox::placeholderText()));
    // Both queued answers have been used, so no question went without an answer.
    QVERIFY(!m_app->prompter.unansweredQuestion());
}

void EditFrmTest::guestGridCountsAgeGroups()
{
    // Rows 1 and 2 become adults and row 3 a child: 2 × 880.5 + 1 × 440 = 2201.
    chooseAgeGroup(1, false);
    chooseAgeGroup(2, false);
    chooseAgeGroup(3, true);
    editCell(3, 2, QStringLiteral("小明"));
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("2"));
    QCOMPARE(edit("edtChildCount")->text(), QStringLiteral("1"));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("2201"));

    // The clear-all action empties the grid and sets both counts back to 0.
    m_edit->findChild<QAction *>(QStringLiteral("mnCleanSGAllInput"))->trigger();
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("0"));
    QCOMPARE(edit("edtChildCount")->text(), QStringLiteral("0"));
    QCOMPARE(m_edit->findChild<GuestGrid *>()->row(3).Name, QString());
}

void EditFrmTest::groupTypeBoxesExcludeEachOther()
{
    auto *join = child<QCheckBox>("chkGrouptype1");
    auto *own = child<QCheckBox>("chkGrouptype2");
    // 散客随团 starts ticked. Unticking the ticked box ticks the other, so exactly one stays ticked
    // through these clicks.
    QVERIFY(join->isChecked() && !own->isChecked());
    clickBox(own);
    QVERIFY(!join->isChecked() && own->isChecked());
    clickBox(own); // unticking the ticked one ticks the other
    QVERIFY(join->isChecked() && !own->isChecked());
    clickBox(own);
    QCOMPARE(m_edit->CollectForm().Grouptype, QStringLiteral("独立成团"));
}

void EditFrmTest::saveAndPrintHandsTheSavedReceiptToPrinting()
{
    auto *paytypes = child<CheckComboBox>("cbbPaytype");
    paytypes->setChecked(0, true);
    // Ctrl+P from the box being typed in: 保存并打印.
    QTest::keyClick(edit("edtMainName"), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(m_app->prompter.shown().isEmpty()); // no completion box
    QCOMPARE(m_hooks->prints, QList<bool>{false});
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("201903110001"));
    // The save cleared the payment ticks, so one is ticked again before the second save.
    paytypes->setChecked(0, true);
    QTest::mouseClick(child<QPushButton>("btnSave_Preview"), Qt::LeftButton);
    // The preview button saves the next receipt and passes true; CurrentReceipt moves on to the
    // next number.
    QCOMPARE(m_hooks->prints, (QList<bool>{false, true}));
    QCOMPARE(m_app->state.CurrentReceipt.ReceiptNO, QStringLiteral("201903110002"));
}

void EditFrmTest::failedSaveKeepsTheForm()
{
    // The refusing trigger uses the file engine's raise(abort, ...), which only a local file
    // database runs.
    if (AppFixture::OnServer())
        QSKIP("the save is made to fail with a trigger of the file's engine");
    TypeText(edit("edtMainName"), QStringLiteral("李四"));
    type("edtAdultCount", QStringLiteral("2"));
    child<CheckComboBox>("cbbPaytype")->setChecked(0, true);
    // From here on every insert into tb_ReceiptMain fails with the given message.
    m_app->db.ExecSQL(QStringLiteral("create trigger refuse before insert on tb_ReceiptMain "
                                     "begin select raise(abort, 'disk I/O error'); end"));
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    // Exactly one error message and no success message. The form keeps the clerk's entries, and
    // the receipt number is not used up.
    QCOMPARE(m_app->prompter.count(kErrorTitle), 1);
    QCOMPARE(m_app->prompter.count(kDoneTitle), 0);
    QCOMPARE(edit("edtMainName")->text(), QStringLiteral("李四"));
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("2"));
    QCOMPARE(edit("edtReceiptNo")->text(), QStringLiteral("201903110001"));
    QCOMPARE(m_hooks->rebinds, 0);
}

void EditFrmTest::editModeLoadsAndSavesAStoredReceipt()
{
    // The stored details have indexes 1 and 3, with a gap between them, so loading must pack them.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, Bus, Grouptype, MainName, "
        "AdultCount, ChildCount, AdultPrice, ChildPrice, Total, RealTotal, Paytype, Creator, PrintTimes) values "
        "('有效', 'R1', '2019-03-01 08:00:00', '长城一日游', '2019-03-02 07:30:00', '东站', '独立成团', '王五', "
        "2, 1, 300, 150, 750, 720, '微信', '李四', 3);"
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values (1, 'R1', '成人', '甲');"
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values (3, 'R1', '儿童', '丙')")));
    QStringList modes;
    connect(m_edit, &TfrmEdit::editModeChanged, this,
            [&modes](bool editing) { modes.append(editing ? QStringLiteral("edit") : QStringLiteral("new")); });

    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    // BeginEdit switches to edit mode and ShowReceipt loads the receipt named in CurrentReceipt;
    // editModeChanged fires once, with true.
    m_edit->BeginEdit();
    m_edit->ShowReceipt();
    QCOMPARE(modes, QStringList(QStringLiteral("edit")));
    QVERIFY(!edit("edtReceiptNo")->isEnabled());
    QCOMPARE(edit("edtReceiptNo")->text(), QStringLiteral("R1"));
    QVERIFY(!child<QPushButton>("btnSave")->isEnabled());
    QVERIFY(child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(child<QCheckBox>("chkGrouptype2")->isChecked());
    QCOMPARE(edit("edtBus")->text(), QStringLiteral("东站"));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("750"));
    QCOMPARE(edit("edtRealTotal")->text(), QStringLiteral("720"));
    QCOMPARE(child<CheckComboBox>("cbbPaytype")->checkedText(), QStringLiteral("微信"));
    auto *grid = m_edit->findChild<GuestGrid *>();
    QCOMPARE(grid->row(1).Name, QStringLiteral("甲"));
    // The detail with index 3 is shown in grid row 2.
    QCOMPARE(grid->row(2).Name, QStringLiteral("丙")); // packed from row 1
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("2"));

    type("edtRealTotal", QStringLiteral("700"));
    // In edit mode btnEdit saves the changes and returns to new-receipt mode, so editModeChanged
    // fires again with false.
    QTest::mouseClick(child<QPushButton>("btnEdit"), Qt::LeftButton);
    QCOMPARE(modes, QStringList({QStringLiteral("edit"), QStringLiteral("new")}));
    QueryResult row;
    QVERIFY(m_app->db.GetQuery(row, QStringLiteral("select * from tb_ReceiptMain where ReceiptNO = 'R1'")));
    QCOMPARE(row.text(0, QStringLiteral("RealTotal")), QStringLiteral("700"));
    // Editing keeps PrintTimes and Creator, records the current user as LastEditor, and rewrites
    // the detail indexes as 1 and 2.
    QCOMPARE(row.text(0, QStringLiteral("PrintTimes")), QStringLiteral("3"));
    QCOMPARE(row.text(0, QStringLiteral("Creator")), QStringLiteral("李四"));
    QCOMPARE(row.text(0, QStringLiteral("LastEditor")), QStringLiteral("张三"));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select [index] from tb_ReceiptDetail order by ID")),
             QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    QVERIFY(edit("edtReceiptNo")->isEnabled());
    QVERIFY(child<QPushButton>("btnSave")->isEnabled());
    QCOMPARE(m_hooks->rebinds, 1);
}

void EditFrmTest::dateBoxDrivesTheClock()
{
    auto *box = child<QCheckBox>("chkCanEditDate");
    // With no stored setting the box starts ticked; unticking it writes "0" to the configuration
    // and starts the clock.
    QVERIFY(box->isChecked()); // no configuration: dates are editable
    clickBox(box);
    QCOMPARE(m_app->ini.ReadIniString(ConfigKey::Section, ConfigKey::CanEditDate, QString(), kConfigFileName),
             QStringLiteral("0"));
    m_now = QDateTime(QDate(2019, 3, 11), QTime(15, 0, 0));
    // The clock's timer copies m_now into the receipt time, so QTRY waits for a tick.
    QTRY_COMPARE(child<QTimeEdit>("dtpReceiptDate_Time")->time(), QTime(15, 0, 0));
    // Ticking the box again stops the clock: after 1.2 s the time still shows 15:00 although m_now
    // has moved to 16:00.
    clickBox(box);
    m_now = QDateTime(QDate(2019, 3, 11), QTime(16, 0, 0));
    QTest::qWait(1200);
    QCOMPARE(child<QTimeEdit>("dtpReceiptDate_Time")->time(), QTime(15, 0, 0));
}

void EditFrmTest::receiptGoneMeanwhileLeavesEditMode()
{
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, MainName, AdultCount, ChildCount, Total, "
        "RealTotal) values ('有效', 'R1', '2019-03-01 08:00:00', '王五', 1, 0, 300, 300);"
        "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name) values (1, 'R1', '成人', '甲')")));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R1");
    QVERIFY(m_edit->OpenReceiptForEdit());
    QTest::mouseClick(child<QPushButton>("btnCancel"), Qt::LeftButton);

    // The receipt clicked next was deleted by another desk before the double-click reached it.
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("R2");
    // R2 is not in the database, so opening it fails: the editor stays in new-receipt mode with no
    // number under edit, and it shows ReceiptGoneText.
    QVERIFY(!m_edit->OpenReceiptForEdit());
    QVERIFY(!m_edit->isEditing());
    QVERIFY(m_edit->numberUnderEdit().isEmpty());
    QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());
    QVERIFY(child<QPushButton>("btnSave")->isEnabled());
    QCOMPARE(m_app->prompter.shownTexts().constLast(), TfrmEdit::ReceiptGoneText());

    // Even entered by hand, edit mode without a loaded receipt never writes over an older one.
    m_edit->BeginEdit();
    QVERIFY(!m_edit->ShowReceipt());
    m_edit->findChild<QPushButton *>(QStringLiteral("btnEdit"))->click();
    QVERIFY(!m_edit->isEditing());
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select MainName || '|' || RealTotal from tb_ReceiptMain")),
             QStringList(QStringLiteral("王五|300")));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select Name from tb_ReceiptDetail")),
             QStringList(QStringLiteral("甲")));
}

void EditFrmTest::eachNewReceiptStartsAtTheCurrentTime()
{
    auto *date = child<QDateEdit>("dtpReceiptDate_Date");
    auto *time = child<QTimeEdit>("dtpReceiptDate_Time");
    // A ticked box means the clock is stopped, so the time is the one m_now held when the editor
    // started.
    QVERIFY(child<QCheckBox>("chkCanEditDate")->isChecked()); // the clock does not run
    QCOMPARE(time->time(), QTime(14, 5, 9));

    // Hours later the next receipt is saved: it is dated then, and so is the one after it.
    m_now = QDateTime(QDate(2019, 3, 11), QTime(17, 30, 0));
    // Clearing the form takes the current time again.
    QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
    QCOMPARE(time->time(), QTime(17, 30, 0));
    m_now = QDateTime(QDate(2019, 3, 12), QTime(8, 0, 0));
    m_app->prompter.queueAnswer(true); // no payment ticked: saved all the same
    // The receipt date is taken from m_now at the moment of saving: 08:00 the next day, not the
    // 17:30 of the clearing. The form then shows that moment.
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptDate from tb_ReceiptMain")),
             QStringList(QStringLiteral("2019-03-12 08:00:00"))); // the moment of saving, not of clearing
    QCOMPARE(date->date(), QDate(2019, 3, 12));
    QCOMPARE(time->time(), QTime(8, 0, 0));

    // A date the clerk sets by hand (yesterday's paper receipts) stays for the following receipts.
    date->setFocus();
    // Down on the day section moves one day back, and that date set by hand survives both the save
    // and the clearing, with the time left at 08:00.
    QTest::keyClick(date, Qt::Key_Down); // one day back on the day section
    const QDate byHand = date->date();
    QVERIFY(byHand != QDate(2019, 3, 12));
    m_now = QDateTime(QDate(2019, 3, 12), QTime(9, 0, 0));
    m_app->prompter.queueAnswer(true);
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(date->date(), byHand);
    QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
    QCOMPARE(date->date(), byHand);
    QCOMPARE(time->time(), QTime(8, 0, 0));

    // Letting the clock run again ends the hand-set date.
    clickBox(child<QCheckBox>("chkCanEditDate"));
    clickBox(child<QCheckBox>("chkCanEditDate"));
    m_now = QDateTime(QDate(2019, 3, 12), QTime(10, 0, 0));
    QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
    QCOMPARE(date->date(), QDate(2019, 3, 12));
    QCOMPARE(time->time(), QTime(10, 0, 0));
}

QTEST_MAIN(EditFrmTest)
void EditFrmTest::aDateSetByHandDoesNotOutliveAnEdit()
{
    // A date set by hand, then opening a stored receipt, puts that receipt's date into the box.
    // After EndEdit, the next new receipt is dated by m_now, neither by the date set by hand nor
    // by the edited receipt's date.
    auto *date = child<QDateEdit>("dtpReceiptDate_Date");
    date->setFocus();
    QTest::keyClick(date, Qt::Key_Down); // back, by hand
    QVERIFY(date->date() < QDate(2019, 3, 11));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, AdultCount, ChildCount, PrintTimes) "
        "values ('有效', '201903050001', '2019-03-05 10:00:00', 1, 0, 0)")));
    m_app->state.CurrentReceipt.ReceiptNO = QStringLiteral("201903050001");
    QVERIFY(m_edit->OpenReceiptForEdit());
    QCOMPARE(date->date(), QDate(2019, 3, 5));
    m_edit->EndEdit();

    m_now = QDateTime(QDate(2019, 3, 11), QTime(15, 36, 0));
    m_app->prompter.queueAnswer(true); // no payment ticked
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->db.GetFirstColumn(
                 QStringLiteral("select ReceiptDate from tb_ReceiptMain where ReceiptNO <> '201903050001'")),
             QStringList(QStringLiteral("2019-03-11 15:36:00")));
}

void EditFrmTest::aTypedAmountReceivedSurvivesRecounts()
{
    edit("edtAdultPrice")->setText(QStringLiteral("440"));
    edit("edtChildPrice")->setText(QStringLiteral("0"));
    // With prices 440 and 0, 3 adults give 1320, and the amount received follows it until it is
    // typed.
    type("edtAdultCount", QStringLiteral("3"));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("1320"));
    QCOMPARE(edit("edtRealTotal")->text(), QStringLiteral("1320"));
    type("edtRealTotal", QStringLiteral("1300")); // a discount
    // Guest rows typed afterwards recount the total; the amount received stays as typed.
    chooseAgeGroup(1, false);
    chooseAgeGroup(2, false);
    QCOMPARE(edit("edtAdultCount")->text(), QStringLiteral("2"));
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("880"));
    QCOMPARE(edit("edtRealTotal")->text(), QStringLiteral("1300"));
    chooseAgeGroup(3, false);
    QCOMPARE(edit("edtTotal")->text(), QStringLiteral("1320"));
    QCOMPARE(edit("edtRealTotal")->text(), QStringLiteral("1300"));

    // A cleared form follows the total again.
    QTest::mouseClick(child<QPushButton>("btnClean"), Qt::LeftButton);
    // After clearing, the amount received follows the total again, as setting the count shows.
    edit("edtAdultCount")->setText(QStringLiteral("1"));
    QCOMPARE(edit("edtRealTotal")->text(), edit("edtTotal")->text());
}

#include "EditFrmTest.moc"

void EditFrmTest::tabLeavesTheGuestGrid_data()
{
    // row is 1-based and column 0-based; the grid has 8 rows and column 5 is its last.
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("lands");
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    const int shift = Qt::ShiftModifier;
    const QString after = QStringLiteral("btnSave");
    const QString before = QStringLiteral("edtRealTotal");
    // Every case runs twice: once on the selected cell and once with its editor open.
    for (bool editing : {false, true}) {
        const QByteArray how = editing ? " (editing)" : "";
        // Tab in the last cell and Shift+Tab in the first leave the grid, while Ctrl+Tab and
        // Ctrl+Shift+Tab leave it from any cell. Shift+Tab is sent as Key_Backtab with Shift,
        // which is how Qt delivers it.
        QTest::newRow(QByteArray("Tab in the last cell" + how).constData())
            << 8 << 5 << editing << int(Qt::Key_Tab) << none << after;
        QTest::newRow(QByteArray("Shift+Tab in the first cell" + how).constData())
            << 1 << 1 << editing << int(Qt::Key_Backtab) << shift << before;
        QTest::newRow(QByteArray("Ctrl+Tab in the middle" + how).constData())
            << 4 << 3 << editing << int(Qt::Key_Tab) << ctrl << after;
        QTest::newRow(QByteArray("Ctrl+Shift+Tab in the middle" + how).constData())
            << 4 << 3 << editing << int(Qt::Key_Backtab) << (ctrl | shift) << before;
        QTest::newRow(QByteArray("Tab in the middle stays" + how).constData())
            << 4 << 3 << editing << int(Qt::Key_Tab) << none << QStringLiteral("sgAdd");
    }
}

void EditFrmTest::tabLeavesTheGuestGrid()
{
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, editing);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, lands);
    auto *grid = m_edit->findChild<GuestGrid *>();
    grid->setFocus();
    grid->setCurrentCell(row - 1, column);
    QWidget *target = grid;
    // F2 opens the editor, which receives the key. Cells other than the age group get 乙 typed,
    // which must be kept when the focus leaves.
    if (editing) {
        QTest::keyClick(grid->viewport(), Qt::Key_F2);
        target = QApplication::focusWidget();
        QVERIFY(target != grid);
        if (column != 1)
            TypeText(target, QStringLiteral("乙"));
    }
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // A plain Tab stays in the grid: the focus is on the grid itself or on an editor inside it.
    if (lands == QLatin1String("sgAdd")) // on the next cell, or in its editor
        QTRY_VERIFY(QApplication::focusWidget() == grid || grid->isAncestorOf(QApplication::focusWidget()));
    else
        QTRY_COMPARE(QApplication::focusWidget()->objectName(), lands);
    if (editing && column != 1)
        QCOMPARE(grid->item(row - 1, column)->text(), QStringLiteral("乙")); // the cell was kept
}

void EditFrmTest::eachPickerIsOneTabStop()
{
    auto *routes = child<QComboBox>("cbbDestination");
    routes->setFocus();
    QStringList visited;
    // The start date's date and time pickers are one Tab stop each, and Shift+Tab walks them back
    // in reverse order.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, (QStringList{QStringLiteral("dtpStartDate_Date"), QStringLiteral("dtpStartDate_Time"),
                                   QStringLiteral("edtBus")}));
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited.mid(3), (QStringList{QStringLiteral("dtpStartDate_Time"), QStringLiteral("dtpStartDate_Date"),
                                          QStringLiteral("cbbDestination")}));
    // The parts are reached by typing: a full part moves on to the next.
    auto *date = child<QDateEdit>("dtpStartDate_Date");
    date->setFocus(Qt::TabFocusReason);
    // Typing fills the year, month and day sections one after another, each full section moving on
    // to the next.
    QTest::keyClicks(date, QStringLiteral("20200102"));
    QCOMPARE(date->date(), QDate(2020, 1, 2));
    // The receipt date's pickers alike.
    auto *receiptDate = child<QDateEdit>("dtpReceiptDate_Date");
    receiptDate->setFocus(Qt::TabFocusReason);
    QTest::keyClick(receiptDate, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), child<QTimeEdit>("dtpReceiptDate_Time"));
}

void EditFrmTest::paymentListStartsOnItsFirstEntry()
{
    auto *paytypes = child<CheckComboBox>("cbbPaytype");
    paytypes->setFocus();
    // Tick the third entry by keyboard, close the list.
    QTest::keyClick(paytypes, Qt::Key_Space);
    QTRY_VERIFY(paytypes->view()->isVisible());
    QTest::keyClick(paytypes->view(), Qt::Key_Down);
    QTest::keyClick(paytypes->view(), Qt::Key_Down);
    QTest::keyClick(paytypes->view(), Qt::Key_Space);
    QTest::keyClick(paytypes->view(), Qt::Key_Return);
    QTRY_VERIFY(!paytypes->view()->isVisible());
    QCOMPARE(paytypes->checkedText(), QStringLiteral("支付宝"));
    // Opened again, the keyboard is on the first entry and shows it; Space ticks that one.
    QTest::keyClick(paytypes, Qt::Key_Space);
    QTRY_VERIFY(paytypes->view()->isVisible());
    const QModelIndex first = paytypes->view()->model()->index(0, 0);
    QCOMPARE(paytypes->view()->currentIndex(), first);
    QVERIFY(paytypes->view()->selectionModel()->isSelected(first));
    QTest::keyClick(paytypes->view(), Qt::Key_Space);
    QTest::keyClick(paytypes->view(), Qt::Key_Return);
    QCOMPARE(paytypes->checkedText(), QStringLiteral("现金、支付宝"));
}

void EditFrmTest::numberFieldsRefuseWhatIsNoWholeNumber_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("offered");
    // Each field gets five cases: typed "12.", pasted full-width digits, pasted digits with a
    // blank, full-width digits committed by an input method, and a pasted whole number that is
    // accepted.
    QTest::addColumn<QString>("refused"); // the field's text that is named; empty: taken
    const QList<std::pair<QString, QString>> fields = {{QStringLiteral("edtAdultPrice"), QStringLiteral("大人单价")},
                                                       {QStringLiteral("edtChildCount"), QStringLiteral("儿童人数")}};
    for (const auto &[field, caption] : fields) {
        const QByteArray name = field.toUtf8();
        QTest::newRow((name + " typed decimal point").constData())
            << field << caption << QStringLiteral("typed") << QStringLiteral("12.") << QStringLiteral("12.");
        QTest::newRow((name + " pasted full-width").constData())
            << field << caption << QStringLiteral("pasted") << QStringLiteral("１２０") << QStringLiteral("１２０");
        QTest::newRow((name + " pasted with a blank").constData())
            << field << caption << QStringLiteral("pasted") << QStringLiteral("1 200") << QStringLiteral("1 200");
        QTest::newRow((name + " input method full-width").constData())
            << field << caption << QStringLiteral("input method") << QStringLiteral("１２０")
            << QStringLiteral("１２０");
        QTest::newRow((name + " pasted whole number").constData())
            << field << caption << QStringLiteral("pasted") << QStringLiteral("120") << QString();
    }
}

void EditFrmTest::numberFieldsRefuseWhatIsNoWholeNumber()
{
    QFETCH(QString, field);
    QFETCH(QString, caption);
    QFETCH(QString, way);
    QFETCH(QString, offered);
    QFETCH(QString, refused);
    QLineEdit *line = edit(field.toLatin1().constData());
    line->setFocus();
    // Selecting all makes a paste or an input-method commit replace the whole text.
    line->selectAll();
    const QString before = line->text();
    if (way == QLatin1String("typed")) {
        // The typed case starts from an empty field, so "1" and "2" are taken and the "." is
        // refused with the text "12." named.
        line->clear();
        QTest::keyClicks(line, offered);
    } else if (way == QLatin1String("pasted")) {
        QApplication::clipboard()->setText(offered);
        QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
    } else {
        // A commit-only QInputMethodEvent delivers the text as an input method's final result.
        QInputMethodEvent commit;
        commit.setCommitString(offered);
        QCoreApplication::sendEvent(line, &commit);
    }
    if (refused.isEmpty()) {
        QCOMPARE(line->text(), offered);
        // The short wait gives a late refusal message time to appear before none is asserted.
        QTest::qWait(10);
        QCOMPARE(m_app->prompter.count(kTipsTitle), 0);
        return;
    }
    // Never altered: the field keeps what it held (the digits typed before the refused key); the
    // message box that names the field stops the typing there.
    QTRY_COMPARE(line->text(), way == QLatin1String("typed") ? QStringLiteral("12") : before);
    QTRY_COMPARE(m_app->prompter.shownTexts(), QStringList(caption + QStringLiteral("只能填写整数，“") + refused +
                                                           QStringLiteral("”不是整数，没有填入")));
}

void EditFrmTest::aGuestWithoutAgeGroupIsNamed()
{
    chooseAgeGroup(1, false);
    // Row 1 gets an age group and a name, and row 2 only a name.
    editCell(1, 2, QStringLiteral("甲"));
    editCell(2, 2, QStringLiteral("乙")); // no age group
    auto *grid = m_edit->findChild<GuestGrid *>();
    m_app->prompter.clear();
    // Leaving the row says which one.
    QTest::keyClick(grid, Qt::Key_Down);
    QTRY_COMPARE(m_app->prompter.shownTexts(), QStringList(GuestGrid::MissingAgeGroupText(2)));
    QVERIFY(GuestGrid::MissingAgeGroupText(2).contains(QStringLiteral("第 2 行")));
    // Saving names it too and saves nothing.
    m_app->prompter.clear();
    m_app->prompter.queueAnswer(true); // no payment method ticked
    // The queued yes answers the missing-payment question. The save still stores nothing, shows
    // the age-group message first, and puts the cursor on row 2's age group: row index 1, column
    // 1.
    QTest::mouseClick(child<QPushButton>("btnSave"), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts().value(0), GuestGrid::MissingAgeGroupText(2));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select ReceiptNO from tb_ReceiptMain")), QStringList());
    QCOMPARE(grid->currentRow(), 1);
    QCOMPARE(grid->currentColumn(), 1);
}

void EditFrmTest::longEntriesDoNotWidenTheEditor()
{
    // The width the editor needs with the fixture's short entries, taken before the long ones are
    // added.
    const int designed = m_edit->minimumSizeHint().width();
    const QString longText = QString(60, QChar(0x957F)); // "长" sixty times
    // A 60-character entry goes into each of the remark, payment and route lists.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_Remark (Name) values (?)"), {{longText}, {}}));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_Paytype (Name) values (?)"), {{longText}, {}}));
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("insert into tb_Tours (Destination, StartDate, Bus, AdultPrice, "
                                             "ChildPrice, Remark) values (?, '2019-03-12 07:00:00', '', 1, 1, ?)"),
                              {{longText, longText}, {}}));
    // A second editor, as the next start of the program would build it.
    TfrmEdit fresh(m_app->context, *m_numbering, *m_hooks);
    fresh.resize(1180, 640);
    fresh.StartUp();
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));
    QCOMPARE(fresh.minimumSizeHint().width(), designed);
    QVERIFY(fresh.minimumSizeHint().width() <= 1182); // the main window's designed width
    auto *remarks = fresh.findChild<QComboBox *>(QStringLiteral("cbbRemark"));
    const int entry = remarks->findText(longText);
    QVERIFY(entry >= 0);
    // The full text stays reachable in the item's tooltip, and in the box's tooltip once it is
    // chosen.
    QCOMPARE(remarks->itemData(entry, Qt::ToolTipRole).toString(), longText); // whole in the tooltip
    remarks->setCurrentIndex(entry);
    QCOMPARE(remarks->toolTip(), longText);
    auto *paytypes = fresh.findChild<CheckComboBox *>(QStringLiteral("cbbPaytype"));
    // The new payment entry is the last one, and ticking it puts its full text into the box's
    // tooltip.
    paytypes->setChecked(paytypes->checkItemCount() - 1, true);
    QCOMPARE(paytypes->toolTip(), longText);
}

void EditFrmTest::aWholeReceiptByKeyboardInFortyKeys()
{
    int presses = 0;
    // Each press goes to the widget with the focus and counts as one key, as does each character
    // passed to typeKeys.
    auto press = [&presses](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus != nullptr);
        QTest::keyClick(focus, key, modifiers);
        ++presses;
    };
    auto typeKeys = [&presses](const QString &text) {
        for (const QChar c : text) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            ++presses;
        }
    };
    auto tabs = [&press](int count) {
        for (int i = 0; i < count; ++i)
            press(Qt::Key_Tab);
    };
    auto focused = [] { return QApplication::focusWidget()->objectName(); };
    auto *paytypes = child<CheckComboBox>("cbbPaytype");
    child<QComboBox>("cbbDestination")->setFocus(); // where the clerk starts

    // Down picks 长城一日游 at 300 per adult and 150 per child, so one of each gives a total of 450.
    press(Qt::Key_Down); // the second route: 300 and 150
    // Nine Tabs go from the route box to the adult count.
    tabs(9);
    QCOMPARE(focused(), QStringLiteral("edtAdultCount"));
    typeKeys(QStringLiteral("1"));
    press(Qt::Key_Tab);
    typeKeys(QStringLiteral("1"));
    tabs(3);
    QCOMPARE(focused(), QStringLiteral("cbbPaytype"));
    // Space opens the list, the second Space ticks 现金, and Return closes the list.
    press(Qt::Key_Space); // opens the list
    QTRY_VERIFY(paytypes->view()->isVisible());
    press(Qt::Key_Space); // ticks the first method
    press(Qt::Key_Return);
    QTRY_VERIFY(!paytypes->view()->isVisible());
    tabs(2);
    QCOMPARE(focused(), QStringLiteral("edtRealTotal"));
    typeKeys(QStringLiteral("400"));
    press(Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("sgAdd"));
    // The first Return opens the age group list and the second keeps 成人. "Li" is typed into the
    // name; Down and Left then bring the cursor to the next row's age group, where 儿童 is picked
    // and "Wu" is typed.
    press(Qt::Key_Return); // the age group's list, "成人" preselected
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Li"));
    press(Qt::Key_Down);
    press(Qt::Key_Left);
    press(Qt::Key_Return);
    press(Qt::Key_Down); // "儿童"
    press(Qt::Key_Return);
    typeKeys(QStringLiteral("Wu"));
    // Ctrl+S saves from inside the grid. Counted: 1 + 9 + 1 + 1 + 1 + 3 + 3 + 2 + 3 + 1 + 2 + 2 +
    // 1 + 1 + 1 + 1 + 1 + 1 + 2 + 1 = 37 presses.
    press(Qt::Key_S, Qt::ControlModifier);

    QVERIFY2(presses <= 40, qPrintable(QString::number(presses)));
    qInfo("a whole receipt took %d key presses", presses);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("保存成功，可在【历史记录】界面继续打印")));
    QueryResult row;
    QVERIFY(m_app->db.GetQuery(row, QStringLiteral("select * from tb_ReceiptMain")));
    QCOMPARE(row.recordCount(), 1);
    QCOMPARE(row.text(0, QStringLiteral("Destination")), QStringLiteral("长城一日游"));
    QCOMPARE(row.text(0, QStringLiteral("AdultCount")), QStringLiteral("1"));
    QCOMPARE(row.text(0, QStringLiteral("ChildCount")), QStringLiteral("1"));
    QCOMPARE(row.text(0, QStringLiteral("Total")), QStringLiteral("450"));
    // The typed 400 is stored as the amount received, while the total stays 450.
    QCOMPARE(row.text(0, QStringLiteral("RealTotal")), QStringLiteral("400"));
    QCOMPARE(row.text(0, QStringLiteral("Paytype")), QStringLiteral("现金"));
    QueryResult guests;
    QVERIFY(m_app->db.GetQuery(guests, QStringLiteral("select Years, Name from tb_ReceiptDetail order by Name")));
    QCOMPARE(guests.recordCount(), 2);
    QCOMPARE(guests.text(0, 0), QStringLiteral("成人"));
    QCOMPARE(guests.text(0, 1), QStringLiteral("Li"));
    QCOMPARE(guests.text(1, 0), QStringLiteral("儿童"));
    QCOMPARE(guests.text(1, 1), QStringLiteral("Wu"));
}
