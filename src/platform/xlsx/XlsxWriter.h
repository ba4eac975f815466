#pragma once

#include "platform/xls/XlsWriter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// Writes an Excel 2007+ workbook (.xlsx) from the same columns and rows as XlsWriter, so an export
// reads the same in either format: the header row in bold, the columns as wide as on screen, detail
// rows under their master one column to the right below a row of their captions (one outline level
// down), numbers as numbers in the column's format, texts as texts.
//
// Values: as XlsWriter, except that a QDate, QDateTime or QTime is written as a date cell shown as
// yyyy-MM-dd, yyyy-MM-dd hh:mm:ss or hh:mm:ss (the .xls writer writes the same characters as text).
//
// Rows are kept compactly (16 bytes a cell plus its text in UTF-8) until save(), which streams
// them through libxlsxwriter's constant-memory mode. A worksheet holds 1,048,576 rows; longer
// exports continue on further sheets as in XlsWriter.
class XlsxWriter
{
public:
    static constexpr int kMaxColumns = 16384;
    static constexpr qsizetype kMaxRowsPerSheet = 1048576;

    // Refused (isValid() false) when the master columns, or the detail columns plus the one column
    // they are indented by, exceed 16,384. `rowsPerSheet` is lowered only to test the split.
    explicit XlsxWriter(QList<XlsColumn> columns, QList<XlsColumn> detailColumns = {},
                        qsizetype rowsPerSheet = kMaxRowsPerSheet);

    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // Adds a master row, or a plain row when there are no details.
    void addRow(const QVector<QVariant> &values);
    // Adds detail rows to the last master row. Ignored when the writer has no detail columns.
    void addDetailRows(const QList<QVector<QVariant>> &rows);

    // Number of data rows added so far (master and detail rows, not headers).
    qint64 rowCount() const { return m_rows.size() - kFirstDataRow; }
    // Number of worksheets save() would write (at least one).
    int sheetCount() const;

    // Writes the workbook to `path`. Atomic as QSaveFile: a failure or a cancel leaves no partial
    // file and an existing file untouched. `progress(done, total)` is called now and then (in
    // steps of the work, not bytes); returning false cancels. On failure returns false with a
    // message for the user that names the file in *error. May be called more than once.
    bool save(const QString &path, QString *error,
              const std::function<bool(qint64 done, qint64 total)> &progress = {}) const;

private:
    enum class RowKind : quint8 { Header, DetailHeader, Master, Detail };
    // How a cell is written, which also picks its format.
    enum class CellType : quint8 { Header, Text, General, Money, Integer, TextInNumberColumn, Date, DateTime, Time };

    struct Cell
    {
        quint32 column = 0;
        CellType type = CellType::Text;
        union {
            double number = 0; // numbers and dates (days since 1899-12-30)
            qint64 textOffset; // texts: offset of the NUL-terminated UTF-8 text in m_texts
        };
    };
    struct RowInfo
    {
        qsizetype firstCell = 0;
        qsizetype cellCount = 0;
        RowKind kind = RowKind::Master;
    };
    struct Workbook;

    static constexpr qsizetype kHeaderRow = 0;
    static constexpr qsizetype kDetailHeaderRow = 1;
    static constexpr qsizetype kFirstDataRow = 2;

    void appendRow(const QVector<QVariant> &values, const QList<XlsColumn> &columns, int firstColumn, RowKind kind);
    void appendCaptions(const QList<XlsColumn> &columns, int firstColumn, RowKind kind);
    void appendText(int column, QString text, CellType type);
    void appendNumber(int column, double value, CellType type);
    QList<QList<qsizetype>> planSheets() const;
    QList<int> columnPixels() const;
    bool writeBook(const QString &file, const QList<QList<qsizetype>> &plans, QString *reason,
                   const std::function<bool(qint64 rows)> &rowsDone) const;

    QList<XlsColumn> m_columns;
    QList<XlsColumn> m_detailColumns;
    qsizetype m_rowsPerSheet = kMaxRowsPerSheet;
    QString m_error;
    QList<RowInfo> m_rows;
    QList<Cell> m_cells;
    QByteArray m_texts;
};
