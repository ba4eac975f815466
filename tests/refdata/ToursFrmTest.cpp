/*
 * Drives the tour route window through the main window's route menu entry as a super
 * administrator. It checks what the window stores, what its tip line and prompts say, and how the
 * receipt editor's route list follows each change. init builds a fresh fixture holding one fully
 * filled route, 长城一日游, shows the main window, opens the route window and keeps pointers to both;
 * cleanup fails when the prompter reports an unanswered question, then deletes the main window and
 * the fixture. The helpers find the window's children by object name, type into fields through the
 * keyboard, click a grid row, and read a grid column or the editor's routes.
 */
#include "refdata/ToursFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "receipts/EditFrm.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

// The tour route window, opened from the main menu, and its effect on the receipt editor.
class ToursFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadAppResources(); }
    void init();
    void cleanup();

    void addedRouteIsStoredAsTypedAndOfferedByTheEditor();
    void emptyOrBlankRouteIsRefused_data();
    void emptyOrBlankRouteIsRefused();
    void duplicateRouteIsRefusedOnAddAndOnEdit();
    void enterInTheRemarkAddsAtOnce();
    void theTipLineClearsOnTheNextChange();
    void eachPickerIsOneTabStop();
    void rowClickFillsFieldsAndPickers();
    void priceFieldsTakeDigitsOnly();
    void deleteAndDeleteAllAskAndRefreshTheEditor();

private:
    template <typename T>
    T *child(const char *name)
    {
        // qFatal ends the whole run instead of failing one test, so a renamed control is reported
        // at once rather than as a null pointer used later.
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    void type(const char *field, const QString &text);
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    void clickRow(int row);
    QString tip() { return child<QLabel>("lblMsg")->text(); }
    QStringList column(int c);
    QStringList editorRoutes();

    // All three are created in init and deleted in cleanup for every test; the route window is a
    // child of the main window, so deleting m_main removes it too.
    AppFixture *m_app = nullptr;
    TfrmMain *m_main = nullptr;
    TfrmTours *m_window = nullptr;
};

void ToursFrmTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    // One route with every field filled, so row clicks and the editor's route data have known
    // values.
    QVERIFY(m_app->db.ExecSQL(
        QStringLiteral("insert into tb_Tours (Destination, StartDate, Bus, AdultPrice, ChildPrice, Remark) values "
                       "('长城一日游', '2019-03-12 07:00:00', '天安门', 300, 150, '含午餐')")));
    m_main = new TfrmMain(m_app->context);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QAction *entry = m_main->findChild<QAction *>(QStringLiteral("mniTours"));
    QVERIFY(entry->isEnabled());
    entry->trigger();
    // qobject_cast yields null if the registered window is not a TfrmTours, which the next check
    // catches.
    m_window = qobject_cast<TfrmTours *>(m_main->windows().Existing(TfrmMain::ToursWindow));
    QVERIFY(m_window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void ToursFrmTest::cleanup()
{
    QVERIFY(!m_app->prompter.unansweredQuestion());
    delete m_main;
    delete m_app;
}

void ToursFrmTest::type(const char *field, const QString &text)
{
    QLineEdit *line = edit(field);
    line->setFocus();
    // Selecting all first makes the typed text replace the old value; for an empty text there is
    // nothing to type, so a Backspace clears the selection instead.
    line->selectAll();
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    TypeText(line, text);
}

void ToursFrmTest::clickRow(int row)
{
    auto *grid = child<QTableWidget>("sg");
    // Clicks the centre of the row's column-2 cell, the destination, through the viewport so the
    // grid's own click handling runs.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 2)).center());
}

QStringList ToursFrmTest::column(int c)
{
    auto *grid = child<QTableWidget>("sg");
    QStringList cells;
    for (int r = 0; r < grid->rowCount(); ++r)
        cells.append(grid->item(r, c)->text());
    return cells;
}

QStringList ToursFrmTest::editorRoutes()
{
    auto *routes = m_main->editor()->findChild<QComboBox *>(QStringLiteral("cbbDestination"));
    QStringList names;
    for (int i = 0; i < routes->count(); ++i)
        names.append(routes->itemText(i));
    return names;
}

void ToursFrmTest::addedRouteIsStoredAsTypedAndOfferedByTheEditor()
{
    // The group title counts the rows: 1 from init here, 2 after the add below.
    QCOMPARE(child<QGroupBox>("dxLayoutGroupList")->title(), QStringLiteral("记录: 1"));
    // A new-route form starts with 0 as the adult price and a preset remark.
    QCOMPARE(edit("edtAdultPrice")->text(), QStringLiteral("0"));
    QCOMPARE(child<QComboBox>("cbbRemark")->currentText(), QStringLiteral("请提前15分钟到达乘车地点"));

    // The destination is typed with blanks around it and is listed trimmed. The bus point keeps
    // its blanks and quote in storage, and the remark is stored trimmed as 含门票 while the box still
    // shows it with blanks.
    type("edtDestination", QStringLiteral("  北海二日游 "));
    child<QDateEdit>("dtpStartDate_Date")->setDate(QDate(2019, 3, 5));
    child<QTimeEdit>("dtpStartDate_Time")->setTime(QTime(7, 30));
    type("edtBus", QStringLiteral("  西站 '北' 口 "));
    // The cleared adult price is stored empty, as the empty slot between two bars in the expected
    // row shows, not as 0.
    type("edtAdultPrice", QString());
    type("edtChildPrice", QStringLiteral("440"));
    child<QComboBox>("cbbRemark")->setEditText(QStringLiteral(" 含门票 "));
    click("btnAdd");

    QCOMPARE(tip(), QStringLiteral("提示: 增加成功"));
    QCOMPARE(column(2), QStringList({QStringLiteral("北海二日游"), QStringLiteral("长城一日游")})); // by destination
    // The new route has ID 2 yet shows 1 in column 0, so column 0 is the display row number, not
    // the ID.
    QCOMPARE(column(0), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    QCOMPARE(child<QGroupBox>("dxLayoutGroupList")->title(), QStringLiteral("记录: 2"));
    QCOMPARE(m_app->db.GetFirstColumn(QStringLiteral("select StartDate || '|' || Bus || '|' || AdultPrice || '|' || "
                                                     "ChildPrice || '|' || Remark from tb_Tours where ID = 2")),
             QStringList(QStringLiteral("2019-03-05 07:30:00|  西站 '北' 口 ||440|含门票")));
    // Cleared afterwards: prices empty, not "0"; remark and start kept.
    QVERIFY(edit("edtDestination")->text().isEmpty());
    QVERIFY(edit("edtBus")->text().isEmpty());
    QVERIFY(edit("edtAdultPrice")->text().isEmpty());
    QVERIFY(edit("edtChildPrice")->text().isEmpty());
    QCOMPARE(child<QComboBox>("cbbRemark")->currentText(), QStringLiteral(" 含门票 "));
    QCOMPARE(child<QDateEdit>("dtpStartDate_Date")->date(), QDate(2019, 3, 5));

    // The editor lists it at once; the receipt being written keeps its route and that route's data.
    QCOMPARE(editorRoutes(), QStringList({QStringLiteral("北海二日游"), QStringLiteral("长城一日游")}));
    QCOMPARE(m_main->editor()->findChild<QComboBox *>(QStringLiteral("cbbDestination"))->currentText(),
             QStringLiteral("长城一日游"));
    // edtBus still shows 天安门, the chosen route's bus point, so refreshing the route list did not
    // reload the route data the receipt holds.
    QCOMPARE(m_main->editor()->findChild<QLineEdit *>(QStringLiteral("edtBus"))->text(), QStringLiteral("天安门"));
}

void ToursFrmTest::emptyOrBlankRouteIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << ""
                           << "旅游路线";
    QTest::newRow("blanks, renamed caption") << "    "
                                             << "线路名称";
}

void ToursFrmTest::emptyOrBlankRouteIsRefused()
{
    QFETCH(QString, typed);
    QFETCH(QString, caption);
    // The refusal message takes the destination label's current text, so a renamed label changes
    // the message; the field gets focus back and the grid still has one row.
    child<QLabel>("ItemDestination")->setText(caption); // as the interface texts may rename it
    type("edtDestination", typed);
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 请填写") + caption);
    QTRY_COMPARE(QApplication::focusWidget(), edit("edtDestination"));
    QCOMPARE(column(2).size(), 1);
}

void ToursFrmTest::duplicateRouteIsRefusedOnAddAndOnEdit()
{
    type("edtDestination", QStringLiteral("北海二日游"));
    click("btnAdd");
    // A trailing blank does not make a new name: the name is compared after trimming, and the
    // message shows it trimmed.
    type("edtDestination", QStringLiteral("长城一日游 "));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 已存在 长城一日游"));
    QCOMPARE(column(2).size(), 2);

    // 修改 refuses the other route's name as 增加 does: the editor finds routes by name.
    clickRow(0); // 北海二日游
    type("edtDestination", QStringLiteral("长城一日游"));
    click("btnEdit");
    QCOMPARE(tip(), QStringLiteral("提示: 已存在 长城一日游"));
    QCOMPARE(column(2), QStringList({QStringLiteral("北海二日游"), QStringLiteral("长城一日游")}));
    // After a refused edit the row stays selected, so the edit button stays enabled and a
    // corrected name can be sent; the editor's list is unchanged.
    QVERIFY(child<QPushButton>("btnEdit")->isEnabled());
    QCOMPARE(editorRoutes(), QStringList({QStringLiteral("北海二日游"), QStringLiteral("长城一日游")}));
    // Its own name, unchanged, is no duplicate.
    type("edtDestination", QStringLiteral("北海二日游"));
    type("edtBus", QStringLiteral("西站"));
    click("btnEdit");
    QCOMPARE(tip(), QStringLiteral("提示: 修改成功"));
}

void ToursFrmTest::rowClickFillsFieldsAndPickers()
{
    // Delete stays disabled until a row has been clicked.
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
    clickRow(0);
    QVERIFY(child<QPushButton>("btnDelete")->isEnabled());
    QCOMPARE(edit("edtDestination")->text(), QStringLiteral("长城一日游"));
    QCOMPARE(child<QDateEdit>("dtpStartDate_Date")->date(), QDate(2019, 3, 12));
    QCOMPARE(child<QTimeEdit>("dtpStartDate_Time")->time(), QTime(7, 0));
    QCOMPARE(edit("edtBus")->text(), QStringLiteral("天安门"));
    QCOMPARE(edit("edtAdultPrice")->text(), QStringLiteral("300"));
    QCOMPARE(edit("edtChildPrice")->text(), QStringLiteral("150"));
    QCOMPARE(child<QComboBox>("cbbRemark")->currentText(), QStringLiteral("含午餐"));

    // Another showing reloads and waits for a new click.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
    m_main->findChild<QAction *>(QStringLiteral("mniTours"))->trigger();
    // The same window object comes back, but its selection was cleared on showing, so Delete is
    // disabled again.
    QCOMPARE(m_main->windows().Existing(TfrmMain::ToursWindow), m_window);
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());
}

void ToursFrmTest::priceFieldsTakeDigitsOnly()
{
    // Refused, not altered: the field keeps "12" and a box names the field.
    type("edtAdultPrice", QStringLiteral("12."));
    QCOMPARE(edit("edtAdultPrice")->text(), QStringLiteral("12"));
    QTRY_COMPARE(m_app->prompter.shownTexts(),
                 QStringList(QStringLiteral("成人单价只能填写整数，“12.”不是整数，没有填入")));
    // A price the program showed that is no whole number is refused when the route is saved.
    edit("edtDestination")->setText(QStringLiteral("西湖一日游"));
    edit("edtChildPrice")->setText(QStringLiteral("12.5"));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 儿童单价只能填写整数，“12.5”不是整数，没有填入"));
    QCOMPARE(column(2).size(), 1);
    edit("edtChildPrice")->setText(QStringLiteral("0"));
    QTest::mouseClick(edit("edtChildPrice"), Qt::LeftButton);
    QTRY_COMPARE(edit("edtChildPrice")->selectedText(), QStringLiteral("0")); // a click selects the price
}

void ToursFrmTest::deleteAndDeleteAllAskAndRefreshTheEditor()
{
    clickRow(0);
    // The prompter answers the next question with no, so the route stays and the grid keeps one
    // row.
    m_app->prompter.queueAnswer(false);
    click("btnDelete");
    // The question names the route, and 否 is its default button.
    QCOMPARE(m_app->prompter.shownTexts().last(),
             QStringLiteral("删除路线【长城一日游】？\r\r删除后不能恢复，选【是(Y)】继续删除，选【否(N)】取消操作"));
    QVERIFY(m_app->prompter.shown().last().defaultNo);
    QCOMPARE(column(2).size(), 1);

    // Answering yes deletes the only route, and the editor's route list becomes empty at once.
    m_app->prompter.queueAnswer(true);
    click("btnDelete");
    QCOMPARE(tip(), QStringLiteral("提示: 删除成功"));
    QVERIFY(column(2).isEmpty());
    QVERIFY(editorRoutes().isEmpty());

    // With no rows left, delete-all still asks, and after yes it reports failure because nothing
    // was deleted.
    m_app->prompter.queueAnswer(true);
    click("btnDeleteAll");
    QCOMPARE(m_app->prompter.shownTexts().last(), QStringLiteral("删除后不能恢复，确定全部删除吗？"));
    QVERIFY(m_app->prompter.shown().last().defaultNo);
    QCOMPARE(tip(), QStringLiteral("提示: 全部删除失败"));
}

QTEST_MAIN(ToursFrmTest)
#include "ToursFrmTest.moc"

void ToursFrmTest::enterInTheRemarkAddsAtOnce()
{
    // A first successful add, so the second add below starts from a form that has just been
    // cleared.
    type("edtDestination", QStringLiteral("西湖一日游"));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 增加成功"));
    type("edtDestination", QStringLiteral("黄山二日游"));
    auto *remark = child<QComboBox>("cbbRemark");
    remark->setFocus();
    // The start of a standard remark: the box offers to complete it, and Enter takes it and adds.
    remark->addItem(QStringLiteral("hotel")); // as the remark list would offer it
    remark->lineEdit()->clear();
    QTest::keyClicks(remark->lineEdit(), QStringLiteral("h"));
    QTest::keyClick(remark->lineEdit(), Qt::Key_Return); // the first Enter adds
    QCOMPARE(tip(), QStringLiteral("提示: 增加成功"));
    QVERIFY(column(2).contains(QStringLiteral("黄山二日游")));
    // Column 7 of the new row holds the remark, completed from h to hotel by the box before the
    // add.
    QCOMPARE(column(7).at(column(2).indexOf(QStringLiteral("黄山二日游"))), QStringLiteral("hotel"));
}

void ToursFrmTest::theTipLineClearsOnTheNextChange()
{
    // With an empty destination the refusal names the label text 旅游路线.
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 请填写旅游路线"));
    // Typing into the name: the line no longer contradicts the filled name.
    QTest::keyClicks(edit("edtDestination"), QStringLiteral("a"));
    // One keystroke reduces the tip line to the bare 提示.
    QCOMPARE(tip(), QStringLiteral("提示"));
    // Acting again: the old outcome goes before the new one is written.
    clickRow(0);
    type("edtDestination", QStringLiteral("西湖一日游"));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 增加成功"));
    clickRow(0);
    // Clicking a row counts as a new action, so the success text from the add is cleared.
    QCOMPARE(tip(), QStringLiteral("提示"));
}

void ToursFrmTest::eachPickerIsOneTabStop()
{
    edit("edtDestination")->setFocus();
    QStringList visited;
    // Three Tabs from the destination land on the date picker, the time picker and then the bus
    // point: each picker takes exactly one tab stop.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(visited, (QStringList{QStringLiteral("dtpStartDate_Date"), QStringLiteral("dtpStartDate_Time"),
                                   QStringLiteral("edtBus")}));
}
