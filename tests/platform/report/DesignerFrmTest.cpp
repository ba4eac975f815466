/*
 * Drives the report designer window with real mouse, keyboard and drag-and-drop events, then
 * checks the document model, the undo stack, the widgets and the saved file. Before each test,
 * init gives it a fresh temporary directory and an empty scripted prompter. The test writes the
 * receipt template there, builds a TfrmDesigner over it with the shared sample data and the
 * printer stub, and shows it. Scene units are the template's millimetres, as the band and drag
 * assertions show. The helpers turn scene points into viewport pixels before sending events. The
 * prompter records every box the designer shows and answers questions from queued choices.
 */
#include "platform/report/DesignerFrm.h"
#include "ScriptedPrompter.h"
#include "TypeText.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/PreviewFrm.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportData.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

using namespace Report;

namespace {

// No printer in CI; the designer's tests never print.
class NoPrinter : public PrintService
{
public:
    // Returns a default-constructed outcome and ignores both the prepared report and the parent
    // widget.
    PrintOutcome Print(const PreparedReport &, QWidget *) override { return {}; }
};

// A receipt with content this version does not know, which saving must keep.
const QByteArray kReceipt = R"(<?xml version="1.0" encoding="UTF-8"?>
<receiptReport formatVersion="1" name="Receipt" vendorNote="keep me">
  <page width="210" height="99" continuous="0" trayHint="2"/>
  <band kind="reportTitle" height="12">
    <text name="Title" x="60" y="1" w="90" h="8" size="14" bold="1" align="hcenter vcenter" futureStyle="shadow">[s."Title"]</text>
  </band>
  <band kind="masterData" dataset="d" height="8">
    <text name="Name" x="10" y="1" w="40" h="6">[d."MainName"]</text>
    <line x1="0" y1="8" x2="190" y2="8" width="0.2"/>
  </band>
  <futureBlock a="1"><inner/></futureBlock>
</receiptReport>
)";

} // namespace

// Qt Test runs each private slot as a test and calls init before every one of them; the private
// helpers below are not slots, so they are never run as tests.
class DesignerFrmTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void insertEditNudgeUndoAndSaveKeepsUnknownContent();
    void mouseMovesResizesAndSetsBandHeight();
    void fieldDoubleClickInsertsReference();
    void syntaxErrorsAndUnknownFieldsAreShown();
    void copyPasteDeleteAndUndo();
    void bandsPageAndDroppedFields();
    void newerVersionIsReadOnly();
    void closingWithChangesAsks();
    void missingFileStartsAReceipt();
    void previewShowsTheTemplate();

private:
    QString writeTemplate(const QByteArray &xml, const QString &name = QStringLiteral("receipt.xml"));
    static ReportData Data();
    static void Show(TfrmDesigner &designer);
    static void ClickAction(TfrmDesigner &designer, const char *name);
    static QPoint ViewPoint(TfrmDesigner &designer, const QPointF &scenePos);
    static void Click(TfrmDesigner &designer, const QPointF &scenePos);
    static void Drag(TfrmDesigner &designer, const QPointF &from, const QPointF &to);
    static int MasterBand(TfrmDesigner &designer);
    static int ItemId(TfrmDesigner &designer, const QString &name);
    static const Item &ItemOf(TfrmDesigner &designer, int id);
    static QPointF Centre(TfrmDesigner &designer, int id);

    // Replaced in init before every test, so each test writes into its own empty directory;
    // reassigning destroys the previous QTemporaryDir, which removes its files by default.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Also replaced per test, so counts of shown boxes and queued answers start from zero in every
    // test.
    std::unique_ptr<ScriptedPrompter> m_prompts;
    NoPrinter m_printer;
    // Built once with the test object and handed to every designer. It holds dataset s with a
    // Title column and dataset d with MainName and Price, the names the receipt's references and
    // the field tree use.
    ReportData m_data = Data();
};

void DesignerFrmTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // A failure in init makes Qt Test skip the test that follows.
    QVERIFY(m_dir->isValid());
    m_prompts = std::make_unique<ScriptedPrompter>();
}

QString DesignerFrmTest::writeTemplate(const QByteArray &xml, const QString &name)
{
    const QString path = m_dir->filePath(name);
    QFile file(path);
    // A short write counts as a failure too. qFatal stops the whole run because QVERIFY only works
    // in functions returning void.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size())
        qFatal("cannot write the test template");
    return path;
}

ReportData DesignerFrmTest::Data()
{
    // Columns are declared by open before any row is appended, and each row's values line up with
    // them by position.
    ReportData data;
    QueryResult s;
    s.open({QStringLiteral("Title")});
    s.appendRow({QStringLiteral("旅游团费收款收据")});
    data.add(QStringLiteral("s"), std::move(s));
    QueryResult d;
    d.open({QStringLiteral("MainName"), QStringLiteral("Price")});
    d.appendRow({QStringLiteral("张三"), 750.0});
    data.add(QStringLiteral("d"), std::move(d));
    return data;
}

void DesignerFrmTest::Show(TfrmDesigner &designer)
{
    designer.show();
    // Later focus checks and key clicks need the window to be active. A QVERIFY failure here is
    // recorded but only returns from Show, so the calling test carries on.
    QVERIFY(QTest::qWaitForWindowActive(&designer));
}

void DesignerFrmTest::ClickAction(TfrmDesigner &designer, const char *name)
{
    // Clicks the button the toolbar made for the action rather than triggering the action, so the
    // action must sit on the toolbar named toolBar, as a user would find it.
    auto *toolBar = designer.findChild<QToolBar *>(QStringLiteral("toolBar"));
    auto *action = designer.findChild<QAction *>(QString::fromLatin1(name));
    QVERIFY(toolBar != nullptr && action != nullptr);
    QWidget *button = toolBar->widgetForAction(action);
    QVERIFY(button != nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

QPoint DesignerFrmTest::ViewPoint(TfrmDesigner &designer, const QPointF &scenePos)
{
    // The point is scrolled into view with a 20-pixel margin first, because an event at a point
    // outside the viewport would miss. The mapping is taken afterwards because scrolling changes
    // it.
    designer.canvas()->ensureVisible(QRectF(scenePos, QSizeF(1, 1)), 20, 20);
    return designer.canvas()->mapFromScene(scenePos);
}

void DesignerFrmTest::Click(TfrmDesigner &designer, const QPointF &scenePos)
{
    QTest::mouseClick(designer.canvas()->viewport(), Qt::LeftButton, {}, ViewPoint(designer, scenePos));
}

void DesignerFrmTest::Drag(TfrmDesigner &designer, const QPointF &from, const QPointF &to)
{
    // Sends four equal moves between press and release so the canvas sees intermediate motion. For
    // example, from (10, 4) to (15.2, 6.2) it passes (11.3, 4.55), (12.6, 5.1) and (13.9, 5.65),
    // then ends on the target. Only the start is scrolled into view, so the target must already be
    // visible.
    QWidget *viewport = designer.canvas()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, ViewPoint(designer, from));
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(viewport, designer.canvas()->mapFromScene(from + (to - from) * step / 4.0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, designer.canvas()->mapFromScene(to));
}

int DesignerFrmTest::MasterBand(TfrmDesigner &designer)
{
    // findBand gives a band index, or -1 when there is no such band. bandSceneRect, band and
    // itemId take this index, while selectedBand is compared with bandId of it.
    return designer.document().findBand(BandKind::MasterData);
}

int DesignerFrmTest::ItemId(TfrmDesigner &designer, const QString &name)
{
    const Designer::Document &document = designer.document();
    // Returns the first item id, in band order, whose item has the name, or -1. Selection and
    // ItemOf work with these ids, not with positions within a band.
    for (int band = 0; band < document.bandCount(); ++band) {
        for (int id : document.itemIds(band)) {
            if (document.item(id)->name == name)
                return id;
        }
    }
    return -1;
}

const Item &DesignerFrmTest::ItemOf(TfrmDesigner &designer, int id)
{
    // Looked up afresh on every call, so assertions see the model as it is after moves and undo. A
    // missing id aborts with qFatal because a reference has to be returned.
    const Item *item = designer.document().item(id);
    if (item == nullptr)
        qFatal("no such item");
    return *item;
}

QPointF DesignerFrmTest::Centre(TfrmDesigner &designer, int id)
{
    // A point inside the object: clicking there selects it, and dragging from there moves it,
    // whereas dragging from a corner resizes it.
    return designer.canvas()->itemSceneRect(id).center();
}

void DesignerFrmTest::insertEditNudgeUndoAndSaveKeepsUnknownContent()
{
    const QString path = writeTemplate(kReceipt);
    TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
    Show(designer);
    // The title of an unmodified designer is the caption plus the file name; an edit appends " *".
    QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计器 - receipt.xml"));
    Designer::Canvas *canvas = designer.canvas();

    // Select the master data band by its strip, then insert a text object there.
    const int master = MasterBand(designer);
    const QRectF band = canvas->bandSceneRect(master);
    // Scene x = -10 lies left of the paper, where the band strips are; band.top() + 4 falls inside
    // the 8 mm master band.
    Click(designer, QPointF(-10, band.top() + 4));
    QCOMPARE(designer.document().selectedBand(), designer.document().bandId(master));
    ClickAction(designer, "actInsertText");
    // The master band already held Name and the line, so the new text object is the third item and
    // is the only one selected.
    QCOMPARE(designer.document().band(master).items.size(), 3);
    QCOMPARE(designer.document().selectedItems().size(), 1);
    const int id = designer.document().selectedItems().first();
    QCOMPARE(ItemOf(designer, id).name, QStringLiteral("Text1"));

    // The text editor has the focus after inserting: type the content, then the position.
    auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("propText"));
    QVERIFY(text != nullptr);
    // Inserting moves the focus to the text editor, so typing goes straight into the new object.
    QCOMPARE(QApplication::focusWidget(), text);
    TypeText(text, QStringLiteral("合计："));
    auto *x = designer.findChild<QDoubleSpinBox *>(QStringLiteral("propX"));
    x->setFocus();
    x->selectAll();
    // selectAll makes the typed digits replace the old value, and Return commits it to the model.
    QTest::keyClicks(x, QStringLiteral("12.5"));
    QTest::keyClick(x, Qt::Key_Return);
    QCOMPARE(ItemOf(designer, id).text, QStringLiteral("合计："));
    QCOMPARE(ItemOf(designer, id).x, 12.5);
    QVERIFY(designer.isModified());
    QVERIFY(designer.windowTitle().endsWith(QStringLiteral(" *")));
    // Taken after the edits, so the count below covers only the two nudges.
    const int steps = designer.undoStack().count();

    // The toolbar keeps its buttons in place whatever step undo and redo would take back.
    auto *toolBar = designer.findChild<QToolBar *>(QStringLiteral("toolBar"));
    QWidget *deleteButton = toolBar->widgetForAction(designer.findChild<QAction *>(QStringLiteral("actDelete")));
    const QRect deleteAt = deleteButton->geometry();

    // Arrow keys: 0.1 mm, with Ctrl 1 mm.
    Click(designer, Centre(designer, id));
    QCOMPARE(designer.document().selectedItems(), QList<int>{id});
    QCOMPARE(QApplication::focusWidget(), canvas);
    QTest::keyClick(canvas, Qt::Key_Right);
    // QCOMPARE on doubles is fuzzy, so 12.5 + 0.1 matches 12.6 even though the sum is not exactly
    // 12.6 in binary.
    QCOMPARE(ItemOf(designer, id).x, 12.6);
    QTest::keyClick(canvas, Qt::Key_Down, Qt::ControlModifier);
    // Ctrl+Down adds 1 mm to the object's starting y of 0, giving 1.0.
    QCOMPARE(ItemOf(designer, id).y, 1.0);
    QCOMPARE(x->value(), 12.6); // the panel follows the model
    QCOMPARE(designer.undoStack().count(), steps + 2);
    QCOMPARE(deleteButton->geometry(), deleteAt);

    // Undo, by the keyboard, takes the steps back one at a time.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ItemOf(designer, id).y, 0.0);
    QCOMPARE(ItemOf(designer, id).x, 12.6);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ItemOf(designer, id).x, 12.5);
    QCOMPARE(x->value(), 12.5);

    // Save: the file has the new object and everything it had before, understood or not.
    QTest::keyClick(canvas, Qt::Key_S, Qt::ControlModifier);
    QVERIFY(!designer.isModified());
    QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计器 - receipt.xml"));
    QVERIFY(QFile::exists(path + QStringLiteral(".bak")));
    // Reading the file back checks what was actually written, not the designer's in-memory copy.
    const ReadResult read = ReadTemplate(path);
    QVERIFY2(read.error.isEmpty(), qPrintable(read.error));
    const Template &saved = read.report;
    // Unknown content survives at every level: the report root, the page element, a child element
    // of the root and an item's attribute.
    QCOMPARE(saved.unknown.attributes.value(QStringLiteral("vendorNote")), QStringLiteral("keep me"));
    QCOMPARE(saved.page.unknown.attributes.value(QStringLiteral("trayHint")), QStringLiteral("2"));
    QVERIFY(saved.unknown.elements.contains(QStringLiteral("futureBlock")));
    QCOMPARE(saved.bands.size(), 2);
    QCOMPARE(saved.bands.at(0).items.at(0).unknown.attributes.value(QStringLiteral("futureStyle")),
             QStringLiteral("shadow"));
    const Band &rows = saved.bands.at(1);
    QCOMPARE(rows.items.size(), 3);
    // The new object is saved after the two objects the band already had; its x is 12.5, not 12.6,
    // because undo came before the save.
    QCOMPARE(rows.items.at(2).name, QStringLiteral("Text1"));
    QCOMPARE(rows.items.at(2).text, QStringLiteral("合计："));
    QCOMPARE(rows.items.at(2).x, 12.5);
    QCOMPARE(rows.items.at(2).y, 0.0);
    QCOMPARE(rows.items.at(1).kind, ItemKind::Line);
    QCOMPARE(rows.items.at(1).x2, 190.0);
    // The whole edit-and-save flow shows no box at all.
    QCOMPARE(m_prompts->shown().size(), 0);
}

void DesignerFrmTest::mouseMovesResizesAndSetsBandHeight()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    Designer::Canvas *canvas = designer.canvas();
    // Large enough that a pixel is well under the distances to the grid lines below.
    designer.findChild<QComboBox *>(QStringLiteral("cbbZoom"))->setCurrentText(QStringLiteral("200%"));
    QCOMPARE(canvas->zoom(), 2.0);
    const int name = ItemId(designer, QStringLiteral("Name"));
    const int steps = designer.undoStack().count();

    // Drag by 5.2 mm right and 2.2 mm down: the object lands on the 1 mm grid, in one undo step.
    const QPointF start = Centre(designer, name);
    // Name starts at x 10, y 1. The drag takes it to 15.2 and 3.2, which snap to 15 and 3.
    Drag(designer, start, start + QPointF(5.2, 2.2));
    QCOMPARE(designer.document().selectedItems(), QList<int>{name});
    QCOMPARE(ItemOf(designer, name).x, 15.0);
    QCOMPARE(ItemOf(designer, name).y, 3.0);
    // The four moves of the drag make a single undo step.
    QCOMPARE(designer.undoStack().count(), steps + 1);
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(ItemOf(designer, name).x, 10.0);
    QCOMPARE(ItemOf(designer, name).y, 1.0);

    // The bottom right handle resizes, snapped too: the right edge from 50 to 55 mm.
    const QRectF box = canvas->itemSceneRect(name);
    // Name spans x 10 to 50 and y 1 to 7. The corner moves to 54.7 and 7.2, which snap to 55 and
    // 7, so w becomes 45 and h stays 6.
    Drag(designer, box.bottomRight(), box.bottomRight() + QPointF(4.7, 0.2));
    QCOMPARE(ItemOf(designer, name).x, 10.0);
    QCOMPARE(ItemOf(designer, name).w, 45.0);
    QCOMPARE(ItemOf(designer, name).h, 6.0);

    // The band's bottom edge sets its height; what is below moves with it.
    const int master = MasterBand(designer);
    const QRectF band = canvas->bandSceneRect(master);
    QCOMPARE(band.top(), 12.0); // under the 12 mm report title
    // Dragging the bottom edge of the strip from 20 to 25 turns the height from 8 into 13.
    Drag(designer, QPointF(-10, band.bottom()), QPointF(-10, band.bottom() + 5));
    QCOMPARE(designer.document().band(master).height, 13.0);
    QCOMPARE(canvas->bandSceneRect(master).height(), 13.0);
    // Undo reverts only the height change; the earlier resize stays, so w is still 45.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(designer.document().band(master).height, 8.0);
    QCOMPARE(ItemOf(designer, name).w, 45.0);

    // A rubber band over empty paper selects what it touches.
    Drag(designer, QPointF(5, 0.5), QPointF(205, 12 + 8.5));
    QCOMPARE(designer.document().selectedItems().size(), 3); // title, name, line
}

void DesignerFrmTest::fieldDoubleClickInsertsReference()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    auto *tree = designer.findChild<QTreeWidget *>(QStringLiteral("treFields"));
    QVERIFY(tree != nullptr);
    QTreeWidgetItem *field = nullptr;
    // Searches the whole tree and keeps the MainName entry whose parent is the d dataset node.
    for (QTreeWidgetItem *candidate :
         tree->findItems(QStringLiteral("MainName"), Qt::MatchExactly | Qt::MatchRecursive)) {
        if (candidate->parent() != nullptr && candidate->parent()->text(0) == QStringLiteral("d"))
            field = candidate;
    }
    QVERIFY(field != nullptr);
    // Scrolls the field into view before taking its rectangle, because visualItemRect is in
    // viewport coordinates.
    auto doubleClick = [tree, field] {
        tree->scrollToItem(field);
        const QPoint at = tree->visualItemRect(field).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    };

    // Into the selected text object, at its cursor (the end).
    ClickAction(designer, "actInsertText");
    const int id = designer.document().selectedItems().first();
    TypeText(designer.findChild<QPlainTextEdit *>(QStringLiteral("propText")), QStringLiteral("姓名："));
    doubleClick();
    QCOMPARE(ItemOf(designer, id).text, QStringLiteral("姓名：[d.\"MainName\"]"));

    // With only a band selected, a new text object showing the field.
    const int title = designer.document().findBand(BandKind::ReportTitle);
    // Clicking the title band's strip clears the item selection, so the double-click creates an
    // object instead of editing one.
    Click(designer, QPointF(-10, designer.canvas()->bandSceneRect(title).top() + 3));
    QVERIFY(designer.document().selectedItems().isEmpty());
    doubleClick();
    // The title band had only Title, so the new object is its second item, and it becomes the
    // selection.
    QCOMPARE(designer.document().band(title).items.size(), 2);
    const Item &added = designer.document().band(title).items.at(1);
    QCOMPARE(added.text, QStringLiteral("[d.\"MainName\"]"));
    QCOMPARE(designer.document().selectedItems(), QList<int>{designer.document().itemId(title, 1)});
}

void DesignerFrmTest::syntaxErrorsAndUnknownFieldsAreShown()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    ClickAction(designer, "actInsertText");
    const int id = designer.document().selectedItems().first();
    auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("propText"));
    auto *error = designer.findChild<QLabel *>(QStringLiteral("propTextError"));
    QVERIFY(error != nullptr);
    QVERIFY(!error->isVisible());

    // The bracket expression lacks its closing parenthesis, and the message names where the error
    // is.
    TypeText(text, QStringLiteral("金额 [FormatNumber(d.\"Price\", 2]"));
    QVERIFY(error->isVisible());
    QVERIFY2(error->text().contains(QStringLiteral("position")), qPrintable(error->text()));
    // The text is kept as typed: an error is shown, not refused.
    QCOMPARE(ItemOf(designer, id).text, QStringLiteral("金额 [FormatNumber(d.\"Price\", 2]"));

    text->selectAll();
    // The expression parses, so the syntax label hides. QTRY_VERIFY retries for up to five seconds
    // because the unknown field shows up in the diagnostics list, which may not be refreshed at
    // once.
    TypeText(text, QStringLiteral("[d.\"Nope\"]"));
    QVERIFY(!error->isVisible());
    QTRY_VERIFY(designer.diagnostics().contains(QStringLiteral("主项数据 Text1：未知字段 d.\"Nope\"")));

    auto *printWhen = designer.findChild<QLineEdit *>(QStringLiteral("propPrintWhen"));
    auto *printWhenError = designer.findChild<QLabel *>(QStringLiteral("propPrintWhenError"));
    printWhen->setFocus();
    // An unfinished print-when condition shows its own error yet is stored as typed; appending "
    // 0" completes it and hides the error.
    QTest::keyClicks(printWhen, QStringLiteral("d.\"Price\" >"));
    QVERIFY(printWhenError->isVisible());
    QCOMPARE(ItemOf(designer, id).printWhen, QStringLiteral("d.\"Price\" >"));
    QTest::keyClicks(printWhen, QStringLiteral(" 0"));
    QVERIFY(!printWhenError->isVisible());
}

void DesignerFrmTest::copyPasteDeleteAndUndo()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    Designer::Canvas *canvas = designer.canvas();
    const int master = MasterBand(designer);
    const int name = ItemId(designer, QStringLiteral("Name"));

    Click(designer, Centre(designer, name));
    // Ctrl+C then Ctrl+V pastes a copy of Name into the same band, and the copy becomes the
    // selection.
    QTest::keyClick(canvas, Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(canvas, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(designer.document().band(master).items.size(), 3);
    const int copy = designer.document().selectedItems().first();
    QVERIFY(copy != name);
    QCOMPARE(ItemOf(designer, copy).text, QStringLiteral("[d.\"MainName\"]"));
    QCOMPARE(ItemOf(designer, copy).name, QStringLiteral("Text1")); // "Name" is taken
    // The copy is offset by 2 mm from the original at (10, 1).
    QCOMPARE(ItemOf(designer, copy).x, 12.0);                       // shifted so it does not hide the original
    QCOMPARE(ItemOf(designer, copy).y, 3.0);

    // Delete removes the selected copy and leaves nothing selected.
    QTest::keyClick(canvas, Qt::Key_Delete);
    QCOMPARE(designer.document().band(master).items.size(), 2);
    QVERIFY(designer.document().selectedItems().isEmpty());
    // The first undo restores the deleted copy; the second undoes the paste. Copying was not a
    // step, so the designer is back to unmodified.
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(designer.document().band(master).items.size(), 3);
    QCOMPARE(designer.document().band(master).items.at(2).name, QStringLiteral("Text1"));
    QTest::keyClick(canvas, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(designer.document().band(master).items.size(), 2);
    QVERIFY(!designer.isModified());
}

void DesignerFrmTest::bandsPageAndDroppedFields()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    Designer::Document &document = designer.document();
    Designer::Canvas *canvas = designer.canvas();
    auto *tabs = designer.findChild<QTabWidget *>(QStringLiteral("tabProperties"));
    // The tests use tab 1 for the band controls and tab 2 for the page controls.
    tabs->setCurrentIndex(1);

    // A page footer goes after the master data band, in the file as on the canvas.
    designer.findChild<QComboBox *>(QStringLiteral("cbbNewBand"))->setCurrentText(QStringLiteral("页脚"));
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("btnAddBand")), Qt::LeftButton);
    // The new page footer becomes band index 2 and is selected.
    QCOMPARE(document.bandCount(), 3);
    QCOMPARE(document.band(2).kind, BandKind::PageFooter);
    QCOMPARE(document.selectedBand(), document.bandId(2));
    auto *bands = designer.findChild<QListWidget *>(QStringLiteral("lstBands"));
    QCOMPARE(bands->count(), 3);
    QVERIFY(bands->item(2)->text().startsWith(QStringLiteral("页脚")));
    // It starts at y 20, under the 12 mm title and the 8 mm master band.
    QCOMPARE(canvas->bandSceneRect(2).top(), 20.0);
    auto *height = designer.findChild<QDoubleSpinBox *>(QStringLiteral("spnBandHeight"));
    height->setFocus();
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("6"));
    QTest::keyClick(height, Qt::Key_Return);
    QCOMPARE(document.band(2).height, 6.0);
    QCOMPARE(canvas->bandSceneRect(2).height(), 6.0);

    // A field dragged from the tree lands as a text object where it is dropped, on the grid.
    const QRectF footer = canvas->bandSceneRect(2);
    QMimeData mime;
    // The drag is simulated with raw events carrying the field reference under the field MIME
    // type.
    mime.setData(Designer::kFieldMimeType, QByteArrayLiteral("[d.\"Price\"]"));
    // (100.2, top + 2.2) snaps to (100, 2), and y is stored relative to the band's top.
    const QPoint at = ViewPoint(designer, QPointF(100.2, footer.top() + 2.2));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &enter);
    // The drop is sent only after the enter event has been accepted.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas->viewport(), &drop);
    QCOMPARE(document.band(2).items.size(), 1);
    QCOMPARE(document.band(2).items.at(0).text, QStringLiteral("[d.\"Price\"]"));
    QCOMPARE(document.band(2).items.at(0).x, 100.0);
    QCOMPARE(document.band(2).items.at(0).y, 2.0);

    // Removing the master data band takes its objects; undo brings both back.
    const int master = MasterBand(designer);
    Click(designer, QPointF(-10, canvas->bandSceneRect(master).top() + 3));
    tabs->setCurrentIndex(1);
    QTest::mouseClick(designer.findChild<QPushButton *>(QStringLiteral("btnRemoveBand")), Qt::LeftButton);
    QCOMPARE(document.findBand(BandKind::MasterData), -1);
    QCOMPARE(bands->count(), 2);
    // Without the master band's 8 mm, the footer moves up from 20 to 12.
    QCOMPARE(canvas->bandSceneRect(document.findBand(BandKind::PageFooter)).top(), 12.0);
    // Ctrl+Z sent to the window rather than the canvas still undoes, and it brings back the band
    // together with its two objects.
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(document.band(MasterBand(designer)).items.size(), 2);
    QCOMPARE(ItemOf(designer, ItemId(designer, QStringLiteral("Name"))).text, QStringLiteral("[d.\"MainName\"]"));

    // Page presets, by the keyboard: one third of A4, A5, A4.
    tabs->setCurrentIndex(2);
    auto *preset = designer.findChild<QComboBox *>(QStringLiteral("cbbPagePreset"));
    // The preset starts as the one matching the template's 210 × 99 page.
    QCOMPARE(preset->currentText(), QStringLiteral("三分之一A4 (210 × 99)"));
    preset->setFocus();
    QTest::keyClick(preset, Qt::Key_Up);
    QTest::keyClick(preset, Qt::Key_Up);
    QCOMPARE(document.report().page.width, 210.0);
    QCOMPARE(document.report().page.height, 297.0);
    QCOMPARE(designer.findChild<QDoubleSpinBox *>(QStringLiteral("spnPageHeight"))->value(), 297.0);
    QTest::mouseClick(designer.findChild<QCheckBox *>(QStringLiteral("chkContinuous")), Qt::LeftButton);
    QVERIFY(document.report().page.continuous);
    // The first undo reverts the continuous toggle. The second reverts only the last preset
    // change, so the height goes back to 210 for A5, not to 99, because each preset choice is its
    // own step.
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(!document.report().page.continuous);
    QCOMPARE(document.report().page.height, 210.0);
}

void DesignerFrmTest::newerVersionIsReadOnly()
{
    QByteArray xml = kReceipt;
    // Version 7 is newer than the reader understands, so the designer opens the file read-only.
    xml.replace("formatVersion=\"1\"", "formatVersion=\"7\"");
    const QString path = writeTemplate(xml);
    TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
    Show(designer);
    QVERIFY(designer.isReadOnly());
    QVERIFY(designer.windowTitle().startsWith(QStringLiteral("报表设计器 - receipt.xml（只读")));
    QVERIFY(!designer.findChild<QAction *>(QStringLiteral("actInsertText"))->isEnabled());

    // Arrow keys do nothing to a template that cannot be saved.
    const int name = ItemId(designer, QStringLiteral("Name"));
    Click(designer, Centre(designer, name));
    // The nudge is ignored, so x stays 10.
    QTest::keyClick(designer.canvas(), Qt::Key_Right, Qt::ControlModifier);
    QCOMPARE(ItemOf(designer, name).x, 10.0);

    // Both save() and Ctrl+S refuse, each with one error box that names the newer version. The
    // file keeps its exact bytes, and no .bak is made.
    QVERIFY(!designer.save());
    QCOMPARE(m_prompts->count(kErrorTitle), 1);
    QVERIFY(m_prompts->shownTexts().constLast().contains(QStringLiteral("更新版本")));
    QTest::keyClick(designer.canvas(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(m_prompts->count(kErrorTitle), 2);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), xml);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));

    // Nothing could be changed, so closing asks no question.
    designer.close(); // nothing to ask
    QVERIFY(!designer.isVisible());
    QVERIFY(!m_prompts->unansweredQuestion());
}

void DesignerFrmTest::closingWithChangesAsks()
{
    const QString path = writeTemplate(kReceipt);
    {
        // Unchanged: closes without a question.
        TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
        Show(designer);
        // Escape closes the unchanged dialog without any box.
        QTest::keyClick(&designer, Qt::Key_Escape);
        QVERIFY(!designer.isVisible());
        QCOMPARE(m_prompts->shown().size(), 0);
    }
    {
        // "No": the file stays as it was, and so does the template.
        TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
        Show(designer);
        const int name = ItemId(designer, QStringLiteral("Name"));
        Click(designer, Centre(designer, name));
        QTest::keyClick(designer.canvas(), Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(ItemOf(designer, name).x, 11.0);
        // "取消": the designer stays open with the change.
        m_prompts->queueChoice(Prompter::Choice::Cancel);
        QTest::keyClick(&designer, Qt::Key_Escape);
        QVERIFY(designer.isVisible());
        QVERIFY(designer.isModified());
        QCOMPARE(ItemOf(designer, name).x, 11.0);
        // Clearing the record leaves only the question that follows for shownTexts to check.
        m_prompts->clear();
        m_prompts->queueChoice(Prompter::Choice::No);
        designer.close();
        QVERIFY(!designer.isVisible());
        QCOMPARE(m_prompts->shownTexts(), QStringList{QStringLiteral("模板已修改，是否保存？")});
        // No rejects the dialog and puts the model back to x 10. The file on disk still holds the
        // original bytes.
        QCOMPARE(designer.result(), int(QDialog::Rejected));
        QCOMPARE(ItemOf(designer, name).x, 10.0);
        QVERIFY(!designer.isModified());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), kReceipt);
    }
    {
        // "Yes": saved before closing.
        TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
        Show(designer);
        const int name = ItemId(designer, QStringLiteral("Name"));
        Click(designer, Centre(designer, name));
        QTest::keyClick(designer.canvas(), Qt::Key_Right, Qt::ControlModifier);
        // Yes saves, then accepts the dialog.
        m_prompts->queueChoice(Prompter::Choice::Yes);
        designer.close();
        QVERIFY(!designer.isVisible());
        QCOMPARE(designer.result(), int(QDialog::Accepted));
        // Two questions in total, since the record was cleared before the No: one for No and this
        // one for Yes.
        QCOMPARE(m_prompts->count(kConfirmTitle), 2);
        // Band 1 item 0 is Name, saved with the nudged x of 11.
        QCOMPARE(ReadTemplate(path).report.bands.at(1).items.at(0).x, 11.0);
    }
    // Every question asked had a queued answer waiting for it.
    QVERIFY(!m_prompts->unansweredQuestion());
}

void DesignerFrmTest::missingFileStartsAReceipt()
{
    const QString path = m_dir->filePath(QStringLiteral("new.xml"));
    TfrmDesigner designer(path, m_data, m_printer, *m_prompts);
    Show(designer);
    // A path with no file opens a new receipt: a 210 × 99 page with one master band over d. It
    // counts as unmodified until the first edit.
    QCOMPARE(designer.windowTitle(), QStringLiteral("报表设计器 - new.xml"));
    const Template &report = designer.currentTemplate();
    QCOMPARE(report.page.width, 210.0);
    QCOMPARE(report.page.height, 99.0);
    QCOMPARE(report.bands.size(), 1);
    QCOMPARE(report.bands.at(0).kind, BandKind::MasterData);
    QCOMPARE(report.bands.at(0).dataset, QStringLiteral("d"));
    QVERIFY(!designer.isModified());

    // The line goes into the only band, with a default end at x 50. Saving creates the file, which
    // read.exists confirms.
    ClickAction(designer, "actInsertLine");
    QVERIFY(designer.save());
    const ReadResult read = ReadTemplate(path);
    QVERIFY(read.exists);
    QCOMPARE(read.report.bands.at(0).items.size(), 1);
    QCOMPARE(read.report.bands.at(0).items.at(0).kind, ItemKind::Line);
    QCOMPARE(read.report.bands.at(0).items.at(0).x2, 50.0);
}

void DesignerFrmTest::previewShowsTheTemplate()
{
    TfrmDesigner designer(writeTemplate(kReceipt), m_data, m_printer, *m_prompts);
    Show(designer);
    int pages = -1;
    QString status;
    const QString pdf = m_dir->filePath(QStringLiteral("r.pdf"));
    // The timer fires once an event loop runs, which the preview's modal loop provides after
    // actPreview is clicked. The captured locals outlive it because the click does not return
    // until the preview closes. If no preview is active, pages stays -1 and the test fails.
    QTimer::singleShot(0, this, [this, &pages, &status, &pdf] {
        auto *preview = qobject_cast<TfrmPreview *>(QApplication::activeModalWidget());
        if (preview == nullptr)
            return;
        pages = preview->pageCount();
        // Saving a PDF is confirmed in the preview's status bar, without a box to answer.
        m_prompts->queueSaveFileName(pdf);
        QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("btnPdf")), Qt::LeftButton);
        status = preview->findChild<QStatusBar *>(QStringLiteral("stbPreview"))->currentMessage();
        // Closing the preview ends its modal loop, so the toolbar click returns.
        preview->close();
    });
    ClickAction(designer, "actPreview");
    QCOMPARE(pages, 1);
    QVERIFY(QFile::exists(pdf));
    QCOMPARE(status, TfrmPreview::PdfSavedText(pdf));
    QVERIFY(m_prompts->shown().isEmpty());
    QVERIFY(designer.isVisible());
}

// QTEST_MAIN creates the application and runs every slot. The class is declared in this file, so
// its moc output is included here.
QTEST_MAIN(DesignerFrmTest)
#include "DesignerFrmTest.moc"
