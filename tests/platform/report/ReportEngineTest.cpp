/*
 * Tests the report engine on a receipt template. It covers reading and writing the template XML
 * with unknown content kept, refusing to save what couldn't be read back, and laying out guest
 * rows over several pages or one growing roll. It also exports or prints to PDF and checks the
 * page size and text with external tools when they are found. ReceiptEngineTemplate supplies the
 * template, Data builds the settings set "s" and the guest rows "d" that it reads, and Texts lists
 * a page's text primitives in order for the layout checks.
 */
#include "platform/report/PrintService.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Report;

class ReportEngineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTripKeepsUnknownContent();
    void savingAddsNothingToTextsOrKeptElements_data();
    void savingAddsNothingToTextsOrKeptElements();
    void textXmlCannotHoldIsRefused();
    void newerVersionIsReadOnlyAndMalformedIsAnError();
    void missingFileIsAnEmptyReport();
    void guestRowsLayOut_data();
    void guestRowsLayOut();
    void offsetsAndPrintWhenComeFromTheData();
    void continuousPaperGrowsWithItsContent();
    void pdfHasThePageSizeAndTheText();
    void pdfTextReadsAsIdeographsNotRadicals_data();
    void pdfTextReadsAsIdeographsNotRadicals();

private:
    static Template Receipt();
    // printTimes is copied into every row's PrintTimes, which decides whether the reprint mark
    // prints.
    static ReportData Data(int guests, int printTimes = 0);
    static QStringList Texts(const PreparedPage &page);
};

// The page offsets are expressions over the s data set. The page footer prints page and total, and
// the title band shows its second text only when printWhen holds. Each guest row draws a framed
// name with a line under it, and the master footer prints the amount once after the rows. The page
// footer is declared first, yet the layout tests expect it last on the page.
Template ReceiptEngineTemplate()
{
    const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<receiptReport formatVersion="1" name="t">
  <page width="210" height="99" offsetX='=s."LeftMargin"' offsetY='=s."TopMargin"'/>
  <band kind="pageFooter" height="5">
    <text x="0" y="0" w="50" h="5">[Page()]/[TotalPages()]</text>
  </band>
  <band kind="reportTitle" height="20">
    <text x="10" y="0" w="100" h="10" size="16" bold="1">[s."Title"]</text>
    <text x="150" y="0" w="20" h="6" printWhen='=d."PrintTimes" &gt; 0'>补打</text>
  </band>
  <band kind="masterData" dataset="d" height="10">
    <text x="10" y="0" w="30" h="10" frame="ltrb">[d."Name"]</text>
    <line x1="10" y1="10" x2="200" y2="10" width="0.3"/>
  </band>
  <band kind="masterFooter" height="10">
    <text x="10" y="0" w="100" h="10">[d."RealTotalBig"]</text>
  </band>
</receiptReport>)";
    // Parse errors are dropped here; the tests rely on this template parsing cleanly.
    return ParseTemplate(xml).report;
}

Template ReportEngineTest::Receipt()
{
    return ReceiptEngineTemplate();
}

// s has one row, with LeftMargin as the number 5 and TopMargin as the text 3, so the offset
// expressions must accept either kind. d gets max(guests, 1) rows, so with no guests one row with
// a null Name still prints; every row shares the amount text and printTimes.
ReportData ReportEngineTest::Data(int guests, int printTimes)
{
    ReportData data;
    QueryResult s;
    s.open({QStringLiteral("Title"), QStringLiteral("LeftMargin"), QStringLiteral("TopMargin")});
    s.appendRow({QStringLiteral("旅游团费收款收据"), qlonglong(5), QStringLiteral("3")});
    data.add(QStringLiteral("s"), std::move(s));
    QueryResult d;
    d.open({QStringLiteral("Name"), QStringLiteral("RealTotalBig"), QStringLiteral("PrintTimes")});
    for (int i = 0; i < std::max(guests, 1); ++i)
        d.appendRow({guests == 0 ? QVariant() : QVariant(QStringLiteral("游客%1").arg(i + 1)),
                     QStringLiteral("柒佰元整"), qlonglong(printTimes)});
    data.add(QStringLiteral("d"), std::move(d));
    return data;
}

// Returns the text primitives of one page in the order layout produced them; lines and other kinds
// are skipped.
QStringList ReportEngineTest::Texts(const PreparedPage &page)
{
    QStringList texts;
    for (const Primitive &p : page.primitives) {
        if (p.kind == Primitive::Kind::Text)
            texts.append(p.text);
    }
    return texts;
}

void ReportEngineTest::roundTripKeepsUnknownContent()
{
    // vendor, watermark, margins, keepTogether, rotate and the barcode element are all content the
    // reader doesn't model. Each must appear again in the saved XML, and x="1.25" must keep its
    // written form.
    const QByteArray xml = R"(<receiptReport formatVersion="1" name="x" vendor="later">
  <page width="241" height="93.1" continuous="0" watermark="no"><margins top="1"/></page>
  <band kind="masterHeader" height="6" keepTogether="1">
    <text x="1.25" y="0" w="20" h="6" size="9" rotate="90">[t."MainName"]：[d."MainName"]</text>
    <barcode x="1" y="1" w="10" h="10" kind="qr">[d."ReceiptNO"]</barcode>
  </band>
</receiptReport>)";
    const ReadResult first = ParseTemplate(xml);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    // 93.1 must read back as the same double.
    QCOMPARE(first.report.page.height, 93.1);
    QCOMPARE(first.report.bands.size(), 1);
    QCOMPARE(first.report.bands.at(0).items.at(0).text, QStringLiteral("[t.\"MainName\"]：[d.\"MainName\"]"));

    const QByteArray saved = SerializeTemplate(first.report);
    for (const char *kept : {"vendor=\"later\"", "watermark=\"no\"", "<margins top=\"1\"", "keepTogether=\"1\"",
                             "rotate=\"90\"", "<barcode", "kind=\"qr\"", "x=\"1.25\""})
        QVERIFY2(saved.contains(kept), kept);
    // Saving again changes nothing further.
    QCOMPARE(SerializeTemplate(ParseTemplate(saved).report), saved);
}

void ReportEngineTest::savingAddsNothingToTextsOrKeptElements_data()
{
    // Each row is the content of one reportTitle band. The cases are text items or elements with
    // child elements, text tails and nesting, where whitespace from indenting on save could be
    // read back as content.
    QTest::addColumn<QByteArray>("band");
    QTest::newRow("text object holding only a kept element")
        << QByteArray(R"(<text x="0" y="0"><format kind="money"/></text>)");
    QTest::newRow("kept element inside the text") << QByteArray(R"(<text>[d."Name"]<format/> 元</text>)");
    QTest::newRow("kept element with mixed content") << QByteArray(R"(<note a="1"><b/>tail<c>x</c></note>)");
    QTest::newRow("nested kept elements") << QByteArray(R"(<group><item><sub/></item><item/></group>)");
}

void ReportEngineTest::savingAddsNothingToTextsOrKeptElements()
{
    QFETCH(QByteArray, band);
    const QByteArray xml = R"(<receiptReport><band kind="reportTitle" height="5">)" + band + "</band></receiptReport>";
    const ReadResult first = ParseTemplate(xml);
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));

    // Every save reads back with the same texts and kept content; indentation was once read back
    // into them, growing with each save.
    const QByteArray saved = SerializeTemplate(first.report);
    const ReadResult again = ParseTemplate(saved);
    QVERIFY2(again.error.isEmpty(), qPrintable(again.error));
    const Band &before = first.report.bands.at(0);
    const Band &after = again.report.bands.at(0);
    QCOMPARE(after.items.size(), before.items.size());
    for (qsizetype i = 0; i < before.items.size(); ++i) {
        QCOMPARE(after.items.at(i).text, before.items.at(i).text);
        // unknown.elements holds the elements kept as read; they must match exactly, not only the
        // item texts.
        QCOMPARE(after.items.at(i).unknown.elements, before.items.at(i).unknown.elements);
    }
    QCOMPARE(after.unknown.elements, before.unknown.elements);
    QCOMPARE(SerializeTemplate(again.report), saved);
}

void ReportEngineTest::textXmlCannotHoldIsRefused()
{
    // Declared as UTF-7, "+ameWidng" decodes to an unpaired surrogate in an attribute name: kept as
    // read, it made the next save write a file that no longer reads.
    const ReadResult utf7 = ParseTemplate(
        R"(<?xml version="1.0" encoding="UTF7"?><receiptReport><band kind="reportTitle"><text +ameWidng=""></text></band></receiptReport>)");
    // The whole read is refused: the error carries the invalid-character message and the report is
    // empty.
    QVERIFY(utf7.error.contains(QStringLiteral("无效字符")));
    QVERIFY(utf7.report.isEmpty());

    // A template made in the program with such a text is not saved over the good file.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A.fr3"));
    QString error;
    // A good file is written first, and its bytes are kept for comparison after the failed save.
    QVERIFY(WriteTemplate(Receipt(), path, &error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray good = file.readAll();
    file.close();
    Template broken = Receipt();
    // 0xD800 is an unpaired high surrogate, which XML cannot hold.
    broken.bands[0].items[0].text = QStringLiteral("收据") + QChar(0xD800);
    // The write fails with the not-saved message, the file keeps its good bytes, and no .bak copy
    // is left beside it.
    QVERIFY(!WriteTemplate(broken, path, &error));
    QVERIFY(error.contains(QStringLiteral("未保存")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), good);
    QVERIFY(!QFile::exists(path + QStringLiteral(".bak")));
}

void ReportEngineTest::newerVersionIsReadOnlyAndMalformedIsAnError()
{
    // formatVersion 7 reads without error but is flagged newerVersion, and WriteTemplate then
    // refuses to save it and gives a reason.
    const ReadResult newer =
        ParseTemplate(R"(<receiptReport formatVersion="7"><band kind="masterData" height="5"/></receiptReport>)");
    QVERIFY(newer.error.isEmpty());
    QVERIFY(newer.report.newerVersion);
    QString error;
    QTemporaryDir dir;
    QVERIFY(!WriteTemplate(newer.report, dir.filePath(QStringLiteral("x.fr3")), &error));
    QVERIFY(!error.isEmpty());

    for (const char *bad :
         {"<receiptReport><band kind=\"nonsense\"/></receiptReport>", "<receiptReport><band", "not xml at all", ""}) {
        const ReadResult result = ParseTemplate(bad);
        QVERIFY2(!result.error.isEmpty(), bad);
        QVERIFY(result.report.isEmpty());
    }
}

void ReportEngineTest::missingFileIsAnEmptyReport()
{
    // For a path that doesn't exist, exists is false and there is no error; laying out the empty
    // report gives an empty result.
    const ReadResult result = ReadTemplate(QStringLiteral("/nonexistent/A.fr3"));
    QVERIFY(!result.exists);
    QVERIFY(result.error.isEmpty());
    QVERIFY(result.report.isEmpty());
    QVERIFY(Prepare(result.report, ReportData()).isEmpty());
}

void ReportEngineTest::guestRowsLayOut_data()
{
    QTest::addColumn<int>("guests");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("rowsOnFirstPage");
    // Page 99 mm, footer 5: title 20 + rows of 10 leave room for 7 rows, then the next page.
    QTest::newRow("no guests: one empty row") << 0 << 1 << 1;
    QTest::newRow("two guests") << 2 << 1 << 2;
    // Ten guests put 7 rows on page 1, then 3 rows and the master footer on page 2.
    QTest::newRow("ten guests") << 10 << 2 << 7;
}

void ReportEngineTest::guestRowsLayOut()
{
    QFETCH(int, guests);
    QFETCH(int, pages);
    QFETCH(int, rowsOnFirstPage);
    const PreparedReport prepared = Prepare(Receipt(), Data(guests));
    QCOMPARE(prepared.pages.size(), pages);
    QCOMPARE(prepared.pageSize, QSizeF(210, 99));
    int lines = 0;
    // Each guest row draws one line, so counting lines gives the number of rows on page 1.
    for (const Primitive &p : prepared.pages.at(0).primitives)
        lines += p.kind == Primitive::Kind::Line ? 1 : 0;
    QCOMPARE(lines, rowsOnFirstPage);

    const QStringList texts = Texts(prepared.pages.at(0));
    QCOMPARE(texts.constFirst(), QStringLiteral("旅游团费收款收据"));
    QCOMPARE(texts.constLast(), QStringLiteral("1/%1").arg(pages)); // the page footer, two passes
    if (guests > 0) {
        QVERIFY(texts.contains(QStringLiteral("游客1")));
        // The title at x 10 + offset 5, y 0 + offset 3; the first row right under the title.
        const Primitive &title = prepared.pages.at(0).primitives.at(0);
        // x is 10 + 5 = 15 and y is 0 + 3 = 3, so the text-valued TopMargin is used as the number
        // 3.
        QCOMPARE(title.rect, QRectF(15, 3, 100, 10));
        // Primitive 1 is the first guest row only because the reprint mark isn't printed when
        // printTimes is 0.
        const Primitive &firstRow = prepared.pages.at(0).primitives.at(1);
        QCOMPARE(firstRow.text, QStringLiteral("游客1"));
        // y is the 20 mm title band plus the 3 mm offset, giving 23.
        QCOMPARE(firstRow.rect, QRectF(15, 23, 30, 10));
    }
    // The footer band sits at the bottom of every page, the summary after the last row.
    const QStringList last = Texts(prepared.pages.constLast());
    QVERIFY(last.contains(QStringLiteral("柒佰元整")));
}

void ReportEngineTest::offsetsAndPrintWhenComeFromTheData()
{
    // PrintTimes 0 makes d."PrintTimes" > 0 false, so the reprint text is left out; with 2 it
    // prints.
    const PreparedReport first = Prepare(Receipt(), Data(1, 0));
    QVERIFY(!Texts(first.pages.at(0)).contains(QStringLiteral("补打")));
    const PreparedReport reprint = Prepare(Receipt(), Data(1, 2));
    QVERIFY(Texts(reprint.pages.at(0)).contains(QStringLiteral("补打")));
}

void ReportEngineTest::continuousPaperGrowsWithItsContent()
{
    Template roll = Receipt();
    // On continuous paper the 50 mm height doesn't split the report into pages; the single page
    // takes the height of its content.
    roll.page.continuous = true;
    roll.page.height = 50;
    const PreparedReport prepared = Prepare(roll, Data(10));
    QCOMPARE(prepared.pages.size(), 1);
    // Title 20 + ten rows of 10 + master footer 10 + page footer 5 = 135 mm.
    QCOMPARE(prepared.pageSize.height(), 20.0 + 10 * 10 + 10 + 5);
}

void ReportEngineTest::pdfHasThePageSizeAndTheText()
{
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("receipt.pdf"));
    QString error;
    // The export runs, and its file size is checked, before the tool check, so this part is tested
    // even where the tools are missing.
    QVERIFY2(ExportPdf(Prepare(Receipt(), Data(2)), file, &error), qPrintable(error));
    QVERIFY(QFile(file).size() > 1000);
    if (pdfinfo.isEmpty() || pdftotext.isEmpty())
        QSKIP("poppler-utils not installed");
    QProcess info;
    info.start(pdfinfo, {file});
    QVERIFY(info.waitForFinished(30000));
    const QString infoText = QString::fromUtf8(info.readAllStandardOutput());
    // 210 x 99 mm is 595.3 x 280.6 points; the writer rounds to whole points.
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(infoText);
    QVERIFY2(size.hasMatch(), qPrintable(infoText));
    QVERIFY(std::abs(size.captured(1).toDouble() - 595.3) < 1);
    QVERIFY(std::abs(size.captured(2).toDouble() - 280.6) < 1);
    QProcess text;
    // Passing - makes pdftotext write the text to standard output.
    text.start(pdftotext, {file, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    QVERIFY2(content.contains(QStringLiteral("旅游团费收款收据")), qPrintable(content));
    QVERIFY(content.contains(QStringLiteral("柒佰元整")));
}

void ReportEngineTest::pdfTextReadsAsIdeographsNotRadicals_data()
{
    // false exports through ExportPdf, and true goes through PrintToPdf.
    QTest::addColumn<bool>("printed");
    QTest::newRow("the engine's own PDF") << false;
    QTest::newRow("printed to a PDF file") << true;
}

void ReportEngineTest::pdfTextReadsAsIdeographsNotRadicals()
{
    QFETCH(bool, printed);
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("poppler-utils not installed");
    // Characters the CJK fonts draw with the same glyph as a radical.
    const QString lookAlikes = QStringLiteral("小角金人日门车长身");
    // A second s is added with the look-alike title and zero offsets. The check below expects this
    // title, so this s is the one the template reads.
    ReportData data = Data(1);
    QueryResult s;
    s.open({QStringLiteral("Title"), QStringLiteral("LeftMargin"), QStringLiteral("TopMargin")});
    s.appendRow({lookAlikes, qlonglong(0), qlonglong(0)});
    data.add(QStringLiteral("s"), std::move(s));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("receipt.pdf"));
    const PreparedReport prepared = Prepare(Receipt(), data);
    if (printed) {
        // Through the printing module, as the print dialog's "print to file" does.
        const PrintOutcome outcome = PrintToPdf(prepared, file);
        // PrintToPdf must report a printed outcome that names the file written.
        QCOMPARE(outcome.kind, PrintOutcome::Kind::Printed);
        QCOMPARE(outcome.pdfFile, file);
    } else {
        QString error;
        QVERIFY2(ExportPdf(prepared, file, &error), qPrintable(error));
    }
    QProcess text;
    text.start(pdftotext, {file, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(30000));
    const QString content = QString::fromUtf8(text.readAllStandardOutput());
    // The extracted text must hold the same characters that were printed.
    QVERIFY2(content.contains(lookAlikes), qPrintable(content));
    QVERIFY(content.contains(QStringLiteral("柒佰元整")));
}

QTEST_MAIN(ReportEngineTest)
#include "ReportEngineTest.moc"
