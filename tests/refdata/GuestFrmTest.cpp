/*
 * Drives the guest window (TfrmGuest) through a live TfrmMain and checks how it lists, adds,
 * edits, deletes and imports guests. It also checks how a guest is handed to the receipt editor.
 * init() seeds two guests before the main window is built: 张三 with every field filled, and 李四 with
 * only an age group that the combo box does not offer. Most helpers look widgets up in m_window,
 * so each test must set that pointer first, through openFromMenu() or the editor's pick action.
 * Prompts and file dialogs are answered ahead of time through the fixture's prompter. Files for
 * import are written into a temporary directory that lasts as long as the test object.
 */
#include "refdata/GuestFrm.h"
#include "AppFixture.h"
#include "TypeText.h"
#include "app/AppResources.h"
#include "app/MainFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/xls/XlsWriter.h"
#include "receipts/EditFrm.h"
#include "receipts/GuestGrid.h"
#include "refdata/GuestImportFrm.h"

#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

// The guest window, opened from the main menu or the editor's "…" button, and its hand-over to the
// receipt editor.
class GuestFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { LoadAppResources(); }
    void init();
    void cleanup();

    void listShowsGuestsWithFindPanel();
    void emptyOrBlankNameIsRefused_data();
    void emptyOrBlankNameIsRefused();
    void duplicatesAreNameAndIDCardTogether();
    void clickFillsTheFieldsAndCleanKeepsTheAgeGroup();
    void doubleClickHandsTheGuestToTheEditor();
    void ellipsisButtonOfTheLeadGuestOpensTheWindow();
    void editAndDeleteActOnTheClickedGuest();
    void wrongIDCardNumbersAreFlaggedButSaved();
    void layoutMenuSavesTheGuestGridLayout();
    void importFromCsvWithPreview();
    void importMarksIDCardsStoredAsNumbers();
    void badSpreadsheetChangesNothing_data();
    void badSpreadsheetChangesNothing();

private:
    void openFromMenu();
    template <typename T>
    T *child(const char *name)
    {
        T *widget = m_window->findChild<T *>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no child %s", name);
        return widget;
    }
    QLineEdit *edit(const char *name) { return child<QLineEdit>(name); }
    // Looks in the receipt editor instead of the guest window. Unlike child(), it returns null
    // without aborting when no field of that name exists.
    QLineEdit *editorField(const char *name)
    {
        return m_main->editor()->findChild<QLineEdit *>(QString::fromLatin1(name));
    }
    // Replaces the field's content with text. For an empty text, the selected content is erased
    // with Backspace, because typing nothing would leave it in place.
    void type(const char *field, const QString &text);
    void click(const char *button) { QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton); }
    // The data row shown with that name.
    int rowOf(const QString &name);
    // With twice set, a double-click follows the single click on the same point, as a clerk's
    // double-click would.
    void clickGuest(const QString &name, bool twice = false);
    QString tip() { return child<QLabel>("lblMsg")->text(); }
    // Each guest row as one string, with Years, Name, Phone, IDCard and Remark joined by '|', in
    // ID order. Empty fields show as adjacent bars, for example "成人|王五||110101199003074515|".
    QStringList stored();

    AppFixture *m_app = nullptr;
    TfrmMain *m_main = nullptr;
    TfrmGuest *m_window = nullptr;
    QTemporaryDir m_dir;
};

void GuestFrmTest::init()
{
    m_app = new AppFixture;
    m_app->SetCurrentUser(QStringLiteral("超级管理员"), QStringLiteral("超级管理员"));
    // The second guest's age group "大人" is not one of the combo box entries, and its phone and ID
    // card are empty. Later tests rely on both facts.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral(
        "insert into tb_Guest (Years, Name, Phone, IDCard, Remark) values "
        "('成人', '张三', '13800000000', '110101199003074514', '常客');"
        "insert into tb_Guest (Years, Name, Phone, IDCard, Remark) values ('大人', '李四', '', '', '')")));
    m_main = new TfrmMain(m_app->context);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void GuestFrmTest::cleanup()
{
    QVERIFY(!m_app->prompter.unansweredQuestion());
    delete m_main;
    delete m_app;
}

void GuestFrmTest::openFromMenu()
{
    QAction *entry = m_main->findChild<QAction *>(QStringLiteral("mniGuest"));
    QVERIFY(entry->isEnabled());
    entry->trigger();
    m_window = qobject_cast<TfrmGuest *>(m_main->windows().Existing(TfrmMain::GuestWindow));
    QVERIFY(m_window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void GuestFrmTest::type(const char *field, const QString &text)
{
    QLineEdit *line = edit(field);
    line->setFocus();
    line->selectAll();
    if (text.isEmpty())
        QTest::keyClick(line, Qt::Key_Backspace);
    TypeText(line, text);
}

// Scans the source rows, not the filtered ones, and returns the first whose Name matches. When two
// guests share a name, the earlier row wins.
int GuestFrmTest::rowOf(const QString &name)
{
    DataGridView *grid = m_window->grid();
    for (int r = 0; r < grid->model()->sourceRowCount(); ++r) {
        if (grid->value(r, QStringLiteral("Name")).toString() == name)
            return r;
    }
    qFatal("guest not listed");
}

void GuestFrmTest::clickGuest(const QString &name, bool twice)
{
    QAbstractItemView *view = m_window->grid()->view();
    // The data row is mapped to a model index and moved to column 2. The click then lands on a
    // visible cell, because column 0 is hidden.
    const QModelIndex index = m_window->grid()->model()->indexOfDataRow(rowOf(name)).siblingAtColumn(2);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    if (twice)
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

QStringList GuestFrmTest::stored()
{
    return m_app->db.GetFirstColumn(QStringLiteral(
        "select Years || '|' || Name || '|' || Phone || '|' || IDCard || '|' || Remark from tb_Guest order by ID"));
}

void GuestFrmTest::listShowsGuestsWithFindPanel()
{
    openFromMenu();
    QCOMPARE(m_window->windowTitle(), QStringLiteral("游客信息"));
    QCOMPARE(child<QGroupBox>("dxLayoutGroupList")->title(),
             QStringLiteral("温馨提示：【单击】修改信息，【双击】快速填写〖新增单据〗界面的〖游客信息〗"));
    DataGridView *grid = m_window->grid();
    QCOMPARE(grid->objectName(), QStringLiteral("tvGuest"));
    QCOMPARE(grid->model()->sourceRowCount(), 2);
    // Column 0 is hidden and column 4 is headed as the ID card number.
    QVERIFY(grid->isColumnHidden(0));
    QCOMPARE(grid->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("身份证号"));
    QCOMPARE(grid->findChild<QLineEdit *>(QStringLiteral("edtFind"))->placeholderText(),
             QStringLiteral("从上面显示的数据中查找..."));
    QCOMPARE(child<QComboBox>("cbbYears")->currentText(), QStringLiteral("成人"));
    QVERIFY(!child<QPushButton>("btnEdit")->isEnabled());

    // The find text filters the shown rows. "李" leaves only 李四 visible, while the source still has
    // two rows.
    grid->setFindText(QStringLiteral("李"));
    QCOMPARE(grid->model()->visibleDataRows().size(), 1);
}

void GuestFrmTest::emptyOrBlankNameIsRefused_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks only") << "   ";
}

// Only the name is checked. The phone typed alongside is kept, focus returns to the name field,
// and no row is stored.
void GuestFrmTest::emptyOrBlankNameIsRefused()
{
    QFETCH(QString, typed);
    openFromMenu();
    type("edtName", typed);
    type("edtPhone", QStringLiteral("123"));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 请填写游客姓名"));
    QTRY_COMPARE(QApplication::focusWidget(), edit("edtName"));
    QCOMPARE(stored().size(), 2);
    QCOMPARE(edit("edtPhone")->text(), QStringLiteral("123")); // nothing typed is lost
}

void GuestFrmTest::duplicatesAreNameAndIDCardTogether()
{
    openFromMenu();
    // A guest is a duplicate when both the trimmed name and the ID card match a stored guest.
    type("edtName", QStringLiteral(" 张三 "));
    type("edtIDCard", QStringLiteral("110101199003074514"));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 已存在 张三"));

    type("edtName", QStringLiteral("李四"));
    // Clearing the ID card makes 李四 match the seeded 李四, whose ID card is also empty.
    type("edtIDCard", QString());
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 已存在 李四")); // both without a number: the same guest
    QCOMPARE(stored().size(), 2);

    // 张三 with an empty ID card differs from the seeded 张三, so this add succeeds. The phone is
    // stored trimmed as "139", and the remark's quotes are stored as typed.
    type("edtName", QStringLiteral("张三"));
    child<QComboBox>("cbbYears")->setCurrentIndex(1);
    type("edtPhone", QStringLiteral(" 139 "));
    type("edtRemark", QStringLiteral("O'Neil \"靠窗\""));
    click("btnAdd");
    QCOMPARE(tip(), QStringLiteral("提示: 增加成功"));
    QCOMPARE(stored().last(), QStringLiteral("儿童|张三|139||O'Neil \"靠窗\""));
    QCOMPARE(m_window->grid()->model()->sourceRowCount(), 3);
    QVERIFY(edit("edtName")->text().isEmpty());
    // After a successful add the fields are cleared, but the chosen age group is kept for the next
    // guest.
    QCOMPARE(child<QComboBox>("cbbYears")->currentText(), QStringLiteral("儿童")); // kept
}

void GuestFrmTest::clickFillsTheFieldsAndCleanKeepsTheAgeGroup()
{
    openFromMenu();
    child<QComboBox>("cbbYears")->setCurrentIndex(1);
    // The clicked guest's stored age group matches no entry, so the combo box falls back to "成人"
    // instead of keeping "儿童".
    clickGuest(QStringLiteral("李四")); // stored age group "大人" is neither entry
    QCOMPARE(child<QComboBox>("cbbYears")->currentText(), QStringLiteral("成人"));
    QCOMPARE(edit("edtName")->text(), QStringLiteral("李四"));
    QVERIFY(child<QPushButton>("btnEdit")->isEnabled());

    clickGuest(QStringLiteral("张三"));
    QCOMPARE(edit("edtPhone")->text(), QStringLiteral("13800000000"));
    QCOMPARE(edit("edtIDCard")->text(), QStringLiteral("110101199003074514"));
    QCOMPARE(edit("edtRemark")->text(), QStringLiteral("常客"));
    child<QComboBox>("cbbYears")->setCurrentIndex(1);
    // Clean empties the text fields but leaves the age group just chosen.
    click("btnClean");
    QVERIFY(edit("edtName")->text().isEmpty());
    QVERIFY(edit("edtIDCard")->text().isEmpty());
    QCOMPARE(child<QComboBox>("cbbYears")->currentText(), QStringLiteral("儿童"));
}

void GuestFrmTest::doubleClickHandsTheGuestToTheEditor()
{
    // Fields of the receipt in progress are filled first, so the test can show that the hand-over
    // changes only the lead guest's fields.
    editorField("edtBus")->setText(QStringLiteral("市政府东门"));
    editorField("edtAdultCount")->setText(QStringLiteral("3"));
    openFromMenu();
    clickGuest(QStringLiteral("张三"), true);
    QCOMPARE(editorField("edtMainName")->text(), QStringLiteral("张三"));
    QCOMPARE(editorField("edtMainPhone")->text(), QStringLiteral("13800000000"));
    QCOMPARE(editorField("edtMainIDCard")->text(), QStringLiteral("110101199003074514"));
    // The double-click switches the main page control to index 1 and hides the guest window.
    QCOMPARE(m_main->pageControl()->currentIndex(), 1);
    QVERIFY(!m_window->isVisible());
    // Nothing else of the receipt being written changes.
    QCOMPARE(editorField("edtBus")->text(), QStringLiteral("市政府东门"));
    QCOMPARE(editorField("edtAdultCount")->text(), QStringLiteral("3"));
}

void GuestFrmTest::ellipsisButtonOfTheLeadGuestOpensTheWindow()
{
    // No guest window exists before the editor's pick action. The action creates it as a child of
    // the main window, and it lists both seeded guests.
    QVERIFY(m_main->windows().Existing(TfrmMain::GuestWindow) == nullptr);
    m_main->editor()->findChild<QAction *>(QStringLiteral("actPickGuest"))->trigger();
    m_window = qobject_cast<TfrmGuest *>(m_main->windows().Existing(TfrmMain::GuestWindow));
    QVERIFY(m_window != nullptr);
    QVERIFY(m_window->isVisible());
    QCOMPARE(m_window->parentWidget(), m_main);
    QCOMPARE(m_window->grid()->model()->sourceRowCount(), 2);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QVERIFY(!m_window->isVisible());
}

void GuestFrmTest::editAndDeleteActOnTheClickedGuest()
{
    openFromMenu();
    clickGuest(QStringLiteral("李四"));
    // 李四 is renamed to the name and ID card of the existing 张三. Editing succeeds because it skips
    // the duplicate check.
    type("edtName", QStringLiteral("张三"));
    type("edtIDCard", QStringLiteral("110101199003074514"));
    click("btnEdit"); // no duplicate check on edit
    QCOMPARE(tip(), QStringLiteral("提示: 修改成功"));
    QCOMPARE(stored().last(), QStringLiteral("成人|张三||110101199003074514|"));
    // After the edit, Delete is disabled until another guest is clicked.
    QVERIFY(!child<QPushButton>("btnDelete")->isEnabled());

    // Two guests are now named 张三, and rowOf() clicks the first in source order. The No answer
    // keeps both rows, and the Yes answer then leaves one.
    clickGuest(QStringLiteral("张三"));
    m_app->prompter.queueAnswer(false);
    click("btnDelete");
    QCOMPARE(m_app->prompter.shownTexts().last(), QStringLiteral("删除后不能恢复，确定删除吗？"));
    QCOMPARE(stored().size(), 2);
    m_app->prompter.queueAnswer(true);
    click("btnDelete");
    QCOMPARE(tip(), QStringLiteral("提示: 删除成功"));
    QCOMPARE(stored().size(), 1);

    m_app->prompter.queueAnswer(true);
    click("btnDeleteAll");
    QCOMPARE(m_app->prompter.shownTexts().last(), QStringLiteral("删除后不能恢复，确定全部删除吗？"));
    QCOMPARE(tip(), QStringLiteral("提示: 全部删除成功"));
    QCOMPARE(m_window->grid()->model()->sourceRowCount(), 0);
    // Delete All on an already empty table reports failure, even though its prompt is answered
    // Yes.
    m_app->prompter.queueAnswer(true);
    click("btnDeleteAll");
    QCOMPARE(tip(), QStringLiteral("提示: 全部删除失败"));
}

void GuestFrmTest::wrongIDCardNumbersAreFlaggedButSaved()
{
    openFromMenu();
    QLineEdit *idCard = edit("edtIDCard");
    // This ID card differs from the seeded valid one only in its last digit, the check digit. The
    // field gets the check-digit tooltip and red text.
    type("edtIDCard", QStringLiteral("110101199003074515"));
    QCOMPARE(idCard->toolTip(), QStringLiteral("身份证号校验位不正确，请核对"));
    QCOMPARE(idCard->palette().color(QPalette::Text), QColor(Qt::red));
    type("edtName", QStringLiteral("王五"));
    click("btnAdd");
    // The warning never blocks saving: the number is stored as typed.
    QCOMPARE(tip(), QStringLiteral("提示: 增加成功")); // never blocks
    QCOMPARE(stored().last(), QStringLiteral("成人|王五||110101199003074515|"));
    QVERIFY(idCard->toolTip().isEmpty()); // cleared field, no warning

    // A value that is not 18 characters long gets no tooltip, so passport numbers and the like
    // pass without a warning.
    type("edtIDCard", QStringLiteral("E1234567")); // a passport passes silently
    QVERIFY(idCard->toolTip().isEmpty());

    DataGridView *grid = m_window->grid();
    const int idColumn = grid->model()->columnOfField(QStringLiteral("IDCard"));
    // Reads the foreground role of a guest's ID card cell in the list. Only the invalid number
    // gets red, and a valid one has no role value at all.
    auto colour = [&](const QString &name) {
        return grid->model()->indexOfDataRow(rowOf(name)).siblingAtColumn(idColumn).data(Qt::ForegroundRole);
    };
    QCOMPARE(colour(QStringLiteral("王五")).value<QColor>(), QColor(Qt::red));
    QVERIFY(!colour(QStringLiteral("张三")).isValid());

    // The lead guest of the editor and its guest rows warn the same way.
    editorField("edtMainIDCard")->setText(QStringLiteral("110101199002304514"));
    QCOMPARE(editorField("edtMainIDCard")->toolTip(), QStringLiteral("身份证号中的出生日期不正确，请核对"));
    auto *rows = m_main->editor()->findChild<GuestGrid *>();
    rows->setRow(1, {QStringLiteral("成人"), QStringLiteral("王五"), QString(), QStringLiteral("110101199003074515"),
                     QString()});
    // The editor's guest rows give the same check-digit tooltip, and the cell keeps the number as
    // typed.
    QCOMPARE(rows->item(0, 4)->toolTip(), QStringLiteral("身份证号校验位不正确，请核对"));
    QCOMPARE(rows->item(0, 4)->text(), QStringLiteral("110101199003074515"));
}

void GuestFrmTest::layoutMenuSavesTheGuestGridLayout()
{
    openFromMenu();
    auto *menu = m_window->findChild<QMenu *>(QStringLiteral("pmGuest"));
    QVERIFY(menu != nullptr);
    QStringList entries;
    for (QAction *action : menu->actions())
        entries.append(action->text());
    QCOMPARE(entries, QStringList({QStringLiteral("保存显示格式"), QStringLiteral("恢复显示格式"),
                                   QStringLiteral("删除全部格式")}));
    // Saving writes tvGuest.ini into the fixture's grid folder. Restoring after the column was
    // shown again hides column 3 once more, which proves the saved layout is read back.
    m_window->grid()->setColumnHidden(3, true);
    menu->actions().at(0)->trigger();
    QVERIFY(QFile::exists(m_app->folder.paths().gridDir() + QStringLiteral("/tvGuest.ini")));
    m_window->grid()->setColumnHidden(3, false);
    menu->actions().at(1)->trigger();
    QVERIFY(m_window->grid()->isColumnHidden(3));
}

void GuestFrmTest::importFromCsvWithPreview()
{
    openFromMenu();
    const QString path = m_dir.filePath(QStringLiteral("guests.csv"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A header row plus three guests. The quoted "赵六, 小" stays one field despite its comma, and
    // 赵六's empty age group is stored as "成人".
    file.write(QStringLiteral("序号,姓名,手机,身份证号,年龄段\n1,张三,,110101199003074514,成人\n2,王五,139,,儿童\n"
                              "3,\"赵六, 小\",138,,\n")
                   .toUtf8());
    file.close();

    m_app->prompter.queueOpenFileName(path);
    click("btnImport");
    auto *preview = m_window->findChild<TfrmGuestImport *>();
    QVERIFY(preview != nullptr);
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->findChild<QTableWidget *>(QStringLiteral("sgPreview"))->rowCount(), 3);
    // Columns are matched by header text: name is column 1, phone is column 2, and remark, which
    // has no header, maps to -1.
    const GuestImport::Mapping mapping = preview->mapping();
    QCOMPARE(mapping.at(GuestImport::Name), 1);
    QCOMPARE(mapping.at(GuestImport::Phone), 2);
    QCOMPARE(mapping.at(GuestImport::Remark), -1);

    QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    // The imported 张三 has the seeded 张三's ID card, so it is skipped as a duplicate. Two rows are
    // added and one is skipped.
    QCOMPARE(m_app->prompter.shownTexts().last(), QStringLiteral("导入2条，跳过1条重复"));
    // Polls because the preview is only gone from the window's children once its deletion has been
    // processed.
    QTRY_VERIFY(m_window->findChild<TfrmGuestImport *>() == nullptr); // closed and gone
    QCOMPARE(m_window->grid()->model()->sourceRowCount(), 4);
    QCOMPARE(stored().mid(2), QStringList({QStringLiteral("儿童|王五|139||"), QStringLiteral("成人|赵六, 小|138||")}));
}

void GuestFrmTest::importMarksIDCardsStoredAsNumbers()
{
    openFromMenu();
    // The ID card column is written as numbers, the way a spreadsheet stores a number typed
    // without text formatting.
    XlsWriter writer({{QStringLiteral("游客姓名"), 100, XlsColumn::Kind::Text},
                      {QStringLiteral("身份证号"), 160, XlsColumn::Kind::Number},
                      {QStringLiteral("联系电话"), 100, XlsColumn::Kind::Number}});
    // A double cannot hold all 18 digits exactly, so 张三's number arrives altered. 王五's 15-digit
    // number fits exactly, and so does the phone.
    writer.addRow({QStringLiteral("张三"), 110101199003074514.0, 13800000000.0}); // known, its number cut short
    writer.addRow({QStringLiteral("王五"), 110105491231002.0, 13900000000.0});
    const QString path = m_dir.filePath(QStringLiteral("numbers.xls"));
    QString error;
    QVERIFY2(writer.save(path, &error), qPrintable(error));

    m_app->prompter.queueOpenFileName(path);
    click("btnImport");
    auto *preview = m_window->findChild<TfrmGuestImport *>();
    QVERIFY(preview != nullptr);
    auto *grid = preview->findChild<QTableWidget *>(QStringLiteral("sgPreview"));
    auto *warning = preview->findChild<QLabel *>(QStringLiteral("lblIDCardNumbers"));
    const QString why = QStringLiteral("有1行的身份证号存成了数字，末尾几位已丢失（已标红），这些行不导入。\n"
                                       "身份证号有18位，存成数字只能保留15位。请在 Excel 中把【身份证号】一列的单元格"
                                       "格式设为“文本”，重新输入这些身份证号并保存后再导入。");
    const QString rowTip = QStringLiteral("身份证号存成了数字，末尾几位已丢失，此行不导入");
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), why);
    QCOMPARE(grid->item(0, 0)->toolTip(), rowTip);
    // Only the rows whose ID card came in as a number are marked: a tooltip on the row's first
    // cell and red text in the ID card cell. 王五's exact 15-digit number is shown without a mark.
    QCOMPARE(grid->item(0, 1)->foreground().color(), QColor(Qt::red));
    QVERIFY(grid->item(1, 1)->toolTip().isEmpty());
    QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("110105491231002"));
    QCOMPARE(grid->item(1, 2)->text(), QStringLiteral("13900000000"));

    // Another column taken as the ID card number: the mark follows the choice.
    auto *idColumn = preview->findChild<QComboBox *>(QStringLiteral("cbbColumn%1").arg(GuestImport::IDCard));
    // Picking a different entry for the ID card column removes the warning and the marks. Going
    // back to index 2 brings them back, so the marks are worked out again on every change of
    // choice.
    idColumn->setCurrentIndex(0);
    QVERIFY(warning->isHidden());
    QVERIFY(grid->item(0, 0)->toolTip().isEmpty());
    idColumn->setCurrentIndex(2);
    QVERIFY(warning->isVisible());
    QCOMPARE(grid->item(0, 0)->toolTip(), rowTip);

    QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("btnImport")), Qt::LeftButton);
    const QString outcome = m_app->prompter.shownTexts().last();
    QVERIFY2(outcome.startsWith(QStringLiteral("导入1条，跳过0条重复，1行身份证号存成了数字未导入\n")),
             qPrintable(outcome));
    QVERIFY2(outcome.contains(QStringLiteral("格式设为“文本”")), qPrintable(outcome));
    QTRY_VERIFY(m_window->findChild<TfrmGuestImport *>() == nullptr);
    // Only 王五 is stored, with the numbers written as plain digits. 张三 is counted as not imported
    // instead of being skipped as a duplicate.
    QCOMPARE(stored().mid(2), QStringList(QStringLiteral("成人|王五|13900000000|110105491231002|")));
}

void GuestFrmTest::badSpreadsheetChangesNothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    // A short file with a spreadsheet-like start and broken content, and an empty CSV. Both must
    // fail to read.
    QTest::newRow("broken xls") << "guests.xls" << QByteArray("\xD0\xCF\x11\xE0 broken");
    QTest::newRow("empty csv") << "guests.csv" << QByteArray();
}

void GuestFrmTest::badSpreadsheetChangesNothing()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    openFromMenu();
    const QString path = m_dir.filePath(name);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    m_app->prompter.queueOpenFileName(path);
    click("btnImport");
    // One error prompt is shown, no preview is created, and the two seeded guests are untouched.
    QCOMPARE(m_app->prompter.count(QStringLiteral("错误")), 1);
    QVERIFY(m_window->findChild<TfrmGuestImport *>() == nullptr);
    QCOMPARE(stored().size(), 2);

    // An empty file name stands for a cancelled dialog. The import then shows nothing, so the
    // prompter still holds only the one error.
    m_app->prompter.queueOpenFileName(QString()); // the clerk cancels the file dialog
    click("btnImport");
    QCOMPARE(m_app->prompter.shown().size(), 1);
}

QTEST_MAIN(GuestFrmTest)
#include "GuestFrmTest.moc"
