/*
 * Tests XlsWriter, XlsSharedStrings and XlsCompoundFile by building workbooks and checking the
 * bytes and values that come back. Cell values, sheet names and dimensions are read through
 * libfreexl. Formats, outline levels, column widths and reader warnings are read by an xlrd script
 * run in a child Python process, and those tests are skipped when no such interpreter is found.
 * The compound-file sector maps, the splitting of shared strings and the row index are checked by
 * parsing the raw structures by hand. The helpers at the top wrap each of these reading paths, and
 * largeMasterDetailWorkbook builds the two-sheet workbook that two tests share. Most tests fill a
 * writer with addRow and addDetailRows, call save into a temporary folder, and only then open the
 * file.
 */
#include "platform/xls/XlsWriter.h"
#include "platform/xls/XlsCompoundFile.h"
#include "platform/xls/XlsSharedStrings.h"

#include <freexl.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <limits>

namespace {

using Kind = XlsColumn::Kind;

// The width defaults to 100. The xlrd test expects a width w to come back as w * 256 / 7, so 100
// comes back as 3,657.
XlsColumn column(const QString &caption, Kind kind, int width = 100)
{
    return XlsColumn{caption, width, kind};
}

// Reads a written file back through libfreexl. A cell comes back as a null QVariant (no cell), a double
// (any number), or a QString (text); anything else (a date, say) comes back as "?type N" so that a
// comparison fails visibly.
class FreeXlReader
{
public:
    // Opens the file at once. Check isOpen before any other call, because the other methods pass
    // m_handle straight to freexl.
    explicit FreeXlReader(const QString &path)
    {
        // freexl can return FREEXL_OK with no handle when it could not parse the workbook.
        m_open = freexl_open(QFile::encodeName(path).constData(), &m_handle) == FREEXL_OK && m_handle;
    }
    // Closes only a handle that freexl actually returned, so a failed open closes nothing.
    ~FreeXlReader()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    // Not copyable, because two copies would close the same handle twice.
    FreeXlReader(const FreeXlReader &) = delete;
    FreeXlReader &operator=(const FreeXlReader &) = delete;

    bool isOpen() const { return m_open; }

    // Returns the requested workbook property. When freexl reports an error it returns the largest
    // unsigned instead, so a QCOMPARE against a real value fails rather than matching the 0 the
    // value started from.
    unsigned info(unsigned short what) const
    {
        unsigned value = 0;
        return freexl_get_info(m_handle, what, &value) == FREEXL_OK ? value : std::numeric_limits<unsigned>::max();
    }
    // Sheet index is zero-based. A failure gives "?", which no expected sheet name equals.
    QString sheetName(int sheet) const
    {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(sheet), &name) != FREEXL_OK || !name)
            return QStringLiteral("?");
        return QString::fromUtf8(name);
    }
    // dimensions and cell read from whichever sheet was selected last.
    bool select(int sheet)
    {
        return freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(sheet)) == FREEXL_OK;
    }
    // Rows and columns of the selected sheet, counted (not zero-based).
    QPair<unsigned, unsigned> dimensions() const
    {
        unsigned rows = 0;
        unsigned short columns = 0;
        // On error both counts are 0.
        if (freexl_worksheet_dimensions(m_handle, &rows, &columns) != FREEXL_OK)
            return {0u, 0u};
        return {rows, columns};
    }
    // Row and column are zero-based, and in these tests row 0 holds the column header.
    QVariant cell(unsigned row, unsigned column) const
    {
        FreeXL_CellValue value;
        // A failed lookup comes back as the text "?error" rather than as null, so it can never
        // pass for an empty cell.
        if (freexl_get_cell_value(m_handle, row, static_cast<unsigned short>(column), &value) != FREEXL_OK)
            return QStringLiteral("?error");
        switch (value.type) {
        case FREEXL_CELL_NULL:
            return {};
        // Integers are widened to double, so a test compares every number the same way whatever
        // record type the writer chose for it.
        case FREEXL_CELL_INT:
            return double(value.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return value.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
            return QString::fromUtf8(value.value.text_value);
        default:
            return QStringLiteral("?type %1").arg(value.type);
        }
    }

private:
    // m_open is false both when the open fails and when freexl reports success without giving a
    // handle.
    const void *m_handle = nullptr;
    bool m_open = false;
};

// Finds a Python 3 that has xlrd (the Debian package installs it for the system interpreter, which
// may not be the first python3 on PATH). Empty when there is none.
QString pythonWithXlrd()
{
    // The search runs once per process. Later calls return the cached result, including an empty
    // one.
    static const QString found = [] {
        const QStringList candidates{QStandardPaths::findExecutable(QStringLiteral("python3")),
                                     QStringLiteral("/usr/bin/python3")};
        // The python3 found on PATH is tried first, then the system interpreter. An empty or
        // non-executable candidate is skipped.
        for (const QString &python : candidates) {
            if (python.isEmpty() || !QFileInfo(python).isExecutable())
                continue;
            QProcess probe;
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
            // A candidate qualifies only if "import xlrd" exits normally with status 0 within 60
            // seconds. A timeout counts as a failure.
            if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return python;
        }
        return QString();
    }();
    return found;
}

// Opens a file with xlrd, which also checks the container's sector chains and the record structure,
// and prints what the test asks about as JSON. Arguments: the file, then "sheet,row,column" per cell.
const char *const kXlrdScript = R"PY(
import io, json, sys, xlrd
log = io.StringIO()
book = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=log, verbosity=1)
out = {
    "complaints": [l for l in log.getvalue().splitlines() if "WARNING" in l or "ERROR" in l or "NOTE !!!" in l],
    "biff": book.biff_version,
    "codepage": book.codepage,
    "sheets": [[s.name, s.nrows, s.ncols] for s in book.sheets()],
    "cells": [],
}
for wanted in sys.argv[2:]:
    s, r, c = (int(x) for x in wanted.split(","))
    sheet = book.sheet_by_index(s)
    cell = sheet.cell(r, c)
    xf = book.xf_list[cell.xf_index]
    row = sheet.rowinfo_map.get(r)
    col = sheet.colinfo_map.get(c)
    out["cells"].append({
        "type": cell.ctype, "value": cell.value,
        "format": book.format_map[xf.format_key].format_str,
        "bold": book.font_list[xf.font_index].bold,
        "level": row.outline_level if row else 0,
        "width": col.width if col else -1,
    })
print(json.dumps(out))
)PY";

// Runs kXlrdScript on `file` for the given "sheet,row,column" cells; an empty object on failure, with
// the reason in *failure.
QJsonObject runXlrd(const QString &python, const QString &file, const QStringList &cells, QString *failure)
{
    QProcess process;
    // The script goes in as the -c argument, so sys.argv[1] is the workbook path and the
    // "sheet,row,column" strings follow it.
    process.start(python, QStringList{QStringLiteral("-c"), QString::fromUtf8(kXlrdScript), file} + cells);
    // The 300-second limit leaves time for the large workbook. On a crash, timeout or nonzero
    // exit, the child's standard error becomes the reason.
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// Builds a row from a braced list, so mixed QString, double and int values become QVariants in one
// expression.
QVector<QVariant> row(std::initializer_list<QVariant> values)
{
    return QVector<QVariant>(values);
}

// Little-endian fields of a byte array, for the structural checks.
quint16 u16At(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 u32At(const QByteArray &bytes, qint64 offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// One BIFF record of a workbook stream.
struct Record
{
    qint64 position;
    quint16 type;
    QByteArray body;
};

// The records of `stream` up to its zero padding, and where each starts.
QList<Record> records(const QByteArray &stream, QHash<qint64, qsizetype> *byPosition)
{
    QList<Record> list;
    qint64 at = 0;
    // Stops at a record whose type field is 0, which is the zero padding after the last record, or
    // when fewer than 4 bytes remain for a record header.
    while (at + 4 <= stream.size() && u16At(stream, at) != 0) {
        const quint16 size = u16At(stream, at + 2);
        // The key is the record's start offset within the stream. The INDEX and DBCELL checks
        // follow stored offsets through this map to reach records.
        byPosition->insert(at, list.size());
        // A record is a 2-byte type, a 2-byte body length and then the body, so the next record
        // starts 4 + size bytes further on.
        list.append(Record{at, u16At(stream, at), stream.mid(at + 4, size)});
        at += 4 + size;
    }
    return list;
}

// The Workbook stream of a file small enough to need no DIFAT, read by following its FAT chain.
QByteArray workbookStream(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // Sector n starts after the 512-byte header, at byte 512 * (n + 1) of the file, which is read
    // whole into memory.
    auto sector = [&bytes](quint32 n) { return bytes.mid(512 * (qint64(n) + 1), 512); };
    QByteArray fat;
    // Joins the FAT sectors listed in the header's table of 109 entries, up to the count stored at
    // 0x2C. Without DIFAT that table lists every FAT sector.
    for (quint32 i = 0; i < u32At(bytes, 0x2C); ++i)
        fat.append(sector(u32At(bytes, 0x4C + 4 * i)));
    // Reads the directory's first sector. Workbook is its second 128-byte entry, so the entry's
    // start sector sits at 128 + 116 and its size at 128 + 120.
    const QByteArray directory = sector(u32At(bytes, 0x30));
    const quint32 size = u32At(directory, 128 + 120);
    QByteArray stream;
    // Follows the chain through the FAT until the end-of-chain value or until enough bytes are
    // gathered. The truncate below then drops the last sector's padding.
    for (quint32 s = u32At(directory, 128 + 116); s != 0xFFFFFFFE && stream.size() < size;
         s = u32At(fat, 4 * qint64(s)))
        stream.append(sector(s));
    stream.truncate(size);
    return stream;
}

// The large workbook: 70,000 data rows (Sheet1 ends early because the first master with details does
// not fit), about 8.8 MB, so the container needs DIFAT sectors.
constexpr int kPlainBeforeGroup = 65530;
constexpr int kPlainAfterGroup = 4460;
constexpr int kGroupDetails = 6;

QString remark(int i)
{
    // Padding the index to six digits gives every remark the same length, and no two remarks
    // repeat.
    return QStringLiteral("Remark %1: tour group booked through the agency, paid in full")
        .arg(i, 6, 10, QLatin1Char('0'));
}

XlsWriter largeMasterDetailWorkbook()
{
    XlsWriter writer({column(QStringLiteral("单号"), Kind::Text), column(QStringLiteral("备注"), Kind::Text, 300),
                      column(QStringLiteral("金额"), Kind::Money)},
                     {column(QStringLiteral("项目"), Kind::Text), column(QStringLiteral("数量"), Kind::Integer)});
    int n = 0;
    auto master = [&writer, &n] {
        // Master n holds its number zero-padded to 8 digits, remark(n) and n * 1.5, so a test can
        // recompute any master's cells from its index.
        writer.addRow(row({QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0')), remark(n), n * 1.5}));
        ++n;
    };
    for (int i = 0; i < kPlainBeforeGroup; ++i)
        master();
    // After the header and 65,530 plain masters Sheet1 has 65,531 rows. This master, its detail
    // header and 6 details need 8 more, 65,539 in all, which is past 65,536. So the whole group
    // starts Sheet2.
    master();
    QList<QVector<QVariant>> details;
    for (int d = 0; d < kGroupDetails; ++d)
        details.append(row({QStringLiteral("门票 %1").arg(d), d + 1}));
    writer.addDetailRows(details);
    // The rest of the masters follow the group on Sheet2. The last one has index 65,530 + 1 +
    // 4,460 - 1 = 65,990.
    for (int i = 0; i < kPlainAfterGroup; ++i)
        master();
    return writer;
}

} // namespace

class XlsWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writesCellValues_data();
    void writesCellValues();
    void writesDetailsUnderTheirMasterOneColumnRight();
    void continuesOnNewSheetsWithTheHeaderRepeated_data();
    void continuesOnNewSheetsWithTheHeaderRepeated();
    void keepsAMasterWithItsDetailsOnOneSheet();
    void splitsLongStringsAcrossRecords_data();
    void splitsLongStringsAcrossRecords();
    void sharedStringRecordsFollowTheSplittingRules_data();
    void sharedStringRecordsFollowTheSplittingRules();
    void rowIndexPointsAtEveryRowAndCell();
    void writesSmallAndEmptyWorkbooks_data();
    void writesSmallAndEmptyWorkbooks();
    void compoundFileMapsEverySector_data();
    void compoundFileMapsEverySector();
    void refusesMoreThan256Columns_data();
    void refusesMoreThan256Columns();
    void cancelLeavesNoFile_data();
    void cancelLeavesNoFile();
    void unwritablePathGivesAnError_data();
    void unwritablePathGivesAnError();
    void reportsProgressUpToTheFileSize();
    void xlrdReadsTypesFormatsAndOutline();
    void xlrdReadsTheLargeWorkbook();

private:
    // One folder serves the whole test object. Tests reuse fixed file names in it across their
    // data rows.
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }
};

void XlsWriterTest::writesCellValues_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    const QString cjk = QStringLiteral("张三 · 北京青年旅行社");
    // A character beyond the BMP takes two UTF-16 units, so this row checks that the pair survives
    // whole.
    const QString supplementary = QStringLiteral("\U00020000 姓");
    QTest::newRow("latin text") << Kind::Text << QVariant(QStringLiteral("Hello")) << QVariant(QStringLiteral("Hello"));
    QTest::newRow("chinese text") << Kind::Text << QVariant(cjk) << QVariant(cjk);
    QTest::newRow("character beyond the BMP") << Kind::Text << QVariant(supplementary) << QVariant(supplementary);
    QTest::newRow("receipt number keeps its zeros")
        << Kind::Text << QVariant(QStringLiteral("0012345")) << QVariant(QStringLiteral("0012345"));
    // Eighteen digits exceed what a double holds exactly, so this value must stay text and not be
    // read as a number.
    QTest::newRow("18-digit id card number stays text") << Kind::Text << QVariant(QStringLiteral("110105194912310021"))
                                                        << QVariant(QStringLiteral("110105194912310021"));
    // A qlonglong in a Text column comes back as its decimal digits.
    QTest::newRow("phone number given as a number stays text")
        << Kind::Text << QVariant(qlonglong(13800138000)) << QVariant(QStringLiteral("13800138000"));
    QTest::newRow("date in a text column")
        << Kind::Text << QVariant(QDate(2019, 3, 11)) << QVariant(QStringLiteral("2019-03-11"));
    // Both CR LF and a lone CR come back as a single LF.
    QTest::newRow("line breaks become LF")
        << Kind::Text << QVariant(QStringLiteral("a\r\nb\rc")) << QVariant(QStringLiteral("a\nb\nc"));
    QTest::newRow("integer") << Kind::Integer << QVariant(42) << QVariant(42.0);
    QTest::newRow("negative integer") << Kind::Integer << QVariant(-7) << QVariant(-7.0);
    // 9,007,199,254,740 needs 44 bits, far more than 30, yet it must come back exactly.
    QTest::newRow("integer beyond 30 bits")
        << Kind::Integer << QVariant(qlonglong(9007199254740)) << QVariant(9007199254740.0);
    QTest::newRow("money") << Kind::Money << QVariant(1234.5) << QVariant(1234.5);
    QTest::newRow("money in cents") << Kind::Money << QVariant(-0.07) << QVariant(-0.07);
    // 0.1 + 0.2 is a double a little above 0.3. It has more than two decimals, and that exact
    // value must come back.
    QTest::newRow("money beyond two decimals") << Kind::Money << QVariant(0.1 + 0.2) << QVariant(0.1 + 0.2);
    // 100 times this is exactly 10.0, but 10 / 100.0 is another double: it must not take the short form.
    QTest::newRow("money a hair below a cent step")
        << Kind::Money << QVariant(0.09999999999999999) << QVariant(0.09999999999999999);
    // Text in a Money column that parses as a number comes back as the number 88.8.
    QTest::newRow("money given as text") << Kind::Money << QVariant(QStringLiteral("88.80")) << QVariant(88.8);
    QTest::newRow("large money") << Kind::Money << QVariant(123456789.12) << QVariant(123456789.12);
    QTest::newRow("number") << Kind::Number << QVariant(3.14159) << QVariant(3.14159);
    QTest::newRow("half") << Kind::Number << QVariant(0.5) << QVariant(0.5);
    // Text that does not parse as a number stays text, even in a Number column.
    QTest::newRow("text in a number column")
        << Kind::Number << QVariant(QStringLiteral("n/a")) << QVariant(QStringLiteral("n/a"));
    // A null value, a null-typed QString, an empty string, NaN and infinity all leave the cell
    // empty, which the reader returns as a null QVariant.
    QTest::newRow("null") << Kind::Money << QVariant() << QVariant();
    QTest::newRow("null text") << Kind::Text << QVariant(QMetaType(QMetaType::QString)) << QVariant();
    QTest::newRow("empty text") << Kind::Text << QVariant(QString()) << QVariant();
    QTest::newRow("not a number") << Kind::Number << QVariant(qQNaN()) << QVariant();
    QTest::newRow("infinity") << Kind::Money << QVariant(qInf()) << QVariant();
}

void XlsWriterTest::writesCellValues()
{
    QFETCH(Kind, kind);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);

    // A second Text column after the tested one shows that the tested cell did not disturb its
    // neighbour.
    XlsWriter writer({column(QStringLiteral("值"), kind), column(QStringLiteral("后"), Kind::Text)});
    writer.addRow({value, QStringLiteral("end")});
    QString error;
    QVERIFY2(writer.save(path(QStringLiteral("cell.xls")), &error), qPrintable(error));

    FreeXlReader reader(path(QStringLiteral("cell.xls")));
    QVERIFY(reader.isOpen());
    // The file must be BIFF8 and must declare UTF-16LE as its code page.
    QCOMPARE(reader.info(FREEXL_BIFF_VERSION), unsigned(FREEXL_BIFF_VER_8));
    QCOMPARE(reader.info(FREEXL_BIFF_CODEPAGE), unsigned(FREEXL_BIFF_UTF16LE));
    QVERIFY(reader.select(0));
    QCOMPARE(reader.cell(0, 0), QVariant(QStringLiteral("值")));
    QCOMPARE(reader.cell(1, 0), expected);
    QCOMPARE(reader.cell(1, 1), QVariant(QStringLiteral("end")));
}

void XlsWriterTest::writesDetailsUnderTheirMasterOneColumnRight()
{
    XlsWriter writer({column(QStringLiteral("单号"), Kind::Text), column(QStringLiteral("金额"), Kind::Money),
                      column(QStringLiteral("客人"), Kind::Text)},
                     {column(QStringLiteral("项目"), Kind::Text), column(QStringLiteral("数量"), Kind::Integer)});
    writer.addRow(row({QStringLiteral("001"), 100.0, QStringLiteral("王五")}));
    writer.addDetailRows({row({QStringLiteral("门票"), 2}), row({QStringLiteral("午餐"), QVariant()})});
    writer.addDetailRows({row({QStringLiteral("导游"), 1})}); // more details of the same master
    writer.addRow(row({QStringLiteral("002"), 50.0, QStringLiteral("赵六")}));
    writer.addDetailRows({}); // nothing to add: no detail header either
    writer.addRow(row({QStringLiteral("003"), QVariant(), QVariant()}));
    writer.addDetailRows({row({QStringLiteral("住宿"), 3})});
    // rowCount counts masters and details but not headers: 3 masters and 4 details make 7.
    QCOMPARE(writer.rowCount(), 7);
    QString error;
    QVERIFY2(writer.save(path(QStringLiteral("details.xls")), &error), qPrintable(error));

    FreeXlReader reader(path(QStringLiteral("details.xls")));
    QVERIFY(reader.isOpen());
    QCOMPARE(reader.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    QVERIFY(reader.select(0));
    // The sheet has 10 rows: the column header, 3 masters, 2 detail headers and 4 details. It has
    // 3 columns because the details start in column 1 and have two columns.
    QCOMPARE(reader.dimensions(), qMakePair(10u, 3u));
    const QVariant none;
    // Detail rows leave column 0 empty. Master 001 gets a single detail header across both of its
    // addDetailRows calls, and master 002 gets none.
    const QList<QVariantList> expected{
        {QStringLiteral("单号"), QStringLiteral("金额"), QStringLiteral("客人")},
        {QStringLiteral("001"), 100.0, QStringLiteral("王五")},
        {none, QStringLiteral("项目"), QStringLiteral("数量")},
        {none, QStringLiteral("门票"), 2.0},
        {none, QStringLiteral("午餐"), none},
        {none, QStringLiteral("导游"), 1.0},
        {QStringLiteral("002"), 50.0, QStringLiteral("赵六")},
        {QStringLiteral("003"), none, none},
        {none, QStringLiteral("项目"), QStringLiteral("数量")},
        {none, QStringLiteral("住宿"), 3.0},
    };
    for (int r = 0; r < expected.size(); ++r) {
        for (int c = 0; c < 3; ++c)
            QVERIFY2(reader.cell(r, c) == expected.at(r).at(c),
                     qPrintable(QStringLiteral("row %1, column %2").arg(r).arg(c)));
    }
}

void XlsWriterTest::continuesOnNewSheetsWithTheHeaderRepeated_data()
{
    QTest::addColumn<int>("dataRows");
    QTest::addColumn<QList<unsigned>>("rowsPerSheet"); // header included

    // A sheet takes the header and at most 65,535 data rows, 65,536 rows in all. Data row 65,536
    // opens Sheet2, which gets its own header.
    QTest::newRow("one row short of a full sheet") << 65534 << QList<unsigned>{65535};
    QTest::newRow("exactly one full sheet") << 65535 << QList<unsigned>{65536};
    QTest::newRow("one row more") << 65536 << QList<unsigned>{65536, 2};
}

void XlsWriterTest::continuesOnNewSheetsWithTheHeaderRepeated()
{
    QFETCH(int, dataRows);
    QFETCH(QList<unsigned>, rowsPerSheet);

    XlsWriter writer({column(QStringLiteral("序号"), Kind::Integer)});
    for (int i = 0; i < dataRows; ++i)
        writer.addRow({i});
    // The writer knows how many sheets it needs before it saves.
    QCOMPARE(writer.sheetCount(), rowsPerSheet.size());
    QString error;
    QVERIFY2(writer.save(path(QStringLiteral("sheets.xls")), &error), qPrintable(error));

    FreeXlReader reader(path(QStringLiteral("sheets.xls")));
    QVERIFY(reader.isOpen());
    QCOMPARE(reader.info(FREEXL_BIFF_SHEET_COUNT), unsigned(rowsPerSheet.size()));
    // next is the first data value expected on the current sheet, and each sheet adds rows - 1
    // data rows. With 65,536 data rows, Sheet1 ends at value 65,534 and Sheet2 holds 65,535 alone.
    int next = 0;
    for (int s = 0; s < rowsPerSheet.size(); ++s) {
        // Sheets are named Sheet1, Sheet2 and so on, in order.
        QCOMPARE(reader.sheetName(s), QStringLiteral("Sheet%1").arg(s + 1));
        QVERIFY(reader.select(s));
        const unsigned rows = rowsPerSheet.at(s);
        QCOMPARE(reader.dimensions(), qMakePair(rows, 1u));
        QCOMPARE(reader.cell(0, 0), QVariant(QStringLiteral("序号")));
        QCOMPARE(reader.cell(1, 0), QVariant(double(next)));
        next += int(rows) - 1;
        QCOMPARE(reader.cell(rows - 1, 0), QVariant(double(next - 1)));
    }
    QCOMPARE(next, dataRows);
}

void XlsWriterTest::keepsAMasterWithItsDetailsOnOneSheet()
{
    const XlsWriter writer = largeMasterDetailWorkbook();
    // Two sheets, because the detail group does not fit at the end of Sheet1.
    QCOMPARE(writer.sheetCount(), 2);
    const QString file = path(QStringLiteral("large.xls"));
    QString error;
    QVERIFY2(writer.save(file, &error), qPrintable(error));
    // Past 109 FAT sectors (7,087,104 bytes of stream) the FAT is listed in DIFAT sectors as well.
    QVERIFY(QFileInfo(file).size() > 7200000);

    FreeXlReader reader(file);
    QVERIFY(reader.isOpen());
    QCOMPARE(reader.info(FREEXL_BIFF_SHEET_COUNT), 2u);

    // Sheet1 stops after the plain rows: the master with details would not fit whole.
    QVERIFY(reader.select(0));
    QCOMPARE(reader.dimensions(), qMakePair(unsigned(kPlainBeforeGroup + 1), 3u));
    QCOMPARE(reader.cell(0, 2), QVariant(QStringLiteral("金额")));
    const int lastPlain = kPlainBeforeGroup - 1;
    // The last row of Sheet1 is master 65,529, the last plain master, with its number, remark and
    // amount.
    QCOMPARE(reader.cell(kPlainBeforeGroup, 0), QVariant(QStringLiteral("%1").arg(lastPlain, 8, 10, QLatin1Char('0'))));
    QCOMPARE(reader.cell(kPlainBeforeGroup, 1), QVariant(remark(lastPlain)));
    QCOMPARE(reader.cell(kPlainBeforeGroup, 2), QVariant(lastPlain * 1.5));

    QVERIFY(reader.select(1));
    // Sheet2 holds the header, the moved master, its detail header, 6 details and 4,460 plain
    // masters, 4,469 rows in all.
    QCOMPARE(reader.dimensions(), qMakePair(unsigned(1 + 1 + 1 + kGroupDetails + kPlainAfterGroup), 3u));
    QCOMPARE(reader.cell(0, 0), QVariant(QStringLiteral("单号")));
    QCOMPARE(reader.cell(0, 1), QVariant(QStringLiteral("备注")));
    QCOMPARE(reader.cell(1, 0), QVariant(QStringLiteral("%1").arg(kPlainBeforeGroup, 8, 10, QLatin1Char('0'))));
    // The detail header starts in column 1 and leaves column 0 empty.
    QCOMPARE(reader.cell(2, 0), QVariant());
    QCOMPARE(reader.cell(2, 1), QVariant(QStringLiteral("项目")));
    QCOMPARE(reader.cell(2, 2), QVariant(QStringLiteral("数量")));
    for (int d = 0; d < kGroupDetails; ++d) {
        QCOMPARE(reader.cell(3 + d, 0), QVariant());
        QCOMPARE(reader.cell(3 + d, 1), QVariant(QStringLiteral("门票 %1").arg(d)));
        QCOMPARE(reader.cell(3 + d, 2), QVariant(double(d + 1)));
    }
    // The last row index is 3 + 6 + 4,460 - 1 = 4,468, and it holds master 65,990.
    const unsigned last = 3 + kGroupDetails + kPlainAfterGroup - 1;
    const int lastMaster = kPlainBeforeGroup + kPlainAfterGroup;
    QCOMPARE(reader.cell(last, 0), QVariant(QStringLiteral("%1").arg(lastMaster, 8, 10, QLatin1Char('0'))));
    QCOMPARE(reader.cell(last, 1), QVariant(remark(lastMaster)));
}

void XlsWriterTest::splitsLongStringsAcrossRecords_data()
{
    QTest::addColumn<QString>("text");

    // The shared string record holds 8,224 bytes: 8 of counts, then a string's 3-byte header and its
    // characters (one byte each when all are below U+0100, else two).
    const QChar cjk(0x4E2D);
    const QString pair = QStringLiteral("\U00020000");
    // 8 + 3 + 8,213 = 8,224, so the string fills the first record to its last byte.
    QTest::newRow("latin ends the record exactly") << QString(8213, u'a');
    QTest::newRow("latin leaves 1 byte") << QString(8212, u'b');
    QTest::newRow("latin leaves 3 bytes") << QString(8210, u'c');
    // 8,214 characters need one byte more than the record has, so one character moves to the next
    // record.
    QTest::newRow("latin continues by one") << QString(8214, u'd');
    // After the counts and header, 8,213 bytes are free. That holds 4,106 two-byte characters with
    // one byte over, so 4 characters continue.
    QTest::newRow("chinese continues with an odd byte left") << QString(4110, cjk);
    // 4,105 characters end at byte 8,221, leaving 3 bytes. The pair's first unit would fit there
    // but not its second, so the pair has to move whole.
    QTest::newRow("surrogate pair at the boundary") << QString(4105, cjk) + pair + QString(10, cjk);
    // 4,104 characters end at byte 8,219, so the 4-byte pair still fits and one byte is left.
    QTest::newRow("surrogate pair just before the boundary") << QString(4104, cjk) + pair + QString(10, cjk);
}

void XlsWriterTest::splitsLongStringsAcrossRecords()
{
    QFETCH(QString, text);

    XlsWriter writer({column(QStringLiteral("A"), Kind::Text)});
    writer.addRow({text});
    writer.addRow({QStringLiteral("下一个")}); // must start cleanly after the long one
    writer.addRow({QStringLiteral("x")});
    QString error;
    QVERIFY2(writer.save(path(QStringLiteral("strings.xls")), &error), qPrintable(error));

    FreeXlReader reader(path(QStringLiteral("strings.xls")));
    QVERIFY(reader.isOpen());
    QVERIFY(reader.select(0));
    // Row 0 is the header, so the long string is in row 1.
    QCOMPARE(reader.cell(1, 0), QVariant(text));
    QCOMPARE(reader.cell(2, 0), QVariant(QStringLiteral("下一个")));
    QCOMPARE(reader.cell(3, 0), QVariant(QStringLiteral("x")));

    // xlrd decodes each record's piece of a string on its own, so it also notices a split surrogate pair.
    const QString python = pythonWithXlrd();
    if (python.isEmpty())
        QSKIP("python3 with xlrd is not installed");
    QString failure;
    const QJsonObject out = runXlrd(python, path(QStringLiteral("strings.xls")),
                                    {QStringLiteral("0,1,0"), QStringLiteral("0,2,0")}, &failure);
    QVERIFY2(!out.isEmpty(), qPrintable(failure));
    // xlrd must have logged no warning, error or note while it read the file.
    QCOMPARE(out.value(QStringLiteral("complaints")).toArray(), QJsonArray());
    const QJsonArray cells = out.value(QStringLiteral("cells")).toArray();
    QCOMPARE(cells.at(0).toObject().value(QStringLiteral("value")).toString(), text);
    QCOMPARE(cells.at(1).toObject().value(QStringLiteral("value")).toString(), QStringLiteral("下一个"));
}

void XlsWriterTest::sharedStringRecordsFollowTheSplittingRules_data()
{
    QTest::addColumn<QStringList>("strings");

    const QChar cjk(0x4E2D);
    const QString pair = QStringLiteral("\U00020000");
    // 8,211 characters end at byte 8,222. The 2 bytes left cannot hold the next 3-byte header, so
    // "bc" must start a new record.
    QTest::newRow("header would end the record")
        << QStringList{QString(8211, u'a'), QStringLiteral("bc"), QStringLiteral("中文")};
    // 8,210 characters end at byte 8,221. The 3 bytes left hold the header but not its first
    // two-byte character, so the header has to move as well.
    QTest::newRow("wide header with one byte left")
        << QStringList{QString(8210, u'a'), QString(3, cjk), QStringLiteral("x")};
    // 8,208 characters end at byte 8,219. The 5 bytes left hold the header and one UTF-16 unit,
    // but not the whole pair.
    QTest::newRow("pair first with only room for one unit")
        << QStringList{QString(8208, u'a'), pair + QStringLiteral("x"), QStringLiteral("y")};
    // 20,000 bytes of text split into three pieces. The first record takes 4,106 characters, the
    // next takes 4,111 after its flags byte (8,223 bytes are free), and a third record takes the
    // last 1,783.
    QTest::newRow("string over three records") << QStringList{QString(10000, cjk), QStringLiteral("after")};

    // Thousands of short strings, Latin and Chinese, some with supplementary characters, land on every
    // kind of boundary.
    QStringList mixed;
    // A fixed seed makes the 6,000 strings the same on every run.
    quint32 seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < 6000; ++i) {
        // Each string starts with its own index and goes on with non-digits only, so no two
        // strings repeat.
        QString text = QString::number(i);
        const int length = int(next() % 40);
        for (int c = 0; c < length; ++c) {
            // One pick in 20 adds a surrogate pair, 7 add a CJK character and 12 add a lowercase
            // letter.
            const quint32 pick = next() % 20;
            if (pick == 0)
                text += pair;
            else if (pick < 8)
                text += QChar(char16_t(0x4E00 + next() % 0x5000));
            else
                text += QChar(char16_t(u'a' + next() % 26));
        }
        mixed.append(text);
    }
    QTest::newRow("6000 mixed strings") << mixed;
}

// Reads the records back with the strictest reading of the rules: a string's header shares its record
// with its first character (both units of a pair), a record is full before a string continues, the
// continuation starts with a flags byte, every piece decodes on its own, and EXTSST points at the
// starts of its strings.
void XlsWriterTest::sharedStringRecordsFollowTheSplittingRules()
{
    QFETCH(QStringList, strings);

    XlsSharedStrings table;
    for (const QString &text : strings)
        table.add(text);
    table.add(strings.first()); // a repeat is stored once
    // No data row repeats a string, so the table holds exactly one entry per input.
    QCOMPARE(table.size(), strings.size());

    const qint64 streamOffset = 1000;
    QByteArray out("before");
    // The 6-byte prefix puts the table at byte 6 of out. Passing 1000 - 6 = 994 makes the EXTSST
    // positions checked below come out as 1,000 plus the offset within the table. The value 4242
    // must reappear as the first count.
    table.write(out, streamOffset - out.size(), 4242);
    QHash<qint64, qsizetype> byPosition;
    // Parsing starts after the prefix, so record positions count from the table's first byte.
    const QList<Record> list = records(out.mid(6), &byPosition);
    QVERIFY(list.size() >= 2);
    QCOMPARE(list.first().type, quint16(0x00FC));
    QCOMPARE(list.last().type, quint16(0x00FF));
    QCOMPARE(u32At(list.first().body, 0), 4242u);
    QCOMPARE(u32At(list.first().body, 4), quint32(strings.size()));

    qsizetype r = 0;
    // Reading starts after the two 4-byte counts at the start of the first record.
    qint64 at = 8;
    QList<QPair<qint64, qint64>> starts; // stream position, offset in its record (header included)
    for (const QString &expected : strings) {
        QByteArray body = list.at(r).body;
        QVERIFY(body.size() <= 8224);
        // If the previous string ended exactly at the record's end, this string opens the next
        // record.
        if (at == body.size()) {
            body = list.at(++r).body; // a new string starts a record with no flags byte
            QCOMPARE(list.at(r).type, quint16(0x003C));
            at = 0;
        }
        starts.append({streamOffset + list.at(r).position + 4 + at, 4 + at});
        // The header is a 16-bit character count followed by a flags byte: 0 means one byte per
        // character and 1 means two.
        const quint16 length = u16At(body, at);
        const auto flags = quint8(body.at(at + 2));
        QVERIFY(flags == 0 || flags == 1);
        qint64 unit = flags + 1;
        at += 3;
        // A two-byte string that opens with a high surrogate needs 4 bytes after its header for
        // the whole pair. Any other string needs room for just one character.
        const qint64 firstChar = (unit == 2 && expected.size() > 1 && expected.at(0).isHighSurrogate()) ? 4 : unit;
        QVERIFY2(at + firstChar <= body.size(), "header without its first character");
        QString text;
        for (;;) {
            // Takes as many whole units as the record still holds, capped at the characters still
            // missing. An n of 0 would mean a record piece with no characters.
            const qint64 n = std::min<qint64>(length - text.size(), (body.size() - at) / unit);
            QVERIFY(n > 0);
            const QByteArray piece = body.mid(at, n * unit);
            text += unit == 2 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(piece.constData()), n)
                              : QString::fromLatin1(piece);
            at += n * unit;
            if (text.size() == length)
                break;
            QVERIFY2(!text.back().isHighSurrogate(), "surrogate pair split");
            QVERIFY2(body.size() - at < unit, "continued before the record was full");
            body = list.at(++r).body;
            QCOMPARE(list.at(r).type, quint16(0x003C));
            // Each continuation starts with its own flags byte, so a string can change its
            // character width from one piece to the next.
            QVERIFY(quint8(body.at(0)) <= 1);
            unit = quint8(body.at(0)) + 1;
            at = 1;
        }
        QCOMPARE(text, expected);
    }
    QCOMPARE(at, list.at(r).body.size());
    QCOMPARE(r + 2, list.size()); // then EXTSST only

    const QByteArray ext = list.last().body;
    const quint16 perBucket = u16At(ext, 0);
    // Strings per bucket are 8 below 1,024 strings, otherwise 1 + n / 128. For 6,000 strings that
    // is 47 per bucket and 128 buckets.
    QCOMPARE(perBucket, quint16(strings.size() < 1024 ? 8 : 1 + strings.size() / 128));
    // Each bucket is 8 bytes after the 2-byte count, with one bucket per started group of
    // perBucket strings.
    QCOMPARE((ext.size() - 2) / 8, (strings.size() + perBucket - 1) / perBucket);
    for (qsizetype b = 0; b * 8 + 2 < ext.size(); ++b) {
        // Bucket b points at string b * perBucket. It holds that string's absolute stream position
        // as a u32 and its offset within its record as a u16.
        QCOMPARE(qint64(u32At(ext, 2 + 8 * b)), starts.at(b * perBucket).first);
        QCOMPARE(qint64(u16At(ext, 2 + 8 * b + 4)), starts.at(b * perBucket).second);
    }
}

// No reader at hand needs INDEX and DBCELL, so check them against the records they point at: every
// block's DBCELL leads back to its ROW records and on to the first cell of each row.
void XlsWriterTest::rowIndexPointsAtEveryRowAndCell()
{
    XlsWriter writer({column(QStringLiteral("单号"), Kind::Text), column(QStringLiteral("金额"), Kind::Money),
                      column(QStringLiteral("备注"), Kind::Text)},
                     {column(QStringLiteral("项目"), Kind::Text)});
    // 65,600 masters plus their detail rows fill more than one sheet, so both sheets get an index.
    // Masters with i % 1000 == 7 have no cells, every third master has only its amount, and every
    // 500th master gets one detail row and one all-empty detail row.
    for (int i = 0; i < 65600; ++i) {
        if (i % 1000 == 7)
            writer.addRow(row({QVariant(), QVariant(), QVariant()})); // a row without cells
        else if (i % 3 == 0)
            writer.addRow(row({QVariant(), 1.0 * i, QVariant()}));
        else
            writer.addRow(row({QString::number(i), i / 7.0, QStringLiteral("x")}));
        if (i % 500 == 0)
            writer.addDetailRows({row({QStringLiteral("明细")}), row({QVariant()})});
    }
    const QString file = path(QStringLiteral("index.xls"));
    QString error;
    QVERIFY2(writer.save(file, &error), qPrintable(error));
    const QByteArray stream = workbookStream(file);
    // The stream must be over 1.3 MB, which shows the FAT chain gave back the whole stream.
    QVERIFY(stream.size() > 65536 * 20);

    QHash<qint64, qsizetype> at;
    const QList<Record> list = records(stream, &at);
    QList<qint64> sheets;
    // The first field of each 0x0085 record is the stream position of a sheet's BOF.
    for (const Record &rec : list) {
        if (rec.type == 0x0085)
            sheets.append(u32At(rec.body, 0));
    }
    QCOMPARE(sheets.size(), 2);
    auto recordAt = [&](qint64 position) -> const Record * {
        const auto found = at.constFind(position);
        return found == at.constEnd() ? nullptr : &list.at(found.value());
    };
    const QList<quint16> cellTypes{0x00FD, 0x027E, 0x0203};

    for (qint64 sheet : sheets) {
        const Record *bof = recordAt(sheet);
        QVERIFY(bof && bof->type == 0x0809 && u16At(bof->body, 2) == 0x0010);
        const qsizetype bofIndex = at.value(sheet);
        // The INDEX record must come right after the sheet's BOF.
        const Record &index = list.at(bofIndex + 1);
        QCOMPARE(index.type, quint16(0x020B));
        // INDEX holds the first row at offset 4 and one past the last row at offset 8, the
        // position of the default-column-width record at 12, and from 16 on one DBCELL position
        // per block.
        const quint32 rwMic = u32At(index.body, 4);
        const quint32 rwMac = u32At(index.body, 8);
        const Record *defColWidth = recordAt(u32At(index.body, 12));
        QVERIFY(defColWidth && defColWidth->type == 0x0055);
        // The first 0x0200 record after the BOF must carry the same row range.
        qsizetype d = bofIndex;
        while (list.at(d).type != 0x0200)
            ++d;
        QCOMPARE(u32At(list.at(d).body, 0), rwMic);
        QCOMPARE(u32At(list.at(d).body, 4), rwMac);
        // There is one DBCELL per 32 rows, rounded up, so rows 0 to 65,536 need 2,048.
        QCOMPARE(qint64(index.body.size() - 16) / 4, (qint64(rwMac) - rwMic + 31) / 32);

        quint32 expectedRow = rwMic;
        for (qint64 b = 0; 16 + 4 * b < index.body.size(); ++b) {
            const qint64 dbCellPosition = u32At(index.body, 16 + 4 * b);
            const Record *dbCell = recordAt(dbCellPosition);
            QVERIFY(dbCell && dbCell->type == 0x00D7);
            // A DBCELL's first field is the distance back to the first ROW record of its block.
            const qint64 firstRow = dbCellPosition - u32At(dbCell->body, 0);
            QVERIFY(recordAt(firstRow));
            const qsizetype firstRowIndex = at.value(firstRow);
            // After that field comes one 16-bit offset per row, so the body size gives the block's
            // row count.
            const qsizetype rows = (dbCell->body.size() - 4) / 2;
            QVERIFY(rows >= 1 && rows <= 32);
            // The first row's cells start at the first stored offset, counted from 20 bytes past
            // its ROW record. Each following row adds its own offset to where the previous row's
            // cells started.
            qint64 cell = firstRow + 20 + u16At(dbCell->body, 4);
            for (qsizetype k = 0; k < rows; ++k) {
                const Record &rowRecord = list.at(firstRowIndex + k);
                QCOMPARE(rowRecord.type, quint16(0x0208));
                // ROW records follow in row order, one per row, with none skipped, even for rows
                // without cells.
                QCOMPARE(u16At(rowRecord.body, 0), quint16(expectedRow + k));
                if (k > 0)
                    cell += u16At(dbCell->body, 4 + 2 * k);
                const quint16 colMic = u16At(rowRecord.body, 2);
                const quint16 colMac = u16At(rowRecord.body, 4);
                // The row's cells run from the pointer up to the next row's cells (or the DBCELL).
                qsizetype c = at.value(cell, -1);
                QVERIFY(c >= 0);
                quint16 nextColumn = colMic;
                // Walks this row's cell records in order, and their columns must rise.
                while (cellTypes.contains(list.at(c).type) && u16At(list.at(c).body, 0) == expectedRow + k) {
                    QVERIFY(u16At(list.at(c).body, 2) >= nextColumn);
                    nextColumn = u16At(list.at(c).body, 2) + 1;
                    ++c;
                }
                // colMac is one past the last column, so a row with cells must start at colMic and
                // end at colMac - 1.
                if (colMac > colMic) {
                    QCOMPARE(u16At(list.at(at.value(cell)).body, 2), colMic);
                    QCOMPARE(nextColumn, colMac);
                } else {
                    QCOMPARE(list.at(c).position, cell); // no cells: the pointer stays put
                }
            }
            expectedRow += quint32(rows);
        }
        QCOMPARE(expectedRow, rwMac);
    }
}

void XlsWriterTest::writesSmallAndEmptyWorkbooks_data()
{
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<unsigned>("expectedRows");
    QTest::addColumn<unsigned>("expectedColumns");

    // With no columns there is no header, so the sheet is empty.
    QTest::newRow("no columns") << 0 << 0 << 0u << 0u;
    QTest::newRow("header only") << 2 << 0 << 1u << 2u;
    QTest::newRow("one row") << 2 << 1 << 2u << 2u;
}

void XlsWriterTest::writesSmallAndEmptyWorkbooks()
{
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(unsigned, expectedRows);
    QFETCH(unsigned, expectedColumns);

    QList<XlsColumn> list;
    for (int c = 0; c < columns; ++c)
        list.append(column(QStringLiteral("列%1").arg(c), Kind::Integer));
    XlsWriter writer(list);
    for (int r = 0; r < rows; ++r)
        writer.addRow({r, r + 1});
    const QString file = path(QStringLiteral("small.xls"));
    QString error;
    QVERIFY2(writer.save(file, &error), qPrintable(error));

    // A workbook shorter than 4,096 bytes is padded to that size: header, 8 stream sectors, the
    // directory sector and one FAT sector.
    QCOMPARE(QFileInfo(file).size(), 512 * (1 + 8 + 1 + 1));
    FreeXlReader reader(file);
    QVERIFY(reader.isOpen());
    QCOMPARE(reader.info(FREEXL_BIFF_SHEET_COUNT), 1u);
    QVERIFY(reader.select(0));
    QCOMPARE(reader.dimensions(), qMakePair(expectedRows, expectedColumns));
}

void XlsWriterTest::compoundFileMapsEverySector_data()
{
    QTest::addColumn<qint64>("streamSize");
    QTest::addColumn<quint32>("fatSectors");
    QTest::addColumn<quint32>("difatSectors");

    // Streams below 4,096 bytes are padded to that size. 100 bytes take 8 sectors and 4,097 take
    // 9, and one FAT sector maps either file.
    QTest::newRow("tiny, padded") << qint64(100) << 1u << 0u;
    QTest::newRow("just over the cutoff") << qint64(4097) << 1u << 0u;
    // 7,087,104 bytes are 13,842 sectors. Adding the directory and 109 FAT sectors gives 13,952 =
    // 109 * 128 entries, exactly what 109 FAT sectors listed in the header can map.
    QTest::newRow("largest without DIFAT") << qint64(7087104) << 109u << 0u;
    // One byte more needs a 110th FAT sector, which the header cannot list, so one DIFAT sector
    // lists it.
    QTest::newRow("smallest with DIFAT") << qint64(7087105) << 110u << 1u;
    // The header's 109 entries plus one DIFAT sector's 127 list 236 FAT sectors. Then 29,970
    // stream sectors, the directory, the DIFAT sector and 236 FAT sectors fill 30,208 = 236 * 128
    // entries.
    QTest::newRow("one DIFAT sector full") << qint64(15344640) << 236u << 1u;
    QTest::newRow("second DIFAT sector") << qint64(15344641) << 237u << 2u;
    // The stream takes 195,313 sectors, and 1,429 FAT sectors past the header need 12 DIFAT
    // sectors at 127 each. With the directory and 1,538 FAT sectors that fills 196,864 = 1,538 *
    // 128 entries exactly.
    QTest::newRow("100 MB") << qint64(100000000) << 1538u << 12u;
}

// Walks the header, DIFAT and FAT the way a reader does and checks that every sector of the file is
// accounted for exactly once.
void XlsWriterTest::compoundFileMapsEverySector()
{
    QFETCH(qint64, streamSize);
    QFETCH(quint32, fatSectors);
    QFETCH(quint32, difatSectors);

    // The layout is built from the stream size alone. Only the header and trailer are generated
    // here, and no stream bytes are written.
    const XlsCompoundFile file(streamSize);
    QCOMPARE(file.fatSectors(), fatSectors);
    QCOMPARE(file.difatSectors(), difatSectors);
    const QByteArray header = file.header();
    const QByteArray trailer = file.trailer();
    QCOMPARE(header.size(), 512);
    // The stream is padded to whole 512-byte sectors.
    QCOMPARE(file.paddingAfterStream(), qint64(file.streamSectors()) * 512 - streamSize);
    // The file is the header, the stream sectors, then the directory, DIFAT and FAT sectors, and
    // the trailer holds those last three.
    const quint32 sectors = file.streamSectors() + 1 + difatSectors + fatSectors;
    QCOMPARE(file.fileSize(), 512 * (1 + qint64(sectors)));
    QCOMPARE(trailer.size(), 512 * qint64(1 + difatSectors + fatSectors));

    auto u32At = [](const QByteArray &bytes, qint64 offset) {
        return qFromLittleEndian<quint32>(bytes.constData() + offset);
    };
    // Sector n of the file; only the trailer's sectors are needed here.
    auto sectorOffset = [&file](quint32 sector) { return (qint64(sector) - file.streamSectors()) * 512; };

    QCOMPARE(u32At(header, 0x2C), fatSectors);
    QCOMPARE(u32At(header, 0x30), file.streamSectors()); // the directory
    // The number of DIFAT sectors is stored at 0x48.
    QCOMPARE(u32At(header, 0x48), difatSectors);
    QList<quint32> fatList;
    // The header lists up to 109 FAT sectors, and unused slots hold 0xFFFFFFFF.
    for (int i = 0; i < 109; ++i) {
        const quint32 entry = u32At(header, 0x4C + 4 * i);
        if (entry != 0xFFFFFFFF)
            fatList.append(entry);
    }
    QList<quint32> difatList;
    // DIFAT sectors chain from the header field at 0x44 through each sector's last 4 bytes, up to
    // the end-of-chain value. Each sector lists 127 FAT sector numbers.
    for (quint32 difat = u32At(header, 0x44); difat != 0xFFFFFFFE;) {
        QVERIFY(difat < sectors);
        difatList.append(difat);
        for (int i = 0; i < 127; ++i) {
            const quint32 entry = u32At(trailer, sectorOffset(difat) + 4 * i);
            if (entry != 0xFFFFFFFF)
                fatList.append(entry);
        }
        difat = u32At(trailer, sectorOffset(difat) + 508);
        // Stops the loop if the chain runs longer than the declared DIFAT count.
        QVERIFY(difatList.size() <= int(difatSectors));
    }
    QCOMPARE(quint32(difatList.size()), difatSectors);
    QCOMPARE(quint32(fatList.size()), fatSectors);

    QByteArray fat;
    for (quint32 sector : fatList)
        fat.append(trailer.mid(sectorOffset(sector), 512));
    auto next = [&](quint32 sector) { return u32At(fat, 4 * qint64(sector)); };

    QList<int> uses(sectors, 0);
    quint32 chain = 0;
    // The stream chain starts at sector 0 and must stay within the stream sectors.
    for (quint32 s = 0; s != 0xFFFFFFFE; s = next(s)) {
        QVERIFY(s < sectors);
        ++uses[s];
        ++chain;
        QVERIFY(chain <= file.streamSectors());
    }
    // The chain's length matches the declared size in sectors, and that declared size is at least
    // 4,096 bytes.
    QCOMPARE(qint64(chain), (file.declaredStreamSize() + 511) / 512);
    // The directory is a single sector, so its FAT entry ends the chain at once.
    QCOMPARE(next(file.streamSectors()), 0xFFFFFFFEu);
    ++uses[file.streamSectors()];
    for (quint32 s : difatList) {
        // In the FAT, DIFAT sectors must be marked 0xFFFFFFFC and FAT sectors 0xFFFFFFFD.
        QCOMPARE(next(s), 0xFFFFFFFCu);
        ++uses[s];
    }
    for (quint32 s : fatList) {
        QCOMPARE(next(s), 0xFFFFFFFDu);
        ++uses[s];
    }
    // Every sector must be used exactly once, so none is left unmapped and none is claimed twice.
    QCOMPARE(uses.count(1), qsizetype(sectors));
    // FAT entries past the last sector, up to 128 per FAT sector, must be free.
    for (qint64 entry = sectors; entry < fatSectors * 128; ++entry)
        QCOMPARE(next(quint32(entry)), 0xFFFFFFFFu);

    // The Workbook entry declares the (padded) stream and starts at sector 0.
    const qint64 workbook = 128;
    // The directory's second 128-byte entry is Workbook, with its name stored in UTF-16LE.
    QCOMPARE(trailer.mid(workbook, 16), QByteArray("W\0o\0r\0k\0b\0o\0o\0k\0", 16));
    QCOMPARE(u32At(trailer, workbook + 116), 0u);
    // The declared size is the stream size, or 4,096 for smaller streams. So the stream is never
    // below the compound file's mini-stream cutoff.
    QCOMPARE(qint64(u32At(trailer, workbook + 120)), std::max<qint64>(streamSize, 4096));
}

void XlsWriterTest::refusesMoreThan256Columns_data()
{
    QTest::addColumn<int>("masterColumns");
    QTest::addColumn<int>("detailColumns");
    QTest::addColumn<bool>("valid");

    // A BIFF8 sheet holds 256 columns. Details start one column to the right, so 255 detail
    // columns reach column 255 and 256 would need a 257th.
    QTest::newRow("256 master columns") << 256 << 0 << true;
    QTest::newRow("257 master columns") << 257 << 0 << false;
    QTest::newRow("255 detail columns after the indent") << 3 << 255 << true;
    QTest::newRow("256 detail columns after the indent") << 3 << 256 << false;
}

void XlsWriterTest::refusesMoreThan256Columns()
{
    QFETCH(int, masterColumns);
    QFETCH(int, detailColumns);
    QFETCH(bool, valid);

    auto columns = [](int count) {
        QList<XlsColumn> list;
        for (int c = 0; c < count; ++c)
            list.append(column(QStringLiteral("C%1").arg(c), Kind::Number));
        return list;
    };
    // Validity is decided at construction, yet addRow and addDetailRows are still called on an
    // invalid writer.
    XlsWriter writer(columns(masterColumns), columns(detailColumns));
    QCOMPARE(writer.isValid(), valid);
    QVector<QVariant> values(masterColumns, 1.0);
    writer.addRow(values);
    if (detailColumns > 0)
        writer.addDetailRows({QVector<QVariant>(detailColumns, 2.0)});

    const QString file = path(QStringLiteral("wide.xls"));
    // Removes any file left by an earlier data row, so the absence check below shows that save
    // created nothing.
    QFile::remove(file);
    QString error;
    QCOMPARE(writer.save(file, &error), valid);
    if (valid) {
        FreeXlReader reader(file);
        QVERIFY(reader.isOpen());
        QVERIFY(reader.select(0));
        // The used width is the larger of the master column count and the detail column count plus
        // the indent.
        const unsigned widest = unsigned(std::max(masterColumns, detailColumns + 1));
        // The header and the master make 2 rows. Given details add a detail header and one detail,
        // making 4.
        QCOMPARE(reader.dimensions(), qMakePair(detailColumns > 0 ? 4u : 2u, widest));
        QCOMPARE(reader.cell(1, unsigned(masterColumns - 1)), QVariant(1.0));
        if (detailColumns > 0)
            QCOMPARE(reader.cell(3, unsigned(detailColumns)), QVariant(2.0));
    } else {
        // The message names the 256-column limit and the .xls format, and save hands back the same
        // text.
        QVERIFY(writer.error().contains(QStringLiteral("256")));
        QVERIFY(writer.error().contains(QStringLiteral(".xls")));
        QCOMPARE(error, writer.error());
        QVERIFY(!QFile::exists(file));
    }
}

void XlsWriterTest::cancelLeavesNoFile_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<int>("cancelAtCall"); // 1 is the call before anything is written

    QTest::newRow("new file, cancelled at once") << false << 1;
    QTest::newRow("new file, cancelled midway") << false << 3;
    QTest::newRow("existing file, cancelled midway") << true << 3;
}

void XlsWriterTest::cancelLeavesNoFile()
{
    QFETCH(bool, existing);
    QFETCH(int, cancelAtCall);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("导出.xls"));
    const QByteArray old("previous export");
    if (existing) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }

    QList<XlsColumn> columns;
    for (int c = 0; c < 10; ++c)
        columns.append(column(QStringLiteral("C%1").arg(c), Kind::Money));
    XlsWriter writer(columns);
    for (int r = 0; r < 20000; ++r) // about 3 MB: several progress calls
        writer.addRow(QVector<QVariant>(10, r + 0.125));

    int calls = 0;
    QString error;
    // The callback returns false on call number cancelAtCall. Cancelled at call 1, save stops
    // before any byte is written. Cancelled at call 3, it stops after two progress reports. Either
    // way save must fail with a message.
    QVERIFY(!writer.save(file, &error, [&calls, cancelAtCall](qint64, qint64) { return ++calls < cancelAtCall; }));
    QCOMPARE(calls, cancelAtCall);
    QVERIFY(!error.isEmpty());

    // Hidden and system files are listed too, so a leftover temporary file would show up.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (existing) {
        // A cancelled save must leave an existing file with its previous content.
        QCOMPARE(left, QStringList{QStringLiteral("导出.xls")});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), old);
    } else {
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
}

void XlsWriterTest::unwritablePathGivesAnError_data()
{
    QTest::addColumn<QString>("folder"); // relative to a fresh temporary folder
    QTest::addColumn<bool>("readOnly");

    QTest::newRow("missing folder") << QStringLiteral("no-such-folder") << false;
    QTest::newRow("folder is a file") << QStringLiteral("plain-file") << false;
    QTest::newRow("read-only folder") << QStringLiteral("locked") << true;
}

void XlsWriterTest::unwritablePathGivesAnError()
{
    QFETCH(QString, folder);
    QFETCH(bool, readOnly);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both obstacles are set up for every data row, and the row's folder picks the one the path
    // runs into.
    QFile plain(dir.filePath(QStringLiteral("plain-file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString lockedFolder = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkdir(lockedFolder));
    // The owner may list and enter the folder but not create files in it.
    QVERIFY(QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::ExeOwner));
    // Restores write permission on every exit, so QTemporaryDir can remove the folder.
    auto unlock = qScopeGuard(
        [&] { QFile::setPermissions(lockedFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    if (readOnly) {
        QFile probe(lockedFolder + QStringLiteral("/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QSKIP("this user can write into read-only folders (root)");
        }
    }

    const QString file = dir.filePath(folder + QStringLiteral("/out.xls"));
    XlsWriter writer({column(QStringLiteral("A"), Kind::Text)});
    writer.addRow({QStringLiteral("x")});
    QString error;
    QVERIFY(!writer.save(file, &error));
    // The message must name the target path in native separators.
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    // The operating system's reason follows the path.
    QVERIFY2(error.size() > QDir::toNativeSeparators(file).size() + 10, qPrintable(error));
    QVERIFY(!QFile::exists(file));
}

void XlsWriterTest::reportsProgressUpToTheFileSize()
{
    XlsWriter writer({column(QStringLiteral("A"), Kind::Number), column(QStringLiteral("B"), Kind::Text)});
    // 40,000 rows are enough for at least three progress calls.
    for (int r = 0; r < 40000; ++r)
        writer.addRow(row({r * 0.001, QStringLiteral("row %1").arg(r)}));
    QList<QPair<qint64, qint64>> calls;
    QString error;
    const QString file = path(QStringLiteral("progress.xls"));
    QVERIFY2(writer.save(file, &error,
                         [&calls](qint64 done, qint64 total) {
                             calls.append({done, total});
                             return true;
                         }),
             qPrintable(error));
    QVERIFY(calls.size() >= 3);
    const qint64 size = QFileInfo(file).size();
    // From the first call on, total is the final file size, so the writer knows the size before it
    // writes. done runs from 0 up to that size without going back.
    QCOMPARE(calls.first(), qMakePair(qint64(0), size));
    QCOMPARE(calls.last(), qMakePair(size, size));
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QVERIFY(calls.at(i).first >= calls.at(i - 1).first);
        QCOMPARE(calls.at(i).second, size);
    }
}

void XlsWriterTest::xlrdReadsTypesFormatsAndOutline()
{
    const QString python = pythonWithXlrd();
    if (python.isEmpty())
        QSKIP("python3 with xlrd is not installed");

    // Column 1 is 100 wide for masters and 210 for its detail column. The Text column 0 is 140.
    XlsWriter writer({column(QStringLiteral("单号"), Kind::Text, 140), column(QStringLiteral("金额"), Kind::Money),
                      column(QStringLiteral("人数"), Kind::Integer), column(QStringLiteral("比例"), Kind::Number)},
                     {column(QStringLiteral("项目"), Kind::Text, 210)});
    writer.addRow(row({QStringLiteral("0012345"), 1234.5, 3, 0.25}));
    writer.addDetailRows({row({QStringLiteral("门票")})});
    // This row puts a text value in the Money column and a null in the Integer column.
    writer.addRow(row({QStringLiteral("0012346"), QStringLiteral("n/a"), QVariant(), 12345678.9}));
    // Longer than a cell holds, with a surrogate pair where the cut falls.
    writer.addRow(row({QString(32765, u'a') + QStringLiteral("\U00020000") + QStringLiteral("bbbb")}));
    const QString file = path(QStringLiteral("xlrd.xls"));
    QString error;
    QVERIFY2(writer.save(file, &error), qPrintable(error));

    QString failure;
    // Asks for the header's first cell, the first master's four cells, the detail header and the
    // detail, the second master's columns 1 and 3, and the long string in row 5.
    const QJsonObject out =
        runXlrd(python, file,
                {QStringLiteral("0,0,0"), QStringLiteral("0,1,0"), QStringLiteral("0,1,1"), QStringLiteral("0,1,2"),
                 QStringLiteral("0,1,3"), QStringLiteral("0,2,1"), QStringLiteral("0,3,1"), QStringLiteral("0,4,1"),
                 QStringLiteral("0,4,3"), QStringLiteral("0,5,0")},
                &failure);
    QVERIFY2(!out.isEmpty(), qPrintable(failure));
    QCOMPARE(out.value(QStringLiteral("complaints")).toArray(), QJsonArray());
    // xlrd reports BIFF8 as 80 and UTF-16LE as code page 1200.
    QCOMPARE(out.value(QStringLiteral("biff")).toInt(), 80);
    QCOMPARE(out.value(QStringLiteral("codepage")).toInt(), 1200);
    // One sheet of 6 rows and 4 columns: the header, 3 masters, a detail header and one detail.
    QCOMPARE(out.value(QStringLiteral("sheets")).toArray(), (QJsonArray{QJsonArray{QStringLiteral("Sheet1"), 6, 4}}));

    struct Expected
    {
        int type; // 1 text, 2 number
        QJsonValue value;
        QString format;
        bool bold;
        int level;
        int width; // 1/256 of a digit width
    };
    // Each width is w * 256 / 7, using the wider of master and detail at that column: 140 for
    // column 0, 210 for column 1 and 100 for the rest. Text cells use "@", money "#,##0.00" and
    // integers "0". Headers, numbers and text in a Money column use General. Both header rows are
    // bold, and only detail rows have outline level 1.
    const QList<Expected> expected{
        {1, QStringLiteral("单号"), QStringLiteral("General"), true, 0, 140 * 256 / 7},
        {1, QStringLiteral("0012345"), QStringLiteral("@"), false, 0, 140 * 256 / 7},
        {2, 1234.5, QStringLiteral("#,##0.00"), false, 0, 210 * 256 / 7},
        {2, 3, QStringLiteral("0"), false, 0, 100 * 256 / 7},
        {2, 0.25, QStringLiteral("General"), false, 0, 100 * 256 / 7},
        {1, QStringLiteral("项目"), QStringLiteral("General"), true, 1, 210 * 256 / 7},
        {1, QStringLiteral("门票"), QStringLiteral("@"), false, 1, 210 * 256 / 7},
        {1, QStringLiteral("n/a"), QStringLiteral("General"), false, 0, 210 * 256 / 7},
        {2, 12345678.9, QStringLiteral("General"), false, 0, 100 * 256 / 7},
        {1, QString(32765, u'a') + QStringLiteral("…"), QStringLiteral("@"), false, 0, 140 * 256 / 7},
    };
    // The long string comes back as the 32,765 a's and one ellipsis. The pair fell where the cut
    // is, so it is dropped whole rather than halved.
    const QJsonArray cells = out.value(QStringLiteral("cells")).toArray();
    QCOMPARE(cells.size(), expected.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QJsonObject cell = cells.at(i).toObject();
        const Expected &e = expected.at(i);
        const QByteArray where = QByteArray::number(i);
        QVERIFY2(cell.value(QStringLiteral("type")).toInt() == e.type, where.constData());
        QVERIFY2(cell.value(QStringLiteral("value")) == e.value, where.constData());
        QVERIFY2(cell.value(QStringLiteral("format")).toString() == e.format, where.constData());
        // xlrd reports bold as an integer, so any nonzero value counts as bold.
        QVERIFY2((cell.value(QStringLiteral("bold")).toInt() != 0) == e.bold, where.constData());
        QVERIFY2(cell.value(QStringLiteral("level")).toInt() == e.level, where.constData());
        QVERIFY2(cell.value(QStringLiteral("width")).toInt() == e.width, where.constData());
    }
}

void XlsWriterTest::xlrdReadsTheLargeWorkbook()
{
    const QString python = pythonWithXlrd();
    if (python.isEmpty())
        QSKIP("python3 with xlrd is not installed");

    const QString file = path(QStringLiteral("large-xlrd.xls"));
    QString error;
    QVERIFY2(largeMasterDetailWorkbook().save(file, &error), qPrintable(error));

    const int secondSheetRows = 1 + 1 + 1 + kGroupDetails + kPlainAfterGroup;
    QString failure;
    const QJsonObject out =
        runXlrd(python, file, {QStringLiteral("1,%1,1").arg(secondSheetRows - 1), QStringLiteral("1,3,2")}, &failure);
    QVERIFY2(!out.isEmpty(), qPrintable(failure));
    QCOMPARE(out.value(QStringLiteral("complaints")).toArray(), QJsonArray());
    QCOMPARE(out.value(QStringLiteral("sheets")).toArray(),
             (QJsonArray{QJsonArray{QStringLiteral("Sheet1"), kPlainBeforeGroup + 1, 3},
                         QJsonArray{QStringLiteral("Sheet2"), secondSheetRows, 3}}));
    const QJsonArray cells = out.value(QStringLiteral("cells")).toArray();
    QCOMPARE(cells.size(), 2);
    QCOMPARE(cells.at(0).toObject().value(QStringLiteral("value")).toString(),
             remark(kPlainBeforeGroup + kPlainAfterGroup));
    QCOMPARE(cells.at(1).toObject().value(QStringLiteral("value")).toDouble(), 1.0);
    // Detail rows on Sheet2 keep outline level 1.
    QCOMPARE(cells.at(1).toObject().value(QStringLiteral("level")).toInt(), 1);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(XlsWriterTest)
#include "XlsWriterTest.moc"
