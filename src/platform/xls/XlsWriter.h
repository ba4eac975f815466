#pragma once

#include "platform/xls/XlsSharedStrings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// One column of an exported grid.
struct XlsColumn
{
    enum class Kind {
        Text,    // always text, even when the value looks like a number: receipt, phone and ID-card numbers keep
                 // every digit and their leading zeros
        Number,  // a number shown in the general format
        Integer, // a number shown as "0"
        Money,   // a number shown as "#,##0.00"
    };

    QString caption;
    int widthPixels = 100; // as shown on screen
    Kind kind = Kind::Text;
};

// Writes an Excel 97-2003 workbook (.xls) from rows of values.
//
// Rows are encoded compactly as they are added (about 6 bytes per text or integer cell, 10 per other
// number, plus the shared strings), so a large export costs little more memory than the file itself;
// save() then streams the workbook to disk.
//
// A worksheet holds at most 65,536 rows including its header row. Longer exports continue on further
// sheets ("Sheet1", "Sheet2", ...), each starting with the header row again; a master row is never parted
// from its detail rows unless its block is larger than a whole sheet.
//
// Values: a null QVariant, an empty string, NaN and infinities leave the cell empty. Text columns write
// QVariant::toString() (dates as yyyy-MM-dd). Numeric columns write numbers, including strings that parse
// as one (C locale); any other value becomes text. Text longer than a cell's 32,767 characters is cut.
// Values beyond the column count are ignored.
class XlsWriter
{
public:
    static constexpr int kMaxColumns = 256;
    static constexpr int kMaxRowsPerSheet = 65536;

    // Refused (isValid() false) when the master columns, or the detail columns plus the one column they are
    // indented by, exceed 256.
    explicit XlsWriter(QList<XlsColumn> columns, QList<XlsColumn> detailColumns = {});

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Adds a master row, or a plain row when there are no details.
    void addRow(const QVector<QVariant> &values);
    // Adds detail rows to the last master row. They are written right under it, one column to the right,
    // below a row of the detail captions. Ignored when the writer has no detail columns.
    void addDetailRows(const QList<QVector<QVariant>> &rows);

    // Number of data rows added so far (master and detail rows, not headers).
    qint64 rowCount() const { return m_rows.size() - kFirstDataRow; }
    // Number of worksheets save() would write (at least one), for telling the user about a split.
    int sheetCount() const;

    // Writes the workbook to `path`. Atomic: the data goes to a temporary file beside `path` that replaces
    // it only once complete, so a failure or a cancel leaves no partial file and an existing file
    // untouched. `progress(done, total)` (bytes) is called now and then; returning false cancels. On
    // failure returns false with a message for the user in *error. May be called more than once.
    bool save(const QString &path, QString *error,
              const std::function<bool(qint64 done, qint64 total)> &progress = {}) const;

private:
    enum class RowKind : quint8 { Header, DetailHeader, Master, Detail };

    // Where one row's cells sit in m_cells, and what they will cost in the file.
    struct RowInfo
    {
        qsizetype cellOffset = 0;
        quint32 biffBytes = 0; // size of the row's cell records
        quint16 textCells = 0;
        quint16 colMic = 0; // first column with a cell
        quint16 colMac = 0; // last column with a cell + 1; 0 for a row without cells
        RowKind kind = RowKind::Master;
    };

    struct SheetPlan;
    struct SheetLayout;
    class Output;
    // Columns first..last share one width, in 1/256 of the width of a digit.
    struct ColumnRange
    {
        quint16 first;
        quint16 last;
        quint16 width;
    };

    // m_rows[0] is the master header and m_rows[1] the detail header; the plan repeats them as needed.
    static constexpr qsizetype kHeaderRow = 0;
    static constexpr qsizetype kDetailHeaderRow = 1;
    static constexpr qsizetype kFirstDataRow = 2;

    void appendRow(const QVector<QVariant> &values, const QList<XlsColumn> &columns, int firstColumn, RowKind kind);
    void appendCaptions(const QList<XlsColumn> &columns, int firstColumn, RowKind kind);
    void appendTextCell(RowInfo &row, int column, QString text, quint8 xf);
    void appendNumberCell(RowInfo &row, int column, double value, quint8 xf);
    void noteCell(RowInfo &row, int column, quint32 biffBytes);

    QList<SheetPlan> planSheets() const;
    SheetLayout layoutSheet(const SheetPlan &plan, qsizetype columnRanges) const;
    QByteArray globals(const QList<SheetPlan> &plans, QList<SheetLayout> &layouts) const;
    bool writeSheet(Output &out, const SheetPlan &plan, const SheetLayout &layout, bool active) const;
    QList<ColumnRange> columnRanges() const;

    QList<XlsColumn> m_columns;
    QList<XlsColumn> m_detailColumns;
    QString m_error;

    QList<RowInfo> m_rows;
    QByteArray m_cells; // compact cells of every row, see appendTextCell()/appendNumberCell()
    XlsSharedStrings m_strings;
};
