#include "platform/xls/XlsWriter.h"

#include "platform/xls/SpreadsheetValues.h"
#include "platform/xls/XlsBytes.h"
#include "platform/xls/XlsCompoundFile.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QSaveFile>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace XlsBytes;

namespace {

// Record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kDate1904 = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kCountry = 0x008C;
constexpr quint16 kIndex = 0x020B;
constexpr quint16 kGuts = 0x0080;
constexpr quint16 kWsBool = 0x0081;
constexpr quint16 kDefColWidth = 0x0055;
constexpr quint16 kColInfo = 0x007D;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kRow = 0x0208;
constexpr quint16 kDbCell = 0x00D7;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kWindow2 = 0x023E;

// Sizes of fixed records, their 4-byte header included.
constexpr qint64 kBofBytes = 20;
constexpr qint64 kIndexFixedBytes = 4 + 16;
constexpr qint64 kGutsBytes = 12;
constexpr qint64 kWsBoolBytes = 6;
constexpr qint64 kDefColWidthBytes = 6;
constexpr qint64 kColInfoBytes = 16;
constexpr qint64 kDimensionsBytes = 18;
constexpr qint64 kRowBytes = 20;
constexpr qint64 kDbCellFixedBytes = 8;
constexpr qint64 kWindow2Bytes = 22;
constexpr qint64 kEofBytes = 4;
constexpr quint32 kLabelSstBytes = 14;
constexpr quint32 kRkBytes = 14;
constexpr quint32 kNumberBytes = 18;

// Rows are grouped in blocks of 32, each followed by a DBCELL record that points back at them; the
// INDEX record after the sheet's BOF points at every DBCELL. Excel and LibreOffice do without, but
// some readers (and Excel reading the file as an external data source) need them.
constexpr int kRowsPerBlock = 32;

// Cell formats. The first 16 XF records are the required style records and the default cell format
// (index 15); ours follow. A compact cell stores its XF as an offset from 15.
enum CellXf : quint8 { GeneralXf = 0, MoneyXf, IntegerXf, TextXf, HeaderXf, CellXfCount };
constexpr quint16 kFirstCellXf = 15;

// How a compact cell is written: the high nibble of its tag byte.
enum CellType : quint8 { SstCell = 0, RkCell = 1, NumberCell = 2 };

constexpr quint16 kRowHeightTwips = 255; // the default height for 10-point Arial
constexpr quint16 kDigitWidthPixels = 7; // width of "0" in 10-point Arial at 96 dpi

// Encodes `value` as an RK number (30 significant bits) when that loses nothing, which saves 4 bytes
// a cell over NUMBER: integers, values with two decimals (money), and doubles whose low 34 bits are 0.
bool toRk(double value, quint32 *rk)
{
    constexpr double kMin = -536870912.0; // -2^29
    constexpr double kMax = 536870911.0;  // 2^29 - 1
    if (value >= kMin && value <= kMax && value == std::floor(value)) {
        *rk = (static_cast<quint32>(static_cast<qint32>(value)) << 2) | 0x2;
        return true;
    }
    const double hundredfold = value * 100.0;
    if (hundredfold >= kMin && hundredfold <= kMax && hundredfold == std::floor(hundredfold)) {
        const auto n = static_cast<qint32>(hundredfold);
        if (static_cast<double>(n) / 100.0 == value) { // readers divide by 100: the result must be exact
            *rk = (static_cast<quint32>(n) << 2) | 0x3;
            return true;
        }
    }
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 0x3FFFFFFFFull) == 0) {
        *rk = static_cast<quint32>(bits >> 32);
        return true;
    }
    return false;
}

QByteArray bof(quint16 substreamType)
{
    QByteArray body;
    u16(body, 0x0600); // BIFF8
    u16(body, substreamType);
    u16(body, 0x0DBB); // build and year of the writing application, as the common writers put them
    u16(body, 0x07CC);
    u32(body, 0);
    u32(body, 6); // lowest version that can read the file
    return body;
}

void font(QByteArray &out, bool bold)
{
    const QString name = QStringLiteral("Arial");
    QByteArray body;
    u16(body, 200);          // 10 pt, in twips
    u16(body, bold ? 1 : 0); // some readers take boldness from this bit rather than the weight
    u16(body, 0x7FFF);       // automatic colour
    u16(body, bold ? 700 : 400);
    u16(body, 0); // no super- or subscript
    u8(body, 0);  // no underline
    u8(body, 0);  // family
    u8(body, 0);  // character set
    u8(body, 0);
    u8(body, static_cast<quint8>(name.size()));
    u8(body, 0); // one byte per character
    latin1(body, name);
    record(out, kFont, body);
}

void xf(QByteArray &out, quint16 fontIndex, quint16 formatIndex, bool style, quint16 alignment, quint16 usedAttributes)
{
    QByteArray body;
    u16(body, fontIndex);
    u16(body, formatIndex);
    // Locked; a style record has parent 0xFFF, a cell format has the Normal style (0) as its parent.
    u16(body, style ? 0xFFF5 : 0x0001);
    u16(body, alignment);
    u16(body, usedAttributes);
    zeros(body, 8);    // no borders, no fill
    u16(body, 0x20C0); // automatic pattern colours
    record(out, kXf, body);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Building rows

struct XlsWriter::SheetPlan
{
    QList<qsizetype> rows; // indexes into m_rows, in sheet order; the first is the header row
};

struct XlsWriter::SheetLayout
{
    qint64 start = 0; // stream position of the sheet's BOF record
    qint64 size = 0;
    quint32 rwMic = 0; // rows and columns that hold cells: first, and last + 1
    quint32 rwMac = 0;
    quint16 colMic = 0;
    quint16 colMac = 0;
    bool outline = false;   // has detail rows, which are grouped one outline level down
    qint64 defColWidth = 0; // offset of the DEFCOLWIDTH record from `start`
    QList<qint64> dbCells;  // offsets of the DBCELL records from `start`
};

XlsWriter::XlsWriter(QList<XlsColumn> columns, QList<XlsColumn> detailColumns)
    : m_columns(std::move(columns))
    , m_detailColumns(std::move(detailColumns))
{
    if (m_columns.size() > kMaxColumns)
        m_error = QStringLiteral("列数超过 %1 列，无法导出为 .xls 文件").arg(kMaxColumns);
    else if (m_detailColumns.size() + 1 > kMaxColumns)
        m_error = QStringLiteral("明细列数加上缩进的一列超过 %1 列，无法导出为 .xls 文件").arg(kMaxColumns);

    if (isValid()) {
        appendCaptions(m_columns, 0, RowKind::Header);
        appendCaptions(m_detailColumns, 1, RowKind::DetailHeader);
    } else {
        m_rows.append(RowInfo{0, 0, 0, 0, 0, RowKind::Header});
        m_rows.append(RowInfo{0, 0, 0, 0, 0, RowKind::DetailHeader});
    }
}

void XlsWriter::addRow(const QVector<QVariant> &values)
{
    if (isValid())
        appendRow(values, m_columns, 0, RowKind::Master);
}

void XlsWriter::addDetailRows(const QList<QVector<QVariant>> &rows)
{
    if (!isValid() || m_detailColumns.isEmpty())
        return;
    for (const QVector<QVariant> &values : rows)
        appendRow(values, m_detailColumns, 1, RowKind::Detail);
}

void XlsWriter::appendCaptions(const QList<XlsColumn> &columns, int firstColumn, RowKind kind)
{
    RowInfo row;
    row.cellOffset = m_cells.size();
    row.kind = kind;
    for (qsizetype i = 0; i < columns.size(); ++i)
        appendTextCell(row, firstColumn + int(i), columns.at(i).caption, HeaderXf);
    m_rows.append(row);
}

void XlsWriter::appendRow(const QVector<QVariant> &values, const QList<XlsColumn> &columns, int firstColumn,
                          RowKind kind)
{
    RowInfo row;
    row.cellOffset = m_cells.size();
    row.kind = kind;
    const qsizetype count = std::min(values.size(), columns.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QVariant &value = values.at(i);
        const int column = firstColumn + int(i);
        if (value.isNull())
            continue;
        const XlsColumn::Kind columnKind = columns.at(i).kind;
        if (columnKind == XlsColumn::Kind::Text) {
            appendTextCell(row, column, SpreadsheetValues::TextFrom(value), TextXf);
            continue;
        }
        double number = 0;
        if (!SpreadsheetValues::NumberFrom(value, &number)) {
            appendTextCell(row, column, SpreadsheetValues::TextFrom(value), GeneralXf);
            continue;
        }
        if (!std::isfinite(number))
            continue; // the format has no NaN or infinity
        const quint8 format = columnKind == XlsColumn::Kind::Money     ? MoneyXf
                              : columnKind == XlsColumn::Kind::Integer ? IntegerXf
                                                                       : GeneralXf;
        appendNumberCell(row, column, number, format);
    }
    m_rows.append(row);
}

// A compact cell is: column (1 byte), tag (type << 4 | XF offset), then 4 bytes (string index or RK
// number) or 8 bytes (double), all little-endian.
void XlsWriter::appendTextCell(RowInfo &row, int column, QString text, quint8 format)
{
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    if (text.size() > XlsSharedStrings::kMaxLength) {
        // Cut to what a cell holds, never inside a surrogate pair, and end with an ellipsis so the
        // reader sees that something is missing.
        qsizetype keep = XlsSharedStrings::kMaxLength - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text.append(u'\x2026');
    }
    if (text.isEmpty())
        return; // an empty shared string makes some readers reject the file
    char cell[6];
    cell[0] = static_cast<char>(column);
    cell[1] = static_cast<char>(SstCell << 4 | format);
    putU32(cell + 2, m_strings.add(text));
    m_cells.append(cell, sizeof cell);
    ++row.textCells;
    noteCell(row, column, kLabelSstBytes);
}

void XlsWriter::appendNumberCell(RowInfo &row, int column, double value, quint8 format)
{
    char cell[10];
    cell[0] = static_cast<char>(column);
    quint32 rk = 0;
    if (toRk(value, &rk)) {
        cell[1] = static_cast<char>(RkCell << 4 | format);
        putU32(cell + 2, rk);
        m_cells.append(cell, 6);
        noteCell(row, column, kRkBytes);
    } else {
        cell[1] = static_cast<char>(NumberCell << 4 | format);
        putF64(cell + 2, value);
        m_cells.append(cell, 10);
        noteCell(row, column, kNumberBytes);
    }
}

void XlsWriter::noteCell(RowInfo &row, int column, quint32 biffBytes)
{
    Q_ASSERT(column >= 0 && column < kMaxColumns);
    if (row.colMac == 0) // cells arrive in column order
        row.colMic = quint16(column);
    row.colMac = quint16(column + 1);
    row.biffBytes += biffBytes;
}

// ---------------------------------------------------------------------------------------------------
// Planning sheets

QList<XlsWriter::SheetPlan> XlsWriter::planSheets() const
{
    QList<SheetPlan> plans;
    auto newSheet = [&plans] {
        plans.append(SheetPlan{});
        plans.last().rows.append(kHeaderRow);
    };
    auto place = [&plans, &newSheet](qsizetype row, bool repeatDetailHeader) {
        if (plans.last().rows.size() >= kMaxRowsPerSheet) {
            newSheet();
            if (repeatDetailHeader)
                plans.last().rows.append(kDetailHeaderRow);
        }
        plans.last().rows.append(row);
    };

    newSheet();
    const qsizetype count = m_rows.size();
    qsizetype i = kFirstDataRow;
    while (i < count) {
        // A block is a master row and its details (details added before any master form a block alone).
        const bool hasMaster = m_rows.at(i).kind == RowKind::Master;
        const qsizetype firstDetail = hasMaster ? i + 1 : i;
        qsizetype end = firstDetail;
        while (end < count && m_rows.at(end).kind == RowKind::Detail)
            ++end;
        const qsizetype details = end - firstDetail;
        const qsizetype blockRows = (hasMaster ? 1 : 0) + (details > 0 ? details + 1 : 0);

        // Keep the block together on a fresh sheet; only a block larger than a whole sheet is split.
        if (plans.last().rows.size() + blockRows > kMaxRowsPerSheet && plans.last().rows.size() > 1)
            newSheet();
        if (hasMaster)
            place(i, false);
        if (details > 0) {
            place(kDetailHeaderRow, false);
            for (qsizetype d = firstDetail; d < end; ++d)
                place(d, true);
        }
        i = end;
    }
    return plans;
}

int XlsWriter::sheetCount() const
{
    return int(planSheets().size());
}

QList<XlsWriter::ColumnRange> XlsWriter::columnRanges() const
{
    // Master column c and detail column c - 1 share a sheet column; it gets the wider of the two.
    QList<int> pixels(std::max(m_columns.size(), m_detailColumns.isEmpty() ? 0 : m_detailColumns.size() + 1), -1);
    for (qsizetype c = 0; c < m_columns.size(); ++c)
        pixels[c] = std::max(pixels[c], std::max(0, m_columns.at(c).widthPixels));
    for (qsizetype c = 0; c < m_detailColumns.size(); ++c)
        pixels[c + 1] = std::max(pixels[c + 1], std::max(0, m_detailColumns.at(c).widthPixels));

    QList<ColumnRange> ranges;
    for (qsizetype c = 0; c < pixels.size(); ++c) {
        if (pixels.at(c) < 0)
            continue;
        // Widths count 1/256 of a digit's width, the cell padding included.
        const auto width = quint16(std::min<qint64>(qint64(pixels.at(c)) * 256 / kDigitWidthPixels, 255 * 256));
        if (!ranges.isEmpty() && ranges.last().last + 1 == c && ranges.last().width == width)
            ranges.last().last = quint16(c);
        else
            ranges.append(ColumnRange{quint16(c), quint16(c), width});
    }
    return ranges;
}

XlsWriter::SheetLayout XlsWriter::layoutSheet(const SheetPlan &plan, qsizetype columnRanges) const
{
    SheetLayout layout;
    bool any = false;
    for (qsizetype r = 0; r < plan.rows.size(); ++r) {
        const RowInfo &row = m_rows.at(plan.rows.at(r));
        if (row.kind == RowKind::Detail || row.kind == RowKind::DetailHeader)
            layout.outline = true;
        if (row.colMac == 0)
            continue;
        if (!any) {
            layout.rwMic = quint32(r);
            layout.colMic = row.colMic;
            any = true;
        }
        layout.rwMac = quint32(r + 1);
        layout.colMic = std::min(layout.colMic, row.colMic);
        layout.colMac = std::max(layout.colMac, row.colMac);
    }
    const qint64 blocks = (qint64(layout.rwMac - layout.rwMic) + kRowsPerBlock - 1) / kRowsPerBlock;

    qint64 at = kBofBytes + kIndexFixedBytes + 4 * blocks + kGutsBytes + kWsBoolBytes;
    layout.defColWidth = at;
    at += kDefColWidthBytes + kColInfoBytes * columnRanges + kDimensionsBytes;
    layout.dbCells.reserve(blocks);
    for (quint32 first = layout.rwMic; first < layout.rwMac; first += kRowsPerBlock) {
        const quint32 last = std::min<quint32>(first + kRowsPerBlock, layout.rwMac);
        at += kRowBytes * (last - first);
        for (quint32 r = first; r < last; ++r)
            at += m_rows.at(plan.rows.at(r)).biffBytes;
        layout.dbCells.append(at);
        at += kDbCellFixedBytes + 2 * (last - first);
    }
    layout.size = at + kWindow2Bytes + kEofBytes;
    return layout;
}

// ---------------------------------------------------------------------------------------------------
// Writing

QByteArray XlsWriter::globals(const QList<SheetPlan> &plans, QList<SheetLayout> &layouts) const
{
    QByteArray out;
    record(out, kBof, bof(0x0005));

    QByteArray body;
    u16(body, 1200); // strings are UTF-16
    record(out, kCodePage, body);

    body.clear();
    u16(body, 0); // window position and size, in twips
    u16(body, 0);
    u16(body, 0x355C);
    u16(body, 0x30ED);
    u16(body, 0x0038); // scroll bars and sheet tabs shown
    u16(body, 0);      // the first sheet is active,
    u16(body, 0);      // shown first in the tab bar,
    u16(body, 1);      // and the only one selected
    u16(body, 0x0258); // tab bar width, per mille
    record(out, kWindow1, body);

    body.clear();
    u16(body, 0); // dates count from 1900
    record(out, kDate1904, body);

    // Fonts 0-3 must exist (regular, bold, italic, bold italic by convention; identical here). Index 4
    // is never used, so the fifth record, the header's bold font, is font 5.
    for (int i = 0; i < 4; ++i)
        font(out, false);
    font(out, true);
    constexpr quint16 kBoldFont = 5;

    // 15 style records and the default cell format are required before our own formats. The number
    // formats are built in: 1 is "0", 4 is "#,##0.00", 49 is "@" (text).
    for (int i = 0; i < 15; ++i)
        xf(out, 0, 0, true, 0x0020, 0);
    xf(out, 0, 0, false, 0x0020, 0);
    static_assert(GeneralXf == 0 && MoneyXf == 1 && IntegerXf == 2 && TextXf == 3 && HeaderXf == 4);
    constexpr quint16 kNumberFormatUsed = 0x0400;
    constexpr quint16 kFontAndAlignmentUsed = 0x1800;
    xf(out, 0, 4, false, 0x0020, kNumberFormatUsed);
    xf(out, 0, 1, false, 0x0020, kNumberFormatUsed);
    xf(out, 0, 49, false, 0x0020, kNumberFormatUsed);
    xf(out, kBoldFont, 0, false, 0x0022, kFontAndAlignmentUsed); // centred
    static_assert(CellXfCount == 5);

    body.clear();
    u16(body, 0x8000); // built-in style "Normal" on style record 0
    u8(body, 0);
    u8(body, 0xFF);
    record(out, kStyle, body);

    // Each sheet's entry holds the stream position of its BOF record; filled in once the size of
    // these globals is known.
    QList<qsizetype> positionFields;
    for (qsizetype s = 0; s < plans.size(); ++s) {
        const QString name = QStringLiteral("Sheet%1").arg(s + 1);
        body.clear();
        u32(body, 0);
        u8(body, 0); // visible
        u8(body, 0); // worksheet
        u8(body, quint8(name.size()));
        u8(body, 0);
        latin1(body, name);
        positionFields.append(out.size() + 4);
        record(out, kBoundSheet, body);
    }

    body.clear();
    u16(body, 86); // China
    u16(body, 86);
    record(out, kCountry, body);

    quint64 references = 0;
    for (const SheetPlan &plan : plans) {
        for (qsizetype row : plan.rows)
            references += m_rows.at(row).textCells;
    }
    m_strings.write(out, 0, quint32(std::min<quint64>(references, 0xFFFFFFFF)));
    record(out, kEof, {});

    qint64 position = out.size();
    for (qsizetype s = 0; s < layouts.size(); ++s) {
        layouts[s].start = position;
        putU32(out.data() + positionFields.at(s), quint32(position));
        position += layouts.at(s).size;
    }
    return out;
}

// Buffers the output and hands it to the file in large pieces, reporting progress as it goes.
class XlsWriter::Output
{
public:
    Output(QIODevice &device, qint64 total, const std::function<bool(qint64, qint64)> &progress)
        : m_device(device)
        , m_total(total)
        , m_progress(progress)
    {
        m_buffer.reserve(kChunk + 256 * 1024);
    }

    QByteArray &buffer() { return m_buffer; }
    qint64 position() const { return m_written + m_buffer.size(); }
    bool cancelled() const { return m_cancelled; }

    bool flushIfFull() { return m_buffer.size() < kChunk || flush(); }
    bool flush()
    {
        if (!m_buffer.isEmpty()) {
            if (m_device.write(m_buffer) != m_buffer.size())
                return false;
            m_written += m_buffer.size();
            m_buffer.clear(); // keeps the capacity
        }
        return report();
    }
    bool report()
    {
        if (m_progress && !m_progress(m_written, m_total))
            m_cancelled = true;
        return !m_cancelled;
    }

private:
    static constexpr qsizetype kChunk = 1024 * 1024;

    QIODevice &m_device;
    QByteArray m_buffer;
    qint64 m_written = 0;
    qint64 m_total = 0;
    const std::function<bool(qint64, qint64)> &m_progress;
    bool m_cancelled = false;
};

bool XlsWriter::writeSheet(Output &out, const SheetPlan &plan, const SheetLayout &layout, bool active) const
{
    QByteArray &buf = out.buffer();
    const qint64 bufferStart = buf.size();
    QByteArray body;

    record(buf, kBof, bof(0x0010));

    u32(body, 0);
    u32(body, layout.rwMic);
    u32(body, layout.rwMac);
    u32(body, quint32(layout.start + layout.defColWidth));
    for (qint64 dbCell : layout.dbCells)
        u32(body, quint32(layout.start + dbCell));
    record(buf, kIndex, body);

    body.clear();
    u16(body, 0); // gutter sizes: the reader works them out
    u16(body, 0);
    u16(body, layout.outline ? 2 : 0); // outline levels shown for rows: masters, and their details
    u16(body, 0);
    record(buf, kGuts, body);

    body.clear();
    // Automatic page breaks, outline symbols shown, and the outline button on the master row above
    // its details rather than below them.
    u16(body, 0x0481);
    record(buf, kWsBool, body);

    Q_ASSERT(buf.size() - bufferStart == layout.defColWidth);
    body.clear();
    u16(body, 8);
    record(buf, kDefColWidth, body);

    for (const ColumnRange &range : columnRanges()) {
        body.clear();
        u16(body, range.first);
        u16(body, range.last);
        u16(body, range.width);
        u16(body, kFirstCellXf);
        u16(body, 0); // visible, no outline
        u16(body, 0);
        record(buf, kColInfo, body);
    }

    body.clear();
    u32(body, layout.rwMic);
    u32(body, layout.rwMac);
    u16(body, layout.colMic);
    u16(body, layout.colMac);
    u16(body, 0);
    record(buf, kDimensions, body);

    qsizetype block = 0;
    for (quint32 first = layout.rwMic; first < layout.rwMac; first += kRowsPerBlock, ++block) {
        const quint32 last = std::min<quint32>(first + kRowsPerBlock, layout.rwMac);
        const quint32 rowsInBlock = last - first;
        quint32 cellBytes = 0;
        for (quint32 r = first; r < last; ++r) {
            const RowInfo &row = m_rows.at(plan.rows.at(r));
            const bool detail = row.kind == RowKind::Detail || row.kind == RowKind::DetailHeader;
            cellBytes += row.biffBytes;
            char rec[kRowBytes];
            putU16(rec, kRow);
            putU16(rec + 2, kRowBytes - 4);
            putU16(rec + 4, quint16(r));
            putU16(rec + 6, row.colMic);
            putU16(rec + 8, row.colMac);
            putU16(rec + 10, kRowHeightTwips);
            putU32(rec + 12, 0);
            putU32(rec + 16, 0x0100 | (detail ? 1 : 0)); // outline level; bit 8 is always set
            buf.append(rec, kRowBytes);
        }

        for (quint32 r = first; r < last; ++r) {
            const RowInfo &row = m_rows.at(plan.rows.at(r));
            const qsizetype at = buf.size();
            buf.resize(at + row.biffBytes);
            char *to = buf.data() + at;
            char *const end = to + row.biffBytes;
            const char *from = m_cells.constData() + row.cellOffset;
            while (to < end) {
                const auto column = quint8(from[0]);
                const auto tag = quint8(from[1]);
                const quint16 xfIndex = kFirstCellXf + (tag & 0x0F);
                putU16(to + 4, quint16(r));
                putU16(to + 6, column);
                putU16(to + 8, xfIndex);
                switch (tag >> 4) {
                case SstCell:
                    putU16(to, kLabelSst);
                    putU16(to + 2, kLabelSstBytes - 4);
                    std::memcpy(to + 10, from + 2, 4);
                    from += 6;
                    to += kLabelSstBytes;
                    break;
                case RkCell:
                    putU16(to, kRk);
                    putU16(to + 2, kRkBytes - 4);
                    std::memcpy(to + 10, from + 2, 4);
                    from += 6;
                    to += kRkBytes;
                    break;
                default:
                    putU16(to, kNumber);
                    putU16(to + 2, kNumberBytes - 4);
                    std::memcpy(to + 10, from + 2, 8);
                    from += 10;
                    to += kNumberBytes;
                    break;
                }
            }
            Q_ASSERT(to == end);
        }

        Q_ASSERT(out.position() - (layout.start + XlsCompoundFile::kSectorSize) == layout.dbCells.at(block));
        body.clear();
        u32(body, kRowBytes * rowsInBlock + cellBytes);    // back to the block's first ROW record
        u16(body, quint16(kRowBytes * (rowsInBlock - 1))); // from the second ROW record to the first cell
        for (quint32 r = first; r + 1 < last; ++r)
            u16(body, quint16(m_rows.at(plan.rows.at(r)).biffBytes)); // from one row's cells to the next's
        record(buf, kDbCell, body);

        if (!out.flushIfFull())
            return false;
    }

    body.clear();
    // Grid lines, headers, zeros, outline symbols shown; the active sheet is also selected and shown.
    u16(body, active ? 0x06B6 : 0x00B6);
    u16(body, 0);      // top row
    u16(body, 0);      // left column
    u16(body, 0x0040); // automatic grid line colour
    u16(body, 0);
    u16(body, 0); // default zoom levels
    u16(body, 0);
    u16(body, 0);
    u16(body, 0);
    record(buf, kWindow2, body);
    record(buf, kEof, {});
    return out.flushIfFull();
}

bool XlsWriter::save(const QString &path, QString *error,
                     const std::function<bool(qint64 done, qint64 total)> &progress) const
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    if (!isValid())
        return fail(m_error);

    const QList<SheetPlan> plans = planSheets();
    const qsizetype columnRangeCount = columnRanges().size();
    QList<SheetLayout> layouts;
    layouts.reserve(plans.size());
    for (const SheetPlan &plan : plans)
        layouts.append(layoutSheet(plan, columnRangeCount));
    QByteArray book = globals(plans, layouts);
    const qint64 streamSize = layouts.last().start + layouts.last().size;

    const QString tooLarge = QStringLiteral("数据量过大，超过 .xls 文件 2 GB 的上限，无法导出。请缩小查询范围后重试。");
    if (streamSize > XlsCompoundFile::kMaxFileSize)
        return fail(tooLarge);
    const XlsCompoundFile container(streamSize);
    if (container.fileSize() > XlsCompoundFile::kMaxFileSize)
        return fail(tooLarge);

    const QString shownPath = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("无法创建文件“%1”：%2").arg(shownPath, file.errorString()));

    Output out(file, container.fileSize(), progress);
    bool ok = out.report();
    if (ok) {
        out.buffer().append(container.header());
        out.buffer().append(book);
        book = QByteArray(); // the shared strings can be large; release them before the sheets
        ok = out.flushIfFull();
    }
    for (qsizetype s = 0; ok && s < plans.size(); ++s)
        ok = writeSheet(out, plans.at(s), layouts.at(s), s == 0);
    if (ok) {
        Q_ASSERT(out.position() == XlsCompoundFile::kSectorSize + streamSize);
        zeros(out.buffer(), container.paddingAfterStream());
        out.buffer().append(container.trailer());
        ok = out.flush();
    }
    if (!ok) {
        const QString reason = out.cancelled()
                                   ? QStringLiteral("导出已取消。")
                                   : QStringLiteral("写入文件“%1”失败：%2").arg(shownPath, file.errorString());
        file.cancelWriting();
        return fail(reason);
    }
    if (out.position() != container.fileSize()) {
        file.cancelWriting();
        return fail(QStringLiteral("写入文件“%1”失败：文件长度与预计不符。").arg(shownPath));
    }
    if (!file.commit())
        return fail(QStringLiteral("写入文件“%1”失败：%2").arg(shownPath, file.errorString()));
    return true;
}
