/*
 * Tests the QR code report object from end to end. A template holding one qrcode item is parsed
 * and saved again, laid out against data held in memory, and rendered to an image or a PDF that an
 * external tool decodes. The same object is then inserted, edited, moved, undone and saved through
 * the designer window. The anonymous helpers build the shared pieces: kTemplate is the source
 * every test starts from, Data supplies the "d" rows its expressions read, Parsed turns the XML
 * into a Template, and QrPrimitives pulls the QR symbols out of a prepared report. The decoding
 * tests skip themselves when QrDecode names a missing tool.
 */
#include "QrDecode.h"
#include "ScriptedPrompter.h"
#include "TypeText.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerFrm.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportRender.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

using namespace Report;

namespace {

// Band item 0 is the Number text and item 1 is the qrcode, which is how the tests reach the QR
// object. futureColour is an attribute the reader does not know, and the round-trip test expects
// it to be kept. The qrcode text mixes a literal prefix with two bracketed expressions, so each
// data row yields its own symbol content.
const QByteArray kTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<receiptReport formatVersion="1" name="QR">
  <page width="100" height="60" continuous="0"/>
  <band kind="masterData" dataset="d" height="50">
    <text name="Number" x="2" y="2" w="40" h="6">[d."No"]</text>
    <qrcode name="Check" x="50" y="5" w="30" h="40" level="Q" futureColour="navy">CHK|[d."No"]|[FormatNumber(d."Amount", 2)]</qrcode>
  </band>
</receiptReport>
)";

// Builds a data set named "d" with columns No and Amount, one row per entry of numbers, each row
// with Amount 1234.5. The template formats that amount to two decimals, giving 1234.50. An empty
// list still adds "d", with no rows.
ReportData Data(const QVariantList &numbers)
{
    ReportData data;
    QueryResult d;
    d.open({QStringLiteral("No"), QStringLiteral("Amount")});
    for (const QVariant &number : numbers)
        d.appendRow({number, 1234.5});
    data.add(QStringLiteral("d"), std::move(d));
    return data;
}

// Returns the parsed template. Any parse error ends the whole test process through qFatal, so no
// test goes on with a partial template.
Template Parsed(const QByteArray &xml)
{
    const ReadResult read = ParseTemplate(xml);
    if (!read.error.isEmpty())
        qFatal("%s", qPrintable(read.error));
    return read.report;
}

// Collects the QR code primitives of every page, pages in order and each page in its own primitive
// order. The tests index into the result relying on that order.
QList<Primitive> QrPrimitives(const PreparedReport &report)
{
    QList<Primitive> found;
    for (const PreparedPage &page : report.pages) {
        for (const Primitive &p : page.primitives) {
            if (p.kind == Primitive::Kind::QrCode)
                found.append(p);
        }
    }
    return found;
}

// A print service that prints nothing and returns a default outcome. It exists so the designer,
// which takes a PrintService reference, can be constructed.
class NoPrinter : public PrintService
{
public:
    PrintOutcome Print(const PreparedReport &, QWidget *) override { return {}; }
};

} // namespace

class QrCodeObjectTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void templateRoundTripKeepsTheObject();
    void layoutEvaluatesTheTextPerRow();
    void emptyOrOverlongTextPrintsNothing();
    void printedSymbolDecodes_data();
    void printedSymbolDecodes();
    void pdfSymbolDecodes();
    void designerInsertsSizesMovesEditsAndUndoes();
};

void QrCodeObjectTest::templateRoundTripKeepsTheObject()
{
    const Template first = Parsed(kTemplate);
    // items.at(1) is the qrcode, which follows the Number text item in the band.
    const Item &qr = first.bands.at(0).items.at(1);
    QCOMPARE(qr.kind, ItemKind::QrCode);
    QCOMPARE(qr.name, QStringLiteral("Check"));
    QCOMPARE(qr.text, QStringLiteral("CHK|[d.\"No\"]|[FormatNumber(d.\"Amount\", 2)]"));
    QCOMPARE(qr.qrLevel, QrLevel::Q);
    QCOMPARE(QRectF(qr.x, qr.y, qr.w, qr.h), QRectF(50, 5, 30, 40));
    // An attribute the reader doesn't model lands in unknown.attributes rather than being dropped.
    QCOMPARE(qr.unknown.attributes.value(QStringLiteral("futureColour")), QStringLiteral("navy"));

    // Written and read again: the same object, every level and a text with markup characters.
    for (QrLevel level : {QrLevel::L, QrLevel::M, QrLevel::Q, QrLevel::H}) {
        // Each level starts from a fresh copy of the parsed template, so one level's edits never
        // leak into the next.
        Template changed = first;
        Item &item = changed.bands[0].items[1];
        item.qrLevel = level;
        // The text holds markup characters, quotes, a line break and non-Latin characters, all of
        // which the writer has to escape or encode so that reading gives back the identical
        // string.
        item.text = QStringLiteral("<a & \"b\">\n第二行 [d.\"No\"]");
        bool ok = false;
        const QByteArray xml = SerializeTemplate(changed, &ok);
        QVERIFY(ok);
        QVERIFY(xml.contains("<qrcode "));
        const Template again = Parsed(xml);
        const Item &read = again.bands.at(0).items.at(1);
        QCOMPARE(read.kind, ItemKind::QrCode);
        QCOMPARE(read.qrLevel, level);
        QCOMPARE(read.text, item.text);
        QCOMPARE(read.unknown.attributes.value(QStringLiteral("futureColour")), QStringLiteral("navy"));
        QCOMPARE(SerializeTemplate(again), xml); // stable: a second save writes the same bytes
    }
}

void QrCodeObjectTest::layoutEvaluatesTheTextPerRow()
{
    // Two rows, A-1 and B-2, make the band print twice, so there must be one symbol per row.
    const PreparedReport report = Prepare(Parsed(kTemplate), Data({QStringLiteral("A-1"), QStringLiteral("B-2")}));
    QVERIFY2(report.diagnostics.isEmpty(), qPrintable(report.diagnostics.join(QLatin1Char('\n'))));
    const QList<Primitive> symbols = QrPrimitives(report);
    QCOMPARE(symbols.size(), 2);
    // FormatNumber(1234.5, 2) gives 1234.50, which is joined to the literal CHK| prefix and the
    // row's No.
    QCOMPARE(symbols.at(0).text, QStringLiteral("CHK|A-1|1234.50"));
    QCOMPARE(symbols.at(1).text, QStringLiteral("CHK|B-2|1234.50"));
    // Besides the text, the primitive's qr member must be set.
    QVERIFY(!symbols.at(0).qr.isNull());
    // The rect stays the template's 30 × 40 mm; layout doesn't square it.
    QCOMPARE(symbols.at(0).rect, QRectF(50, 5, 30, 40));
}

void QrCodeObjectTest::emptyOrOverlongTextPrintsNothing()
{
    Template report = Parsed(kTemplate);
    // The whole text is the No field, and the single row's No is a null string. The evaluated text
    // is therefore empty: no symbol and, unlike an overlong text, no diagnostic.
    report.bands[0].items[1].text = QStringLiteral("[d.\"No\"]");
    PreparedReport prepared = Prepare(report, Data({QString()}));
    QVERIFY(QrPrimitives(prepared).isEmpty());
    QVERIFY(prepared.diagnostics.isEmpty());

    // More than the largest symbol holds: not printed, and the designer hears why.
    report.bands[0].items[1].text = QString(3000, QLatin1Char('x')) + QStringLiteral("[d.\"No\"]");
    prepared = Prepare(report, Data({QStringLiteral("1")}));
    QVERIFY(QrPrimitives(prepared).isEmpty());
    // Exactly one diagnostic for the one row, prefixed with the item's name, Check.
    QCOMPARE(prepared.diagnostics.size(), 1);
    QVERIFY2(prepared.diagnostics.first().startsWith(QStringLiteral("Check: 二维码内容过长")),
             qPrintable(prepared.diagnostics.first()));
}

void QrCodeObjectTest::printedSymbolDecodes_data()
{
    // dpi is the render resolution. side is the symbol's edge in millimetres and is applied to
    // both w and h. number is the No value that ends up in the symbol text.
    QTest::addColumn<double>("dpi");
    QTest::addColumn<double>("side"); // mm
    QTest::addColumn<QString>("number");
    // A dot-matrix / thermal printer's resolution, a laser's, and the preview's.
    QTest::newRow("203 dpi, 14 mm") << 203.0 << 14.0 << QStringLiteral("NO20190311-0042");
    QTest::newRow("600 dpi, 14 mm") << 600.0 << 14.0 << QStringLiteral("NO20190311-0042");
    QTest::newRow("96 dpi, 30 mm") << 96.0 << 30.0 << QStringLiteral("NO20190311-0042");
    // Non-ASCII content checks that the decoded symbol gives back the same characters.
    QTest::newRow("Chinese number") << 300.0 << 20.0 << QStringLiteral("收据2019-07");
}

void QrCodeObjectTest::printedSymbolDecodes()
{
    QFETCH(double, dpi);
    QFETCH(double, side);
    QFETCH(QString, number);
    // MissingTool returns the name of an external program that can't be found; an empty name means
    // decoding can run.
    if (const QString tool = QrDecode::MissingTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed (apt-get install zbar-tools poppler-utils)")));
    Template report = Parsed(kTemplate);
    // Width and height get the same side, so the symbol fills a square.
    report.bands[0].items[1].w = side;
    report.bands[0].items[1].h = side;
    const PreparedReport prepared = Prepare(report, Data({number}));
    const QImage page = RenderPage(prepared, 0, dpi);
    QString error;
    const QStringList codes = QrDecode::Decode(page, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Exactly one symbol must be found, holding the evaluated text for this row.
    QCOMPARE(codes, QStringList{QStringLiteral("CHK|") + number + QStringLiteral("|1234.50")});

    // Crisp: the symbol's pixels are black or white, nothing in between.
    const QRect symbol = QRectF(50 / 25.4 * dpi, 5 / 25.4 * dpi, side / 25.4 * dpi, side / 25.4 * dpi).toRect();
    for (int y = symbol.top(); y <= symbol.bottom(); ++y) {
        for (int x = symbol.left(); x <= symbol.right(); ++x) {
            // Every pixel of the symbol must be exactly 0 or 255 in qGray; any smoothed edge would
            // give a value in between.
            const int grey = qGray(page.pixel(x, y));
            QVERIFY2(grey == 0 || grey == 255, qPrintable(QStringLiteral("grey %1 at %2,%3").arg(grey).arg(x).arg(y)));
        }
    }
}

void QrCodeObjectTest::pdfSymbolDecodes()
{
    if (const QString tool = QrDecode::MissingTool(); !tool.isEmpty())
        QSKIP(qPrintable(tool + QStringLiteral(" is not installed (apt-get install zbar-tools poppler-utils)")));
    Template report = Parsed(kTemplate);
    report.bands[0].items[1].w = 14;
    report.bands[0].items[1].h = 14;
    // Two rows, on a 60 mm page with a 50 mm band, must give two pages with one symbol each.
    const PreparedReport prepared = Prepare(report, Data({QStringLiteral("A-1"), QStringLiteral("B-2")}));
    QCOMPARE(prepared.pages.size(), 2);
    QTemporaryDir dir;
    // The file lives in a QTemporaryDir, which removes it when the test ends.
    const QString pdf = dir.filePath(QStringLiteral("qr.pdf"));
    QString error;
    QVERIFY2(ExportPdf(prepared, pdf, &error), qPrintable(error));
    for (int page = 1; page <= 2; ++page) {
        // QrDecode::PdfPage rasterises page number page, counting from 1, at 300 dpi.
        const QImage image = QrDecode::PdfPage(pdf, page, 300, &error);
        QVERIFY2(!image.isNull(), qPrintable(error));
        // Page 1 must carry the first row's symbol and page 2 the second's, so row order survives
        // the export.
        QCOMPARE(QrDecode::Decode(image, &error),
                 QStringList{page == 1 ? QStringLiteral("CHK|A-1|1234.50") : QStringLiteral("CHK|B-2|1234.50")});
    }
}

void QrCodeObjectTest::designerInsertsSizesMovesEditsAndUndoes()
{
    // The designer opens a real file, so the template is written to a temporary path first. The
    // inner scope closes the QFile, so its bytes are on disk before the designer reads them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.fr3"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kTemplate);
    }
    ScriptedPrompter prompts;
    NoPrinter printer;
    const ReportData data = Data({QStringLiteral("A-1")});
    // The designer takes the file path, the data used for previews, the print service and the
    // prompter.
    TfrmDesigner designer(path, data, printer, prompts);
    designer.show();
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    Designer::Canvas *canvas = designer.canvas();
    Designer::Document &document = designer.document();
    // Scrolls the canvas so the scene point is visible with a 20-pixel margin, then returns that
    // point in viewport coordinates.
    auto viewPoint = [&](const QPointF &scene) {
        canvas->ensureVisible(QRectF(scene, QSizeF(1, 1)), 20, 20);
        return canvas->mapFromScene(scene);
    };
    // Presses at the start, makes four evenly spaced moves that end on the target, then releases.
    // Only the press scrolls the view; the moves and the release are mapped with whatever scroll
    // position the view has at that moment.
    auto drag = [&](const QPointF &from, const QPointF &to) {
        QTest::mousePress(canvas->viewport(), Qt::LeftButton, {}, viewPoint(from));
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(canvas->viewport(), canvas->mapFromScene(from + (to - from) * step / 4.0));
        QTest::mouseRelease(canvas->viewport(), Qt::LeftButton, {}, canvas->mapFromScene(to));
    };

    // Insert from the toolbar into the selected band: a square object, named, selected, its text
    // editor focused.
    const QRectF band = canvas->bandSceneRect(0);
    // The insert below goes into the selected band. This click, 10 units left of the page and 4
    // under band 0's top, is how the test selects band 0.
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, viewPoint(QPointF(-10, band.top() + 4)));
    auto *toolBar = designer.findChild<QToolBar *>(QStringLiteral("toolBar"));
    QAction *insert = designer.findChild<QAction *>(QStringLiteral("actInsertQrCode"));
    QVERIFY(insert != nullptr);
    QCOMPARE(insert->text(), QStringLiteral("二维码"));
    // Clicking the action's toolbar button takes the same path a user's click does.
    QTest::mouseClick(toolBar->widgetForAction(insert), Qt::LeftButton);
    // The band already held the Number text and the Check code, so the new object makes three.
    QCOMPARE(document.band(0).items.size(), 3);
    // value(0, -1) turns an empty selection into -1, which the next check rejects.
    const int id = document.selectedItems().value(0, -1);
    QVERIFY(id >= 0);
    // A copy rather than a pointer, so later edits can be compared against the object as it was
    // inserted.
    const Item inserted = *document.item(id);
    QCOMPARE(inserted.kind, ItemKind::QrCode);
    QCOMPARE(inserted.name, QStringLiteral("QRCode1"));
    QCOMPARE(inserted.w, inserted.h);
    // The undo index right after the insertion; undoing back down to it must restore the inserted
    // state exactly.
    const int afterInsert = designer.undoStack().index();

    // Its expression typed into the text editor; a field inserted at the cursor.
    auto *text = designer.findChild<QPlainTextEdit *>(QStringLiteral("propText"));
    QCOMPARE(QApplication::focusWidget(), text);
    // Typed into the focused property editor. insertField then adds the bracketed field reference
    // at the cursor, after NO:.
    TypeText(text, QStringLiteral("NO:"));
    designer.insertField(QStringLiteral("d"), QStringLiteral("No"));
    QCOMPARE(document.item(id)->text, QStringLiteral("NO:[d.\"No\"]"));
    auto *level = designer.findChild<QComboBox *>(QStringLiteral("propQrLevel"));
    QVERIFY(level != nullptr && level->isVisibleTo(&designer));
    // setCurrentIndex alone doesn't emit QComboBox::activated, which Qt sends only for user
    // choices. The signal is therefore emitted by hand to reach the designer's handler.
    level->setCurrentIndex(level->findData(static_cast<int>(QrLevel::H)));
    Q_EMIT level->activated(level->currentIndex());
    QCOMPARE(document.item(id)->qrLevel, QrLevel::H);

    // Moved and sized with the mouse, on the 1 mm grid.
    const QRectF at = canvas->itemSceneRect(id);
    // Dragging from the centre by 10 right and 3 down must move the item by exactly 10 mm and 3
    // mm, since scene units are millimetres on the 1 mm grid.
    drag(at.center(), at.center() + QPointF(10, 3));
    QCOMPARE(document.item(id)->x, inserted.x + 10);
    QCOMPARE(document.item(id)->y, inserted.y + 3);
    const QRectF moved = canvas->itemSceneRect(id);
    // Dragging the bottom-right corner resizes the item instead of moving it, growing both sides
    // by 5.
    drag(moved.bottomRight(), moved.bottomRight() + QPointF(5, 5));
    QCOMPARE(document.item(id)->w, inserted.w + 5);
    QCOMPARE(document.item(id)->h, inserted.h + 5);

    // Laid out for the preview: the symbol holds the evaluated text.
    const QList<Primitive> symbols = QrPrimitives(Prepare(designer.currentTemplate(), data));
    QCOMPARE(symbols.size(), 2);
    QCOMPARE(symbols.at(1).text, QStringLiteral("NO:A-1"));

    // Undo takes every step back to the object as inserted, then the insertion itself.
    while (designer.undoStack().index() > afterInsert)
        designer.undoStack().undo();
    // SameItem compares the whole item with the copy taken at insertion.
    QVERIFY(Designer::SameItem(*document.item(id), inserted));
    // One more undo removes the inserted object; redo brings it back under the same id.
    designer.undoStack().undo();
    QCOMPARE(document.band(0).items.size(), 2);
    designer.undoStack().redo();
    QCOMPARE(document.item(id)->kind, ItemKind::QrCode);

    // Saved: the file holds the object.
    while (designer.undoStack().canRedo())
        designer.undoStack().redo();
    QVERIFY(designer.save());
    const ReadResult read = ReadTemplate(path);
    QVERIFY(read.error.isEmpty());
    // Index 2 is the inserted object, which follows the two items the file started with.
    const Item &saved = read.report.bands.at(0).items.at(2);
    QCOMPARE(saved.kind, ItemKind::QrCode);
    QCOMPARE(saved.text, QStringLiteral("NO:[d.\"No\"]"));
    QCOMPARE(saved.qrLevel, QrLevel::H);
    QCOMPARE(saved.w, inserted.w + 5);
}

// QTEST_MAIN creates a QApplication, which the designer window and page rendering need.
QTEST_MAIN(QrCodeObjectTest)
#include "QrCodeObjectTest.moc"
