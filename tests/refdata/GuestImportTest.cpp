/*
 * Tests for turning a guest list in a .csv, .xls or .xlsx file into a `Sheet`: a header row plus
 * rows of strings, with cells that held numbers marked. The tests then match header captions to
 * guest fields with `MatchColumns`, flag ID card numbers that lost digits by being stored as
 * numbers, and add rows to `tb_Guest` with `Import`, reading `OutcomeText` as the clerk would.
 * Helpers write each input into the shared temporary directory `m_dir`: .xls through `XlsWriter`,
 * and .xlsx assembled entry by entry with QuaZip from fixed package parts plus the sheet under
 * test. Database cases each build their own `AppFixture`, whose `db` and `prompter` are checked
 * after the import.
 */
#include "refdata/GuestImport.h"
#include "AppFixture.h"
#include "platform/widgets/MessageBoxPrompter.h"
#include "platform/xls/XlsWriter.h"
#include "refdata/XlsCells.h"
#include "refdata/XlsCellsFromXlsx.h"

#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <quazip.h>
#include <quazipfile.h>

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace GuestImport;

// Reading guest spreadsheets and adding their rows.
class GuestImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs each private slot as one test function; a slot ending in `_data` fills the table
    // that its namesake reads with QFETCH, once per named row.
    void csvInEitherEncoding_data();
    void csvInEitherEncoding();
    void csvQuotesAndLineBreaks();
    void xlsFirstSheetWithNumbers();
    void numberCellsReadAsTheirDigits_data();
    void numberCellsReadAsTheirDigits();
    void idCardsStoredAsNumbersAreLeftOut_data();
    void idCardsStoredAsNumbersAreLeftOut();
    void badFilesGetAClearMessage_data();
    void badFilesGetAClearMessage();
    void xlsThatUpsetsTheDecoderGetsAMessage();
    void xlsxFirstSheetWithStringsNumbersAndDates();
    void xlsxFormatCodesThatShowDates_data();
    void xlsxFormatCodesThatShowDates();
    void damagedXlsxGetsAClearMessage_data();
    void damagedXlsxGetsAClearMessage();
    void openDialogShowsEveryGuestFile();
    void helperOutputCutShortIsRefused_data();
    void helperOutputCutShortIsRefused();
    void columnsMatchedByHeaderText();
    void importSkipsKnownGuestsAndRepeats();
    void importIsAllOrNothing();

private:
    // Writes the bytes to `name` inside `m_dir` and returns the full path; a file of the same name
    // from an earlier test is overwritten.
    QString write(const QString &name, const QByteArray &bytes);
    // An .xls sheet headed by the columns' captions, with these rows.
    QString writeXls(const QString &name, const QList<XlsColumn> &columns, const QList<QVector<QVariant>> &rows);
    // An .xlsx archive of these parts (name, XML); `sheet` replaces the first sheet's XML.
    QString writeXlsx(const QString &name, const QByteArray &sheet, const QByteArray &sharedStrings = {},
                      const QByteArray &styles = {});
    // One directory for the whole test object, so files from earlier tests stay beside later ones;
    // the dialog test filters names for this reason.
    QTemporaryDir m_dir;
};

QString GuestImportTest::write(const QString &name, const QByteArray &bytes)
{
    // qFatal stops the whole run instead of QVERIFY, because QVERIFY returns void and cannot be
    // used in a function that returns a path.
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QString GuestImportTest::writeXls(const QString &name, const QList<XlsColumn> &columns,
                                  const QList<QVector<QVariant>> &rows)
{
    // The columns give each caption, width and kind; rows are added in order below the caption
    // row, and a failed save aborts the run with the writer's message.
    XlsWriter writer(columns);
    for (const QVector<QVariant> &row : rows)
        writer.addRow(row);
    const QString path = m_dir.filePath(name);
    QString error;
    if (!writer.save(path, &error))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
    return path;
}

namespace {

// Content-type part that declares defaults for .rels and .xml entries, so every XML part below
// needs no entry of its own.
const QByteArray kContentTypes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>)";
// Package relations that lead a reader from the archive root to xl/workbook.xml.
const QByteArray kPackageRelations = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// Two sheets; the first in the workbook is stored as sheet2.xml.
const QByteArray kWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="游客" sheetId="2" r:id="rId2"/><sheet name="旧名单" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// rId1 targets sheet1.xml relatively, while rId2 targets sheet2.xml by an absolute path. A reader
// must resolve both forms and follow the workbook's sheet order through r:id, not file names. The
// shared strings and styles parts are referenced even when `writeXlsx` leaves them out of the
// archive.
const QByteArray kWorkbookRelations = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>)";
// The workbook's second sheet; its text turning up in a result would mean the wrong sheet was
// read.
const QByteArray kOtherSheet =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>不是这一页</t></is></c></row><row r="2"><c r="A2" t="inlineStr"><is><t>x</t></is></c></row></sheetData></worksheet>)";

// Wraps row XML in a minimal worksheet with a single sheetData element.
QByteArray SheetXml(const QByteArray &rows)
{
    return R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
           rows + "</sheetData></worksheet>";
}

} // namespace

QString GuestImportTest::writeXlsx(const QString &name, const QByteArray &sheet, const QByteArray &sharedStrings,
                                   const QByteArray &styles)
{
    const QString path = m_dir.filePath(name);
    // Removes any archive left by an earlier case so each one starts from a fresh file.
    QFile::remove(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        qFatal("cannot create %s", qPrintable(path));
    // All package parts in a fixed order; the caller's sheet becomes sheet2.xml, which the
    // workbook lists first.
    const QList<std::pair<const char *, QByteArray>> parts = {{"[Content_Types].xml", kContentTypes},
                                                              {"_rels/.rels", kPackageRelations},
                                                              {"xl/workbook.xml", kWorkbook},
                                                              {"xl/_rels/workbook.xml.rels", kWorkbookRelations},
                                                              {"xl/worksheets/sheet1.xml", kOtherSheet},
                                                              {"xl/worksheets/sheet2.xml", sheet},
                                                              {"xl/sharedStrings.xml", sharedStrings},
                                                              {"xl/styles.xml", styles}};
    for (const auto &[part, bytes] : parts) {
        // Empty parts are left out of the archive, so a case without shared strings or styles (or
        // with no sheet) produces an archive that lacks those entries.
        if (bytes.isEmpty())
            continue;
        // One QuaZipFile per entry, each closed before the next is opened, since the archive
        // writes its entries one after another.
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QString::fromLatin1(part))) ||
            file.write(bytes) != bytes.size())
            qFatal("cannot write %s", part);
        file.close();
    }
    // Closing the archive finishes it; a reader would otherwise find no complete zip directory.
    zip.close();
    return path;
}

void GuestImportTest::csvInEitherEncoding_data()
{
    // Header captions and one guest, with CRLF line ends; the 18-digit ID card must come back as
    // typed, since CSV cells are text.
    const QString text = QStringLiteral("游客姓名,联系电话,身份证号\r\n张三,13800000000,110101199003074514\r\n");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    // The same text encoded as GBK; `Read` must tell it from UTF-8 without being told.
    QStringEncoder gbk("GBK");
    QTest::newRow("GBK") << QByteArray(gbk.encode(text));
}

void GuestImportTest::csvInEitherEncoding()
{
    QFETCH(QByteArray, bytes);
    Sheet sheet;
    QString error;
    // `Read` returns false and fills `error` on failure; on success the first line becomes
    // `headers` and the rest become `rows`.
    QVERIFY2(Read(write(QStringLiteral("guests.csv"), bytes), &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.headers,
             QStringList({QStringLiteral("游客姓名"), QStringLiteral("联系电话"), QStringLiteral("身份证号")}));
    QCOMPARE(sheet.rows.size(), 1);
    QCOMPARE(sheet.rows.first().first(), QStringLiteral("张三"));
    QCOMPARE(sheet.rows.first().last(), QStringLiteral("110101199003074514"));
}

void GuestImportTest::csvQuotesAndLineBreaks()
{
    // The input splits into four records: a quoted field may hold a comma, a doubled quote becomes
    // one quote, and a newline inside quotes stays in the field. The empty line and the ',,' line
    // each still count as a record, and the last line needs no trailing newline.
    const QList<QStringList> lines = ParseCsv(QStringLiteral("a,\"b,\"\"c\"\"\",\"line\nbreak\"\n\n,,\nlast,row"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringList({QStringLiteral("a"), QStringLiteral("b,\"c\""), QStringLiteral("line\nbreak")}));
    QCOMPARE(lines.at(3), QStringList({QStringLiteral("last"), QStringLiteral("row")}));
}

void GuestImportTest::xlsFirstSheetWithNumbers()
{
    // Only the phone column is of Number kind, so only its value is stored as a double in the
    // workbook.
    XlsWriter writer({{QStringLiteral("姓名"), 100, XlsColumn::Kind::Text},
                      {QStringLiteral("手机"), 100, XlsColumn::Kind::Number},
                      {QStringLiteral("备注"), 100, XlsColumn::Kind::Text}});
    // 13912345678.0 must read back as the digits "13912345678", with no ".0" and no exponent.
    writer.addRow({QStringLiteral("李四"), 13912345678.0, QStringLiteral("素食")});
    // Empty cells still come back as empty strings, keeping the row as wide as the header.
    writer.addRow({QStringLiteral("王五"), QVariant(), QVariant()});
    const QString path = m_dir.filePath(QStringLiteral("guests.xls"));
    QString error;
    QVERIFY(writer.save(path, &error));

    Sheet sheet;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.rows.at(0),
             QStringList({QStringLiteral("李四"), QStringLiteral("13912345678"), QStringLiteral("素食")}));
    QCOMPARE(sheet.rows.at(1), QStringList({QStringLiteral("王五"), QString(), QString()}));
}

void GuestImportTest::numberCellsReadAsTheirDigits_data()
{
    // Each row pairs a double written into a Number cell with the text `Read` must produce for it.
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("mobile") << 13800138000.0 << "13800138000";
    QTest::newRow("with country code") << 8613800138000.0 << "8613800138000";
    QTest::newRow("small whole") << 7.0 << "7";
    QTest::newRow("negative") << -42.0 << "-42";
    QTest::newRow("sixteen digits") << 1234567890123456.0 << "1234567890123456";
    QTest::newRow("fraction") << 1234.5 << "1234.5";
    // A small fraction is written out in decimal, not as 1e-05.
    QTest::newRow("tiny fraction") << 0.00001 << "0.00001";
    // 0.1 + 0.2 is 0.30000000000000004 as a double; rounding to 15 significant digits gives "0.3".
    QTest::newRow("sum as a spreadsheet shows it") << 0.1 + 0.2 << "0.3";
    // Beyond 2^53 a double holds no exact whole number: its 15 significant digits, written out.
    QTest::newRow("eighteen digits") << 110105201503074514.0 << "110105201503075000";
}

void GuestImportTest::numberCellsReadAsTheirDigits()
{
    // The same number reaches the text by two paths, through a whole .xls round trip and through
    // `XlsCells::NumberText` directly, and both must agree.
    QFETCH(double, number);
    QFETCH(QString, text);
    const QString path = writeXls(QStringLiteral("numbers.xls"),
                                  {{QStringLiteral("姓名"), 100, XlsColumn::Kind::Text},
                                   {QStringLiteral("电话"), 100, XlsColumn::Kind::Number},
                                   {QStringLiteral("备注"), 100, XlsColumn::Kind::Text}},
                                  {{QStringLiteral("李四"), number, QStringLiteral("138")}});
    Sheet sheet;
    QString error;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows, QList<QStringList>({{QStringLiteral("李四"), text, QStringLiteral("138")}}));
    // `IsNumberCell(sheet, row, column)` reports cells that held a number in the file, regardless
    // of what their text looks like.
    QVERIFY(IsNumberCell(sheet, 0, 1));
    QVERIFY(!IsNumberCell(sheet, 0, 0));
    QVERIFY(!IsNumberCell(sheet, 0, 2)); // text that looks like a number stays text
    QCOMPARE(XlsCells::NumberText(number), text);
}

void GuestImportTest::idCardsStoredAsNumbersAreLeftOut_data()
{
    // The same guests as a spreadsheet program saves them with the ID card column as numbers (its
    // default for 18 digits) or as text, and as a .csv file (text throughout).
    QTest::addColumn<QString>("file");
    // One flag per data row: whether `IDCardStoredAsNumber` must report that row.
    QTest::addColumn<QList<bool>>("marked");
    // The exact `OutcomeText` expected after the import.
    QTest::addColumn<QString>("outcome");
    // Rows the import must add, each as Name|IDCard|Phone in insertion order.
    QTest::addColumn<QStringList>("added");
    // Advice appended to the outcome whenever rows were left out for this reason; it tells the
    // clerk to set the ID card column to text and retype the numbers.
    const QString fix =
        QStringLiteral("身份证号有18位，存成数字只能保留15位。请在 Excel 中把【身份证号】一列的单元格格式"
                       "设为“文本”，重新输入这些身份证号并保存后再导入。");
    // 张三 and 李四 carry 18-digit numbers that were stored as numbers, so both are flagged and
    // neither counts as added or as a repeat. That leaves two added, zero skipped and two left
    // out. 赵六's 15 digits survive intact, and 孙七's trailing X cannot be a number.
    QTest::newRow("xls, ID card column as numbers")
        << "numbers.xls" << QList<bool>{true, true, false, false}
        << QStringLiteral("导入2条，跳过0条重复，2行身份证号存成了数字未导入\n") + fix
        << QStringList({QStringLiteral("赵六|110105491231002|"), QStringLiteral("孙七|11010519491231002X|139")});
    const QStringList asText = {QStringLiteral("李四|110105201503070012|13800138000"),
                                QStringLiteral("赵六|110105491231002|"), QStringLiteral("孙七|11010519491231002X|139")};
    // Stored as text, all four numbers keep their digits: 张三 matches the guest already in the
    // table and is skipped, and the other three are added.
    QTest::newRow("xls, ID card column as text")
        << "text.xls" << QList<bool>{false, false, false, false} << QStringLiteral("导入3条，跳过1条重复") << asText;
    QTest::newRow("csv") << "guests.csv" << QList<bool>{false, false, false, false}
                         << QStringLiteral("导入3条，跳过1条重复") << asText;
}

void GuestImportTest::idCardsStoredAsNumbersAreLeftOut()
{
    QFETCH(QString, file);
    QFETCH(QList<bool>, marked);
    QFETCH(QString, outcome);
    QFETCH(QStringList, added);
    AppFixture app;
    // A guest already known by ID card; it gets ID 1, so the final query, which lists rows with ID
    // > 1, sees only the added ones.
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark) "
                                          "values ('成人', '张三', '', '110105201503074514', '')")));
    const QList<QVector<QVariant>> guests = {
        {QStringLiteral("张三"), QStringLiteral("110105201503074514"), QString()}, // known
        {QStringLiteral("李四"), QStringLiteral("110105201503070012"), QStringLiteral("13800138000")},
        {QStringLiteral("赵六"), QStringLiteral("110105491231002"), QString()}, // 15 digits survive as a number
        {QStringLiteral("孙七"), QStringLiteral("11010519491231002X"), QStringLiteral("139")}, // text in any column
    };
    QString path;
    if (file.endsWith(QLatin1String(".csv"))) {
        QString text = QStringLiteral("游客姓名,身份证号,联系电话\n");
        for (const QVector<QVariant> &guest : guests)
            text += guest.at(0).toString() + u',' + guest.at(1).toString() + u',' + guest.at(2).toString() + u'\n';
        path = write(file, text.toUtf8());
    } else {
        // Only numbers.xls stores the ID card column as numbers; in both workbooks the phone
        // column is of Number kind.
        const XlsColumn::Kind idKind =
            file == QLatin1String("numbers.xls") ? XlsColumn::Kind::Number : XlsColumn::Kind::Text;
        path = writeXls(file,
                        {{QStringLiteral("游客姓名"), 100, XlsColumn::Kind::Text},
                         {QStringLiteral("身份证号"), 160, idKind},
                         {QStringLiteral("联系电话"), 100, XlsColumn::Kind::Number}},
                        guests);
    }

    Sheet sheet;
    QString error;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    const Mapping mapping = MatchColumns(sheet.headers);
    QList<bool> found;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        found.append(IDCardStoredAsNumber(sheet, mapping, r));
        // No row may contain an 'e', so no number was written out in exponent form.
        QVERIFY2(!sheet.rows.at(r).join(u'|').contains(u'e'), qPrintable(sheet.rows.at(r).join(u'|')));
    }
    QCOMPARE(found, marked);
    // `Mapping` holds one column index per field, with -1 for none; with the ID card column
    // unassigned, no row can be flagged.
    Mapping noIDCard = mapping; // only the column taken as the ID card counts
    noIDCard.at(IDCard) = -1;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r)
        QVERIFY(!IDCardStoredAsNumber(sheet, noIDCard, r));

    // The import uses the same mapping and skips the flagged rows, as the outcome text reports.
    const Outcome result = Import(app.db, sheet, mapping);
    QVERIFY(result.ok);
    QCOMPARE(OutcomeText(result), outcome);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select Name || '|' || IDCard || '|' || Phone from tb_Guest "
                                                  "where ID > 1 order by ID")),
             added);
}

void GuestImportTest::badFilesGetAClearMessage_data()
{
    // File name (its suffix decides how `Read` treats it), its bytes, and a fragment the error
    // message must contain.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    // An empty CSV and a CSV with captions only both give the same no-guest-data message.
    QTest::newRow("empty csv") << "empty.csv" << QByteArray() << "没有游客数据";
    QTest::newRow("headers only") << "headers.csv" << QByteArray("游客姓名,联系电话\n") << "没有游客数据";
    QTest::newRow("broken xls") << "broken.xls" << QByteArray("PK\x03\x04 not a workbook") << "不是有效的";
    QTest::newRow("empty xls") << "empty.xls" << QByteArray() << "不是有效的";
    // Binary bytes in a .csv are refused as not text, rather than read as garbled guests.
    QTest::newRow("binary as csv") << "binary.csv" << QByteArray("\xD0\xCF\x11\xE0\0\0\0", 7) << "不是文本格式";
    // A suffix outside .xls, .xlsx and .csv is refused before any reading.
    QTest::newRow("other suffix") << "guests.ods" << QByteArray("x") << "只能导入";
}

void GuestImportTest::badFilesGetAClearMessage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Sheet sheet;
    QString error;
    QVERIFY(!Read(write(name, bytes), &sheet, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    // A path that does not exist gets the cannot-open message, and the same `sheet` and `error`
    // are reused after a failed read.
    QVERIFY(!Read(m_dir.filePath(QStringLiteral("missing.csv")), &sheet, &error));
    QVERIFY(error.contains(QStringLiteral("无法打开文件")));
}

void GuestImportTest::xlsThatUpsetsTheDecoderGetsAMessage()
{
    // A compound-file header alone, with a directory that is not there: libfreexl read 64 KB from a
    // small stack buffer on it. Only its helper process may fail; the clerk gets a message.
    QByteArray bytes(512, '\xFF');
    // A 512-byte block of 0xFF with the listed bytes laid over it at their offsets.
    const QList<QPair<int, QByteArray>> parts = {{0, QByteArray::fromHex("d0cf11e0a1b11ae10001")},
                                                 {12, QByteArray::fromHex("01000000000000fe")},
                                                 {22, QByteArray::fromHex("f5003e000300fe")},
                                                 {30, QByteArray::fromHex("090006")},
                                                 {41, QByteArray::fromHex("00000001")},
                                                 {159, QByteArray::fromHex("00")}};
    for (const auto &[offset, part] : parts)
        bytes.replace(offset, part.size(), part);
    const QString path = write(QStringLiteral("damaged.xls"), bytes);
    Sheet sheet;
    QString error;
    QVERIFY(!Read(path, &sheet, &error));
    // The message must name the file and be one of the two wordings, and no rows may be left over
    // from the failed read.
    QVERIFY2(error.contains(path) &&
                 (error.contains(QStringLiteral("不是有效的")) || error.contains(QStringLiteral("已损坏"))),
             qPrintable(error));
    QVERIFY(sheet.rows.isEmpty());
}

void GuestImportTest::xlsxFirstSheetWithStringsNumbersAndDates()
{
    // Shared string 3 is rich text in two runs, "张" and "三 " with its space preserved, plus a
    // phonetic run. Only the runs are joined, giving "张三 ".
    const QByteArray strings = R"(<?xml version="1.0" encoding="UTF-8"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="5" uniqueCount="5"><si><t>游客姓名</t></si><si><t>联系电话</t></si><si><t>身份证号</t></si><si><r><rPr><b/></rPr><t>张</t></r><r><t xml:space="preserve">三 </t></r><rPh sb="0" eb="1"><t>ちょう</t></rPh></si><si><t>出发日期</t></si></sst>)";
    // `cellXfs` maps each cell's `s` to a number format: s=1→14, s=2→the custom format 164, s=3→22
    // and s=4→2. The first three show dates, the last a plain number.
    const QByteArray styles = R"(<?xml version="1.0" encoding="UTF-8"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;"/></numFmts><cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="22"/><xf numFmtId="2"/></cellXfs></styleSheet>)";
    // Row 3 is left out and the cells of row 4 come without references; dates in three formats.
    const QByteArray rows =
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c r="D1" t="s"><v>4</v></c><c r="E1" t="inlineStr"><is><t>备注</t></is></c></row>
<row r="2"><c r="A2" t="s"><v>3</v></c><c r="B2"><v>13912345678</v></c><c r="C2"><v>110105201503074514</v></c><c r="D2" s="1"><v>43525</v></c><c r="E2" s="4"><v>12.5</v></c></row>
<row r="4"><c t="inlineStr"><is><r><t>李</t></r><r><t>四</t></r></is></c><c t="str"><f>A1</f><v>13800000000</v></c><c t="inlineStr"><is><t>110101199003074514</t></is></c><c s="2"><v>43526</v></c><c t="b"><v>1</v></c></row>
<row r="5"><c r="A5" t="inlineStr"><is><t>王五</t></is></c><c r="D5" s="3"><v>43527.354166666664</v></c><c r="E5" t="e"><v>#DIV/0!</v></c></row>)";
    // Strings and styles are passed, so this archive holds all eight parts.
    const QString path = writeXlsx(QStringLiteral("游客.xlsx"), SheetXml(rows), strings, styles);

    Sheet sheet;
    QString error;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    // Captions come from shared strings 0, 1, 2 and 4 and from an inline string, in column order.
    QCOMPARE(sheet.headers,
             QStringList({QStringLiteral("游客姓名"), QStringLiteral("联系电话"), QStringLiteral("身份证号"),
                          QStringLiteral("出发日期"), QStringLiteral("备注")}));
    // The sheet's row 3 is absent and yields no empty row, so three data rows remain.
    QCOMPARE(sheet.rows.size(), 3);
    // 43525 is read as the day count that gives 2019-03-01. The 18-digit number keeps 15
    // significant digits, and 12.5 stays "12.5" although its format shows two decimals.
    QCOMPARE(sheet.rows.at(0),
             QStringList({QStringLiteral("张三 "), QStringLiteral("13912345678"), QStringLiteral("110105201503075000"),
                          QStringLiteral("2019-03-01"), QStringLiteral("12.5")}));
    // Row 4's cells have no references and fill columns A to E in order. A formula cell gives its
    // cached value, and a boolean 1 gives "TRUE".
    QCOMPARE(sheet.rows.at(1),
             QStringList({QStringLiteral("李四"), QStringLiteral("13800000000"), QStringLiteral("110101199003074514"),
                          QStringLiteral("2019-03-02"), QStringLiteral("TRUE")}));
    // Missing B5 and C5 read as empty, and an error cell reads as empty. The fraction
    // .354166666664 of a day is 8.5 hours, so 08:30:00 is appended.
    QCOMPARE(sheet.rows.at(2), QStringList({QStringLiteral("王五"), QString(), QString(),
                                            QStringLiteral("2019-03-03 08:30:00"), QString()}));
    // Numbers are marked as in an .xls file; texts, formula texts and dates are not.
    const QList<QList<bool>> marked = {
        {false, true, true, false, true}, {false, false, false, false, false}, {false, false, false, false, false}};
    for (int r = 0; r < marked.size(); ++r) {
        for (int c = 0; c < marked.at(r).size(); ++c)
            QVERIFY2(IsNumberCell(sheet, r, c) == marked.at(r).at(c),
                     qPrintable(QStringLiteral("%1,%2").arg(r).arg(c)));
    }
    // The 18-digit ID card number stored as a number lost its last digits: marked, not imported.
    const Mapping mapping = MatchColumns(sheet.headers);
    // Row 0's ID card came from a number cell and is flagged; row 1's came from an inline string
    // and is not.
    QVERIFY(IDCardStoredAsNumber(sheet, mapping, 0));
    QVERIFY(!IDCardStoredAsNumber(sheet, mapping, 1));

    // A file of another name under 所有文件 is known as a workbook by its first bytes.
    const QString renamed = m_dir.filePath(QStringLiteral("游客.dat"));
    QVERIFY(QFile::copy(path, renamed));
    Sheet again;
    QVERIFY2(Read(renamed, &again, &error), qPrintable(error));
    QCOMPARE(again.rows, sheet.rows);
}

void GuestImportTest::xlsxFormatCodesThatShowDates_data()
{
    using XlsCellsFromXlsx::Shown;
    // A number format code and how `ShownByFormatCode` must classify it.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("shown");
    QTest::newRow("general") << "General" << int(Shown::Number);
    QTest::newRow("money") << "#,##0.00_);[Red](#,##0.00)" << int(Shown::Number);
    QTest::newRow("scientific") << "0.00E+00" << int(Shown::Number);
    // Letters inside quotes, like the d of " days", are literal text and do not make a date.
    QTest::newRow("quoted letters") << "0.00\" days\"" << int(Shown::Number);
    // A backslash makes the next letter literal, so "0\d" still shows a number.
    QTest::newRow("escaped letter") << "0\\d" << int(Shown::Number);
    QTest::newRow("date") << "yyyy-mm-dd" << int(Shown::Date);
    QTest::newRow("chinese date") << "yyyy\"年\"m\"月\"d\"日\";@" << int(Shown::Date);
    // The bracketed locale tag is skipped, and the month letters alone make the code a date.
    QTest::newRow("locale and month") << "[$-804]mmmm" << int(Shown::Date);
    QTest::newRow("date and time") << "yyyy/m/d h:mm" << int(Shown::DateTime);
    QTest::newRow("time") << "h:mm:ss AM/PM" << int(Shown::Time);
    // Bracketed elapsed hours count as time, like h:mm:ss.
    QTest::newRow("elapsed") << "[h]:mm" << int(Shown::Time);
}

void GuestImportTest::xlsxFormatCodesThatShowDates()
{
    QFETCH(QString, code);
    QFETCH(int, shown);
    // The enum travels through the data table as an int and is compared as one.
    QCOMPARE(int(XlsCellsFromXlsx::ShownByFormatCode(code)), shown);
}

void GuestImportTest::damagedXlsxGetsAClearMessage_data()
{
    // A name for the kind of damage, chosen in the branches below, and the message fragment
    // expected; an empty fragment accepts either of two wordings.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("not an archive") << "not an archive"
                                    << "不是有效的 Excel 2007+ 文件（.xlsx）";
    QTest::newRow("archive cut short") << "cut short"
                                       << "";
    QTest::newRow("a byte changed") << "byte changed"
                                    << "已损坏";
    QTest::newRow("archive without a workbook") << "no workbook"
                                                << "不是有效的 Excel 2007+ 文件（.xlsx）";
    QTest::newRow("sheet XML broken") << "broken xml"
                                      << "已损坏";
    QTest::newRow("shared string missing") << "string index"
                                           << "已损坏";
    QTest::newRow("bad cell reference") << "bad reference"
                                        << "已损坏";
    QTest::newRow("number that is none") << "bad number"
                                         << "已损坏";
    QTest::newRow("entities") << "entities"
                              << "已损坏";
    QTest::newRow("sheet that unpacks to 300 MB") << "zip bomb"
                                                  << "过大";
    QTest::newRow("cells far apart") << "far cells"
                                     << "过大";
}

void GuestImportTest::damagedXlsxGetsAClearMessage()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    // A valid one-guest sheet that most branches start from or damage.
    const QByteArray good = SheetXml(R"(<row r="1"><c r="A1" t="inlineStr"><is><t>游客姓名</t></is></c></row>)"
                                     R"(<row r="2"><c r="A2" t="inlineStr"><is><t>张三</t></is></c></row>)");
    QString path;
    if (how == QLatin1String("not an archive")) {
        // Only the zip signature followed by plain text, with no archive structure behind it.
        path = write(QStringLiteral("guests.xlsx"), "PK\x03\x04 but nothing more");
    } else if (how == QLatin1String("cut short") || how == QLatin1String("byte changed")) {
        QByteArray padded = good;
        // Two hundred extra rows make the sheet entry large enough that cutting the file in half
        // or changing one byte lands inside it.
        padded.insert(padded.indexOf("</sheetData>"),
                      QByteArray(R"(<row r="3"><c r="A3" t="inlineStr"><is><t>李四</t></is></c></row>)").repeated(200));
        QFile file(writeXlsx(QStringLiteral("guests.xlsx"), padded));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        if (how == QLatin1String("cut short")) {
            bytes.truncate(bytes.size() / 2);
        } else {
            // The damaged byte sits 40 bytes after the start of the entry name's first occurrence;
            // XOR with 0x55 flips four bits, so the byte always differs from the original.
            const qsizetype at = bytes.indexOf("xl/worksheets/sheet2.xml") + 40; // inside the sheet's data
            bytes[at] = char(bytes.at(at) ^ 0x55);
        }
        path = write(QStringLiteral("guests.xlsx"), bytes);
    } else if (how == QLatin1String("no workbook")) {
        // A valid zip that holds only a text file and no workbook.
        QuaZip zip(m_dir.filePath(QStringLiteral("guests.xlsx")));
        QVERIFY(zip.open(QuaZip::mdCreate));
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("readme.txt"))));
        file.write("hello");
        file.close();
        zip.close();
        path = zip.getZipName();
    } else if (how == QLatin1String("broken xml")) {
        // good ends with "</sheetData></worksheet>" (24 characters); dropping 20 leaves "</sh",
        // and an unclosed cell follows it.
        path = writeXlsx(QStringLiteral("guests.xlsx"), good.left(good.size() - 20) + "<row><c></row>");
    } else if (how == QLatin1String("string index")) {
        // A shared-string index of 7 where only index 0 exists.
        path = writeXlsx(
            QStringLiteral("guests.xlsx"), SheetXml(R"(<row><c t="s"><v>7</v></c></row>)"),
            R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>a</t></si></sst>)");
    } else if (how == QLatin1String("bad reference")) {
        // A four-letter column reference, beyond the last column XFD that the far-cells case uses.
        path = writeXlsx(QStringLiteral("guests.xlsx"), SheetXml(R"(<row r="1"><c r="ZZZZ1"><v>1</v></c></row>)"));
    } else if (how == QLatin1String("bad number")) {
        // A comma as decimal separator is not a valid number in sheet XML.
        path = writeXlsx(QStringLiteral("guests.xlsx"), SheetXml(R"(<row r="1"><c r="A1"><v>1,5</v></c></row>)"));
    } else if (how == QLatin1String("entities")) {
        // Nested entities would expand the cell to 4 × 10 × 10 × 10 × 10 = 40,000 characters; the
        // reader must refuse the file as damaged rather than expand them.
        path = writeXlsx(
            QStringLiteral("guests.xlsx"),
            R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>)"
            R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row><c t="inlineStr"><is><t>&d;&d;&d;&d;</t></is></c></row></sheetData></worksheet>)");
    } else if (how == QLatin1String("zip bomb")) {
        QByteArray huge = good;
        // 300 MB of spaces compress to under 2 MB, which the next check confirms, so only the
        // unpacked size can trip the too-large message.
        huge.insert(huge.indexOf("</sheetData>"), QByteArray(300 * 1024 * 1024, ' '));
        path = writeXlsx(QStringLiteral("guests.xlsx"), huge);
        QVERIFY(QFileInfo(path).size() < 2 * 1024 * 1024);
    } else if (how == QLatin1String("far cells")) {
        QByteArray rows;
        // Each of 400 rows has a cell in column A and one in XFD, the 16384th column. A full grid
        // would need 400 × 16384 = 6,553,600 cells, so the reader must refuse with the too-large
        // message.
        for (int r = 1; r <= 400; ++r)
            rows += QStringLiteral(
                        R"(<row r="%1"><c r="A%1" t="inlineStr"><is><t>x</t></is></c><c r="XFD%1"><v>1</v></c></row>)")
                        .arg(r)
                        .toUtf8();
        path = writeXlsx(QStringLiteral("guests.xlsx"), SheetXml(rows));
    }
    Sheet sheet;
    QString error;
    // Every kind of damage must fail the read, name the file and leave `sheet.rows` empty.
    QVERIFY(!Read(path, &sheet, &error));
    QVERIFY2(error.contains(path), qPrintable(error));
    if (message.isEmpty()) // cut short: either not an archive any more, or a damaged one
        QVERIFY2(error.contains(QStringLiteral("不是有效的")) || error.contains(QStringLiteral("已损坏")),
                 qPrintable(error));
    else
        QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(sheet.rows.isEmpty());
}

void GuestImportTest::openDialogShowsEveryGuestFile()
{
    // One file of each suffix the filters list, plus a .txt file that only "all files" may show.
    for (const char *name : {"a.xls", "b.xlsx", "c.csv", "d.txt"})
        write(QString::fromLatin1(name), "x");
    auto dialog = MessageBoxPrompter::MakeOpenDialog(nullptr, OpenFilter());
    // The non-native dialog has the "listView" child that the lambda below reads.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setDirectory(m_dir.path());
    QCOMPARE(dialog->nameFilters(),
             QStringList({QStringLiteral("游客表格 (*.xls *.xlsx *.csv)"), QStringLiteral("Excel 97-2003 (*.xls)"),
                          QStringLiteral("Excel 2007+ (*.xlsx)"), QStringLiteral("CSV (*.csv)"),
                          QStringLiteral("所有文件 (*)")}));
    // The file list fills in asynchronously, so this polls up to 100 times at 20 ms (about two
    // seconds) until the view lists something, then returns the names sorted.
    auto shown = [&dialog] {
        QStringList names;
        auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
        for (int i = 0; i < 100 && names.isEmpty(); ++i) {
            QTest::qWait(20);
            for (int r = 0; r < list->model()->rowCount(list->rootIndex()); ++r)
                names.append(list->model()->index(r, 0, list->rootIndex()).data().toString());
        }
        names.sort();
        return names;
    };
    dialog->show();
    // The pattern keeps only this test's four files out of everything earlier tests left in
    // `m_dir`; under the first filter the .txt file must be hidden.
    QTRY_COMPARE(shown().filter(QRegularExpression(QStringLiteral("^[abcd]\\."))),
                 QStringList({QStringLiteral("a.xls"), QStringLiteral("b.xlsx"), QStringLiteral("c.csv")}));
    dialog->selectNameFilter(QStringLiteral("所有文件 (*)"));
    QTRY_VERIFY(shown().contains(QStringLiteral("d.txt")));
}

void GuestImportTest::helperOutputCutShortIsRefused_data()
{
    // Helper output in the form that `XlsCells::Decode` reads, and whether it must be accepted.
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("complete");
    // Encoded rows include an empty row and a cell holding ':' and a newline, which a length
    // prefix lets through unchanged.
    QTest::newRow("complete") << XlsCells::Encode(
                                     {{QStringLiteral("游客姓名"), QString()}, {}, {QStringLiteral("a:b\nc")}})
                              << true;
    // Empty output is complete: zero rows.
    QTest::newRow("nothing") << QByteArray() << true;
    // "12:" gives the UTF-8 byte length of the cell (four characters of three bytes each), and a
    // row must end in a newline.
    QTest::newRow("row without its end") << QByteArray("12:游客姓名") << false;
    // Only 6 of the announced 12 bytes follow before the newline.
    QTest::newRow("cell cut short") << QByteArray("12:游客\n") << false;
    QTest::newRow("no length") << QByteArray(":x\n") << false;
    QTest::newRow("length not a number") << QByteArray("1x:a\n") << false;
    QTest::newRow("negative length") << QByteArray("-1:\n") << false;
    // ':' marks a text cell and '#' a number cell: 张三 is 6 bytes and the phone 11 digits. The
    // second row holds one empty number cell.
    QTest::newRow("number cells marked") << QByteArray("6:张三11#13800138000\n0#\n") << true;
    QTest::newRow("other mark") << QByteArray("1;a\n") << false;
    // A length that overflows any integer is refused rather than wrapped.
    QTest::newRow("length too large") << QByteArray("99999999999999999999999:a\n") << false;
}

void GuestImportTest::helperOutputCutShortIsRefused()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, complete);
    QList<QStringList> rows;
    XlsCells::NumberCells numbers;
    // Decode returns whether the whole output was well formed.
    QCOMPARE(XlsCells::Decode(output, &rows, &numbers), complete);
    if (complete) {
        // Accepted output must encode back byte for byte, with one `NumberCells` entry per row.
        QCOMPARE(XlsCells::Encode(rows, numbers), output);
        QCOMPARE(numbers.size(), rows.size());
    } else {
        // Refused output leaves neither rows nor number marks behind, so nothing partial reaches
        // the sheet.
        QVERIFY(rows.isEmpty());
        QVERIFY(numbers.isEmpty());
    }
}

void GuestImportTest::columnsMatchedByHeaderText()
{
    // Captions are trimmed before matching, so " 身份证号 " at index 1 matches; "序号" matches no field.
    const Mapping mapping = MatchColumns({QStringLiteral("序号"), QStringLiteral(" 身份证号 "), QStringLiteral("姓名"),
                                          QStringLiteral("备注"), QStringLiteral("游客姓名")});
    QCOMPARE(mapping.at(Name), 4); // the full caption wins over the short form
    QCOMPARE(mapping.at(IDCard), 1);
    QCOMPARE(mapping.at(Remark), 3);
    // Fields with no matching caption map to -1.
    QCOMPARE(mapping.at(Phone), -1);
    QCOMPARE(mapping.at(Years), -1);
}

void GuestImportTest::importSkipsKnownGuestsAndRepeats()
{
    AppFixture app;
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark) "
                                          "values ('成人', '张三', '', '110101199003074514', '')")));
    Sheet sheet;
    // "年龄段" is the caption matched to Years, and the third row gives it a value.
    sheet.headers = {QStringLiteral("游客姓名"), QStringLiteral("身份证号"), QStringLiteral("年龄段")};
    sheet.rows = {
        {QStringLiteral(" 张三 "), QStringLiteral("110101199003074514"), QString()}, // known
        {QStringLiteral("张三"), QString(), QString()},                              // no number: someone else
        {QStringLiteral("O'Neil \"小\""), QString(), QStringLiteral("儿童")},
        {QStringLiteral("O'Neil \"小\""), QString(), QStringLiteral("儿童")}, // repeated in the file
        {QStringLiteral("   "), QStringLiteral("123"), QString()},            // no name
    };
    const Outcome outcome = Import(app.db, sheet, MatchColumns(sheet.headers));
    QVERIFY(outcome.ok);
    // Two added (张三 without a number, and one O'Neil), two skipped (the known guest and the
    // repeat), one nameless (the row of spaces).
    QCOMPARE(outcome.added, 2);
    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(outcome.nameless, 1);
    QCOMPARE(OutcomeText(outcome), QStringLiteral("导入2条，跳过2条重复，1行没有游客姓名未导入"));
    // With no nameless rows the outcome text ends after the skipped count.
    QCOMPARE(OutcomeText({true, 5, 0, 0}), QStringLiteral("导入5条，跳过0条重复"));
    // Both quote kinds in the name are stored as typed. Rows without an age group get 成人, the same
    // value as the row inserted by hand.
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select Years || '|' || Name || '|' || IDCard from tb_Guest "
                                                  "order by ID")),
             QStringList({QStringLiteral("成人|张三|110101199003074514"), QStringLiteral("成人|张三|"),
                          QStringLiteral("儿童|O'Neil \"小\"|")}));
}

void GuestImportTest::importIsAllOrNothing()
{
    AppFixture app;
    // A trigger that aborts any insert whose name is 坏, so the third row fails after 甲 and 乙 were
    // inserted.
    QVERIFY(!app.db.ExecSQL(QStringLiteral("create trigger refuse before insert on tb_Guest when new.Name = '坏' "
                                           "begin select raise(abort, 'refused'); end")));
    Sheet sheet;
    sheet.headers = {QStringLiteral("游客姓名")};
    sheet.rows = {{QStringLiteral("甲")}, {QStringLiteral("乙")}, {QStringLiteral("坏")}};
    Mapping mapping = MatchColumns(sheet.headers);
    // The failure rolls back the whole import, leaving the table empty, and shows one error
    // prompt.
    QVERIFY(!Import(app.db, sheet, mapping).ok);
    QCOMPARE(app.prompter.count(QStringLiteral("错误")), 1);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select count(*) from tb_Guest")), QStringList(QStringLiteral("0")));

    // With no name column the import fails before any insert, and the error count stays at 1, so
    // no further error prompt appears.
    mapping.at(Name) = -1; // no name column chosen: nothing happens
    QVERIFY(!Import(app.db, sheet, mapping).ok);
    QCOMPARE(app.prompter.count(QStringLiteral("错误")), 1);
}

QTEST_MAIN(GuestImportTest)
#include "GuestImportTest.moc"
