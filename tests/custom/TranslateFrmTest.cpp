/*
 * Tests how interface texts are renamed and edited. InterfaceTexts::Translate and
 * ApplyInterfaceTexts apply old-to-new pairs in order, to a caption or to a whole widget tree.
 * TranslateForm builds those pairs from tb_Translate, where row Id 1 holds the old texts and row
 * Id 2 the new ones, one column per text. The TfrmTranslate editor lists the columns in its sg
 * grid, marks changed rows and saves; double-clicks on labels reach its hidden old-text mode and
 * its developer console, which is guarded by a code checked against m_now and a lockout. init
 * gives each test a fresh AppFixture and resets m_now, openEditor builds the editor lazily, and
 * cleanup deletes the editor before the fixture.
 */
#include "custom/TranslateFrm.h"
#include "AppFixture.h"
#include "app/DeveloperFrm.h"
#include "platform/grid/DataGridView.h"
#include "storage/Schema.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

using Pairs = QList<InterfaceTexts::Pair>;
// Registers Pairs with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Pairs)

class TranslateFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void pairsChainInColumnOrder_data();
    void pairsChainInColumnOrder();
    void everyHandledKindIsRenamedAndNothingElse();
    void layoutGroupsAndTheirActionButtonsKeepTheirDesignedText();
    void textsComeFromTheTable_data();
    void textsComeFromTheTable();

    void editorListsEveryTextAndMarksChangedRows();
    void doubleClicksCopyTheSnippetOrRestoreTheOldText();
    void saveWritesNewTextsOnlyUnlessOldTextsAreUnlocked();
    void saveWithoutASecondRowKeepsTheTexts();
    void saveOfAnEmptyTableFails();
    void developerConsoleNeedsTodaysCode();
    void developerConsoleStopsAfterFiveWrongCodes();

private:
    TfrmTranslate *openEditor();
    // The editor's sg table, whose visible columns are row number, column name, snippet, old text
    // and new text.
    QTableWidget *grid() { return m_editor->findChild<QTableWidget *>(QStringLiteral("sg")); }
    QString stored(int id, const QString &column);
    void doubleClick(int row, int column);

    // Created in init and deleted in cleanup after the editor.
    AppFixture *m_app = nullptr;
    TfrmTranslate *m_editor = nullptr;
    // The clock handed to the editor's MaintenanceCode; the lockout test moves it forward.
    QDateTime m_now;
};

namespace {
// The starting time for m_now in every test.
const QDateTime kToday(QDate(2019, 3, 11), QTime(9, 30));
// Prefix pairs passed with the clock to MaintenanceCode, which decides from them which codes it
// accepts.
const std::array<MaintenanceCode::PrefixPair, 3> kPrefixes = {{
    {QStringLiteral("11"), QStringLiteral("22")},
    {QStringLiteral("33"), QStringLiteral("44")},
    {QStringLiteral("55"), QStringLiteral("66")},
}};

// Builds Pairs from UTF-8 literal pairs, keeping their order, which decides how they chain.
Pairs Make(std::initializer_list<std::pair<const char *, const char *>> list)
{
    Pairs pairs;
    for (const auto &[from, to] : list)
        pairs.append({QString::fromUtf8(from), QString::fromUtf8(to)});
    return pairs;
}
} // namespace

void TranslateFrmTest::init()
{
    // A fresh fixture per test, so edits to tb_Translate and lockouts do not carry over.
    m_app = new AppFixture;
    m_now = kToday;
}

void TranslateFrmTest::cleanup()
{
    // The editor was built from the fixture's context, so it goes first.
    delete m_editor;
    m_editor = nullptr;
    delete m_app;
}

QString TranslateFrmTest::stored(int id, const QString &column)
{
    // The column name is quoted into the SQL text while the id is bound; an absent row gives an
    // empty string through value(0).
    return m_app->db
        .GetFirstColumn(QStringLiteral("select \"%1\" from tb_Translate where Id = ?").arg(column), {{id}, {}})
        .value(0);
}

void TranslateFrmTest::pairsChainInColumnOrder_data()
{
    // Each row gives the pairs in order, the starting caption, and the text expected after
    // applying them.
    QTest::addColumn<Pairs>("pairs");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("expected");
    // Under the first pair 甲 becomes 乙, and the second pair then sees 乙 and makes it 丙.
    QTest::newRow("A to B to C") << Make({{"甲", "乙"}, {"乙", "丙"}}) << "甲"
                                 << "丙";
    // Reversed, 乙 to 丙 is tried while the caption is still 甲, so only 甲 to 乙 applies and the
    // result is 乙.
    QTest::newRow("B to C comes first") << Make({{"乙", "丙"}, {"甲", "乙"}}) << "甲"
                                        << "乙";
    QTest::newRow("no match") << Make({{"甲", "乙"}}) << "丁"
                              << "丁";
    // Matching is exact: a different letter case or a trailing blank leaves the caption alone.
    QTest::newRow("exact: case") << Make({{"Logo", "图标"}}) << "logo"
                                 << "logo";
    QTest::newRow("exact: blanks") << Make({{"甲", "乙"}}) << "甲 "
                                   << "甲 ";
    // An empty new text blanks the caption, while an empty old text matches only an empty caption.
    QTest::newRow("empty new text") << Make({{"甲", ""}}) << "甲"
                                    << "";
    QTest::newRow("empty old text") << Make({{"", "空"}}) << ""
                                    << "空";
    QTest::newRow("empty old text, caption set") << Make({{"", "空"}}) << "甲"
                                                 << "甲";
    QTest::newRow("same text") << Make({{"甲", "甲"}}) << "甲"
                               << "甲";
}

void TranslateFrmTest::pairsChainInColumnOrder()
{
    QFETCH(Pairs, pairs);
    QFETCH(QString, caption);
    QFETCH(QString, expected);
    // The same pairs must give the same result both as a plain translation and when applied to a
    // label in a window.
    QCOMPARE(InterfaceTexts::Translate(pairs, caption), expected);

    QWidget window;
    auto *label = new QLabel(caption, &window);
    ApplyInterfaceTexts(pairs, &window);
    QCOMPARE(label->text(), expected);
}

void TranslateFrmTest::everyHandledKindIsRenamedAndNothingElse()
{
    // One widget of each kind carries the same caption, so the checks below show which kinds the
    // rename reaches.
    const QString name = QStringLiteral("游客姓名");
    QMainWindow window;
    window.setWindowTitle(name);
    auto *central = new QWidget(&window);
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(name, central);
    auto *check = new QCheckBox(name, central);
    auto *radio = new QRadioButton(name, central);
    auto *button = new QPushButton(name, central);
    auto *group = new QGroupBox(name, central);
    auto *kept = new QPushButton(name, central);
    // Marks this button so its designed text survives, although the unmarked button beside it is
    // renamed.
    KeepDesignedText(kept);
    auto *edit = new QLineEdit(name, central);
    auto *combo = new QComboBox(central);
    combo->addItem(name);
    auto *tabs = new QTabWidget(central);
    tabs->addTab(new QWidget(tabs), name);
    auto *strings = new QTableWidget(1, 2, central);
    strings->setHorizontalHeaderLabels({name, QStringLiteral("其他")});
    // Of the two DataGridViews, only passed is handed to ApplyInterfaceTexts, so only its header
    // changes.
    auto *passed = new DataGridView(central);
    passed->setColumns({{QStringLiteral("MainName"), name}});
    auto *notPassed = new DataGridView(central);
    notPassed->setColumns({{QStringLiteral("MainName"), name}});
    auto *embedded = new QWidget(central); // another window's contents, embedded
    embedded->setObjectName(QStringLiteral("frmEmbedded"));
    auto *embeddedLabel = new QLabel(name, embedded);
    for (QWidget *w : std::initializer_list<QWidget *>{label, check, radio, button, group, kept, edit, combo, tabs,
                                                       strings, passed, notPassed, embedded})
        layout->addWidget(w);
    window.setCentralWidget(central);
    QMenu *menu = window.menuBar()->addMenu(name);
    QAction *entry = menu->addAction(name);
    QAction *barEntry = window.menuBar()->addAction(name);
    // A popup menu owned by the window, not shown, whose action is still renamed.
    auto *popup = new QMenu(&window);
    QAction *popupEntry = popup->addAction(name);
    // The status bar label and the label on the Qt::Dialog child both keep their text below.
    auto *status = new QLabel(name, window.statusBar());
    window.statusBar()->addWidget(status);
    auto *dialog = new QWidget(&window, Qt::Dialog);
    auto *dialogLabel = new QLabel(name, dialog);

    // The third argument lists the grids whose column headers are renamed.
    ApplyInterfaceTexts(Make({{"游客姓名", "客人"}}), &window, {passed});

    const QString renamed = QStringLiteral("客人");
    QCOMPARE(window.windowTitle(), renamed);
    QCOMPARE(label->text(), renamed);
    QCOMPARE(check->text(), renamed);
    QCOMPARE(radio->text(), renamed);
    QCOMPARE(button->text(), renamed);
    QCOMPARE(group->title(), renamed);
    QCOMPARE(menu->title(), renamed);
    QCOMPARE(entry->text(), renamed);
    QCOMPARE(barEntry->text(), renamed);
    QCOMPARE(popupEntry->text(), renamed);
    QCOMPARE(strings->horizontalHeaderItem(0)->text(), renamed);
    // A header not named in the pairs keeps its text.
    QCOMPARE(strings->horizontalHeaderItem(1)->text(), QStringLiteral("其他"));
    QCOMPARE(passed->model()->headerData(0, Qt::Horizontal).toString(), renamed);

    // Line edit contents, combo items and tab texts keep the old text, as do the status bar label,
    // the label inside frmEmbedded and the dialog's label.
    QCOMPARE(kept->text(), name);
    QCOMPARE(edit->text(), name);
    QCOMPARE(combo->itemText(0), name);
    QCOMPARE(tabs->tabText(0), name);
    QCOMPARE(notPassed->model()->headerData(0, Qt::Horizontal).toString(), name);
    QCOMPARE(status->text(), name);
    QCOMPARE(embeddedLabel->text(), name);
    QCOMPARE(dialogLabel->text(), name);
}

void TranslateFrmTest::layoutGroupsAndTheirActionButtonsKeepTheirDesignedText()
{
    // Built as the maintenance windows are: an edit group with a field's label and an action row,
    // and a list group whose caption is a hint.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The same texts appear inside the object-named groups and on plain widgets, so the checks
    // separate what placement protects from what the text alone would rename.
    auto *edit = new QGroupBox(QStringLiteral("编辑"), &window);
    edit->setObjectName(QStringLiteral("grpEdit"));
    auto *fieldLabel = new QLabel(QStringLiteral("游客姓名"), edit);
    auto *row = new QWidget(edit);
    auto *add = new QPushButton(QStringLiteral("增加"), row);
    auto *list = new QGroupBox(QStringLiteral("游客姓名"), &window);
    list->setObjectName(QStringLiteral("dxLayoutGroupList"));
    auto *plainGroup = new QGroupBox(QStringLiteral("编辑"), &window);
    auto *plainButton = new QPushButton(QStringLiteral("增加"), &window);
    for (QWidget *w : std::initializer_list<QWidget *>{edit, list, plainGroup, plainButton})
        layout->addWidget(w);

    ApplyInterfaceTexts(Make({{"编辑", "修改区"}, {"增加", "添加"}, {"游客姓名", "客人"}}), &window);

    // grpEdit and dxLayoutGroupList keep their titles and the button in grpEdit's action row keeps
    // its text, while the plain group and button with identical texts are renamed.
    QCOMPARE(edit->title(), QStringLiteral("编辑"));
    QCOMPARE(list->title(), QStringLiteral("游客姓名"));
    QCOMPARE(add->text(), QStringLiteral("增加"));
    QCOMPARE(fieldLabel->text(), QStringLiteral("客人")); // what a layout group holds is still renamed
    QCOMPARE(plainGroup->title(), QStringLiteral("修改区"));
    QCOMPARE(plainButton->text(), QStringLiteral("添加"));
}

void TranslateFrmTest::textsComeFromTheTable_data()
{
    // Each row's SQL runs against tb_Translate before TranslateForm reads it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expectedName"); // the label "游客姓名"
    QTest::addColumn<QString>("expectedLogo"); // a label captioned as the LOGO column's old text
    // Setting row Id 2's MainName gives the MainName pair a new text, so the label 游客姓名 becomes
    // 客人.
    QTest::newRow("renamed") << "update tb_Translate set MainName = '客人' where Id = 2"
                             << "客人"
                             << "图标";
    // MainName now leads to 联系电话, and the MainPhone pair, applied after it, carries that on to 手机.
    QTest::newRow("chained through later columns") << "update tb_Translate set MainName = '联系电话' where Id = 2;"
                                                      "update tb_Translate set MainPhone = '手机' where Id = 2"
                                                   << "手机"
                                                   << "图标";
    // With no Id 2 row there is nothing to rename to, so the label keeps its text.
    QTest::newRow("one row only") << "update tb_Translate set MainName = '客人' where Id = 2;"
                                     "delete from tb_Translate where Id = 2"
                                  << "游客姓名"
                                  << "图标";
    QTest::newRow("no rows") << "delete from tb_Translate"
                             << "游客姓名"
                             << "图标";
}

void TranslateFrmTest::textsComeFromTheTable()
{
    QFETCH(QString, change);
    QFETCH(QString, expectedName);
    QFETCH(QString, expectedLogo);
    // Picture columns in any letter case are not texts, even when they hold text.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("alter table tb_Translate add column Logo TEXT;"
                                             "alter table tb_Translate add column qrCode TEXT;"
                                             "update tb_Translate set Logo = '图标', qrCode = '图标';"
                                             "update tb_Translate set Logo = '标志', qrCode = '标志' where Id = 2")));
    // Logo and qrCode go from 图标 in row 1 to 标志 in row 2, which would rename the logo label if
    // they counted as texts; in every data row it stays 图标.
    QVERIFY(m_app->db.ExecSQL(change));
    QWidget window;
    auto *name = new QLabel(QStringLiteral("游客姓名"), &window);
    auto *logo = new QLabel(QStringLiteral("图标"), &window);
    TranslateForm(m_app->db, &window);
    QCOMPARE(name->text(), expectedName);
    QCOMPARE(logo->text(), expectedLogo);
    // No message box is shown for any of these tables, the emptied one included.
    QVERIFY(m_app->prompter.shown().isEmpty());
}

TfrmTranslate *TranslateFrmTest::openEditor()
{
    if (m_editor == nullptr) {
        // Built once per test and only shown again on later calls; the MaintenanceCode clock reads
        // m_now through this, so moving m_now after construction changes what the code check sees.
        m_editor = new TfrmTranslate(m_app->context, nullptr, MaintenanceCode([this] { return m_now; }, kPrefixes));
        m_editor->resize(1060, 640);
    }
    m_editor->show();
    // A window that is not exposed only warns here, leaving any failure to the checks that follow.
    if (!QTest::qWaitForWindowExposed(m_editor))
        qWarning("editor not exposed");
    return m_editor;
}

void TranslateFrmTest::doubleClick(int row, int column)
{
    QTableWidget *sg = grid();
    // Scrolling first keeps the cell inside the viewport, so visualItemRect gives a point that can
    // be clicked.
    sg->scrollToItem(sg->item(row, column));
    const QPoint at = sg->visualItemRect(sg->item(row, column)).center();
    // A single click at the cell's centre comes before the double-click at the same point.
    QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(sg->viewport(), Qt::LeftButton, {}, at);
}

void TranslateFrmTest::editorListsEveryTextAndMarksChangedRows()
{
    // A column of bytes (the server's name for the type is its own) is no interface text.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("alter table tb_Translate add column LOGO %1;"
                                             "update tb_Translate set MainName = '客人' where Id = 2")
                                  .arg(AppFixture::OnServer() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB"))));
    // MainName's new text now differs from its old one, which the red marking below must show.
    openEditor();
    QTableWidget *sg = grid();
    const QList<InterfaceText> &delivered = Schema::DeliveredInterfaceTexts();
    // One grid row per delivered interface text: the added LOGO column gets no row.
    QCOMPARE(sg->rowCount(), delivered.size());
    QVERIFY(sg->isColumnHidden(TfrmTranslate::ColField));
    // Row 0 is numbered 1, and its snippet pairs the t. and d. references to the column name.
    QCOMPARE(sg->item(0, 0)->text(), QStringLiteral("1"));
    QCOMPARE(sg->item(0, 1)->text(), delivered.constFirst().column);
    QCOMPARE(sg->item(0, 2)->text(), QStringLiteral("[t.\"ReceiptNO\"]：[d.\"ReceiptNO\"]"));
    QCOMPARE(sg->item(0, 3)->text(), delivered.constFirst().text);
    QVERIFY(!m_editor->findChild<QCheckBox *>(QStringLiteral("chkModifyOldText"))->isVisible());

    int nameRow = -1;
    for (int r = 0; r < sg->rowCount(); ++r) {
        if (sg->item(r, 1)->text() == QStringLiteral("MainName"))
            nameRow = r;
    }
    QVERIFY(nameRow >= 0);
    auto red = [sg](int row, int column) { return sg->item(row, column)->foreground().color() == QColor(Qt::red); };
    // A changed row is red in the snippet, old text and new text columns, but not in the row
    // number.
    QVERIFY(red(nameRow, 4) && red(nameRow, 3) && red(nameRow, 2));
    QVERIFY(!red(nameRow, 0));
    QVERIFY(!red(0, 4));
    // The colour follows edits at once.
    sg->item(0, 4)->setText(QStringLiteral("号码"));
    QVERIFY(red(0, 3));
    // Setting the new text back to the old one clears the red.
    sg->item(0, 4)->setText(sg->item(0, 3)->text());
    QVERIFY(!red(0, 3));
    // Only the new texts can be edited.
    QVERIFY(sg->item(0, 4)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(sg->item(0, 3)->flags() & Qt::ItemIsEditable));
}

void TranslateFrmTest::doubleClicksCopyTheSnippetOrRestoreTheOldText()
{
    openEditor();
    QTableWidget *sg = grid();
    // Double-clicking the snippet in column 2 copies it to the clipboard and reports it in lblMsg.
    doubleClick(1, 2);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("[t.\"ReceiptDate\"]：[d.\"ReceiptDate\"]"));
    QCOMPARE(m_editor->findChild<QLabel *>(QStringLiteral("lblMsg"))->text(),
             QStringLiteral("已复制 [t.\"ReceiptDate\"]：[d.\"ReceiptDate\"]"));

    sg->item(1, 4)->setText(QStringLiteral("日期"));
    // Double-clicking the old text, or below the row number, copies the old text 开单日期 back into
    // column 4, which clears the red.
    doubleClick(1, 3);
    QCOMPARE(sg->item(1, 4)->text(), QStringLiteral("开单日期"));
    QVERIFY(sg->item(1, 4)->foreground().color() != QColor(Qt::red));
    sg->item(1, 4)->setText(QStringLiteral("日期"));
    doubleClick(1, 0);
    QCOMPARE(sg->item(1, 4)->text(), QStringLiteral("开单日期"));
}

void TranslateFrmTest::saveWritesNewTextsOnlyUnlessOldTextsAreUnlocked()
{
    openEditor();
    QTableWidget *sg = grid();
    sg->item(0, 3)->setText(QStringLiteral("  编号  ")); // not saved while the old texts are locked
    sg->item(0, 4)->setText(QStringLiteral(" 收据号 "));
    QTest::mouseClick(m_editor->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("保存成功，重新打开软件才能看到变化！")));
    QCOMPARE(stored(2, QStringLiteral("ReceiptNO")), QStringLiteral(" 收据号 ")); // new texts keep their blanks
    // Row 1 keeps its stored old texts, and row 2's untouched texts are written back unchanged.
    QCOMPARE(stored(1, QStringLiteral("ReceiptNO")), QStringLiteral("单据编号"));
    QCOMPARE(stored(2, QStringLiteral("ReceiptDate")), QStringLiteral("开单日期"));

    // The hidden mode: the first "." label shows the check box, a second double-click hides it again
    // but leaves it checked.
    QLabel *dot = m_editor->findChild<QLabel *>(QStringLiteral("lblEditOldText"));
    auto *mode = m_editor->findChild<QCheckBox *>(QStringLiteral("chkModifyOldText"));
    QTest::mouseDClick(dot, Qt::LeftButton);
    QVERIFY(mode->isVisible());
    mode->setChecked(true);
    // With the mode checked, column 3 becomes editable while the column name in column 1 stays
    // fixed.
    QVERIFY(sg->item(0, 3)->flags() & Qt::ItemIsEditable);
    QVERIFY(!(sg->item(0, 1)->flags() & Qt::ItemIsEditable));
    QTest::mouseDClick(dot, Qt::LeftButton);
    QVERIFY(!mode->isVisible());
    QVERIFY(mode->isChecked());
    // The mode stays in force while hidden, so this save writes row 1 too, trimming the earlier "
    // 编号  " to 编号 while the new text keeps its blanks.
    QTest::mouseClick(m_editor->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(stored(1, QStringLiteral("ReceiptNO")), QStringLiteral("编号")); // old texts trimmed
    QCOMPARE(stored(2, QStringLiteral("ReceiptNO")), QStringLiteral(" 收据号 "));
    QCOMPARE(stored(1, QStringLiteral("ReceiptDate")), QStringLiteral("开单日期"));
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("保存成功，重新打开软件才能看到变化！"));

    // A text with an apostrophe is stored as typed.
    sg->item(1, 4)->setText(QStringLiteral("O'Brien's 日期"));
    QTest::mouseClick(m_editor->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(stored(2, QStringLiteral("ReceiptDate")), QStringLiteral("O'Brien's 日期"));
}

void TranslateFrmTest::saveWithoutASecondRowKeepsTheTexts()
{
    // With no Id 2 row the editor shows each old text as its new text, and save writes a row 2
    // holding the edited ReceiptNO and the old ReceiptDate.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_Translate where Id = 2")));
    openEditor();
    QTableWidget *sg = grid();
    QCOMPARE(sg->item(0, 4)->text(), sg->item(0, 3)->text()); // as the windows show them
    sg->item(0, 4)->setText(QStringLiteral("收据号"));
    QTest::mouseClick(m_editor->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("保存成功，重新打开软件才能看到变化！")));
    QCOMPARE(stored(2, QStringLiteral("ReceiptNO")), QStringLiteral("收据号"));
    QCOMPARE(stored(2, QStringLiteral("ReceiptDate")), QStringLiteral("开单日期"));
}

void TranslateFrmTest::saveOfAnEmptyTableFails()
{
    // With no rows the grid is empty and save reports 保存失败.
    QVERIFY(m_app->db.ExecSQL(QStringLiteral("delete from tb_Translate")));
    openEditor();
    QCOMPARE(grid()->rowCount(), 0);
    QTest::mouseClick(m_editor->findChild<QPushButton *>(QStringLiteral("btnSave")), Qt::LeftButton);
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("保存失败")));
}

void TranslateFrmTest::developerConsoleNeedsTodaysCode()
{
    openEditor();
    QLabel *dot = m_editor->findChild<QLabel *>(QStringLiteral("lblDeveloper"));
    // A null password is a cancelled prompt: only the prompt itself is recorded, with no error
    // box.
    m_app->prompter.queuePassword(QString()); // cancelled
    QTest::mouseDClick(dot, Qt::LeftButton);
    QCOMPARE(m_app->prompter.shown().size(), 1);
    QCOMPARE(m_app->prompter.shown().constFirst().title, QStringLiteral("请输入"));
    QCOMPARE(m_app->prompter.shown().constFirst().text, QStringLiteral("密码"));
    QVERIFY(m_editor->developer() == nullptr);

    // Each wrong code, the empty string included, gives 密码错误 under the error title; the code with
    // a leading blank is rejected although its trimmed form is accepted below, so blanks are not
    // stripped.
    for (const QString &wrong : {QStringLiteral("55013091"), QStringLiteral(" 22113091"), QStringLiteral("")}) {
        m_app->prompter.clear();
        m_app->prompter.queuePassword(wrong);
        QTest::mouseDClick(dot, Qt::LeftButton);
        QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("密码错误"));
        QCOMPARE(m_app->prompter.shown().constLast().title, kErrorTitle);
        QVERIFY(m_editor->developer() == nullptr);
    }

    // This code is accepted at the unchanged m_now, so the console opens as a child of the editor.
    m_app->prompter.queuePassword(QStringLiteral("22113091"));
    QTest::mouseDClick(dot, Qt::LeftButton);
    TfrmDeveloper *console = m_editor->developer();
    QVERIFY(console != nullptr);
    QVERIFY(console->isVisible());
    QCOMPARE(console->parentWidget(), m_editor);
    QCOMPARE(console->windowTitle(), QStringLiteral("开发者维护"));
    console->close();
    // After closing, a second accepted code brings back the same console object rather than a new
    // one.
    m_app->prompter.queuePassword(QStringLiteral("11113091")); // asked again; the same window returns
    QTest::mouseDClick(dot, Qt::LeftButton);
    QCOMPARE(m_editor->developer(), console);
    QVERIFY(console->isVisible());
}

void TranslateFrmTest::developerConsoleStopsAfterFiveWrongCodes()
{
    openEditor();
    auto doubleClickDot = [this] {
        QTest::mouseDClick(m_editor->findChild<QLabel *>(QStringLiteral("lblDeveloper")), Qt::LeftButton);
    };
    // Four wrong codes each give 密码错误; the fifth, below, starts the lockout instead.
    for (const QString &wrong : {QStringLiteral("37113091"), QStringLiteral("52113091"), QStringLiteral("16113091"),
                                 QStringLiteral("84113091")}) {
        m_app->prompter.queuePassword(wrong);
        doubleClickDot();
        QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("密码错误"));
    }
    m_app->prompter.queuePassword(QStringLiteral("90113091"));
    doubleClickDot();
    // The lockout starts at m_now, still kToday at 09:30, and lasts 10 minutes.
    QCOMPARE(m_app->prompter.shownTexts().constLast(), QStringLiteral("密码错误次数过多，请10分钟后再试"));
    QCOMPARE(m_app->prompter.shown().constLast().title, kErrorTitle);

    // Locked out: the code is not even asked for (an unexpected password box fails the test), also
    // by a window made afresh, as after a restart.
    delete m_editor;
    m_editor = nullptr;
    openEditor();
    // At 9 minutes 1 second later, 59 seconds remain, which the message rounds up to 1 minute.
    m_now = m_now.addSecs(9 * 60 + 1);
    m_app->prompter.clear();
    doubleClickDot();
    // Only the lockout message is recorded, so no password prompt was shown.
    QCOMPARE(m_app->prompter.shownTexts(), QStringList(QStringLiteral("密码错误次数过多，请1分钟后再试")));
    QVERIFY(m_editor->developer() == nullptr);

    // Exactly 10 minutes after the fifth wrong code the lockout is over, and an accepted code
    // opens the console.
    m_now = kToday.addSecs(10 * 60);
    m_app->prompter.queuePassword(QStringLiteral("22113091"));
    doubleClickDot();
    QVERIFY(m_editor->developer() != nullptr);
    QVERIFY(m_editor->developer()->isVisible());
}

QTEST_MAIN(TranslateFrmTest)
#include "TranslateFrmTest.moc"
