#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// All rows of one query, fetched at once. Cells keep the engine's types: integer, real, text,
// bytes or null; `value()` gives them as qlonglong, double, QString, QByteArray or a null QVariant.
// A result that failed or was never run is closed and holds no rows.
//
// Cells are stored compactly (a 16-byte cell each, text and bytes in shared buffers) and turned
// into QString or QVariant only when asked for: a list of 100,000 receipts is fetched without
// millions of small allocations, and a grid only converts the cells it paints. Both stores grow in
// fixed chunks, so a large result is never copied while it is read.
class QueryResult
{
public:
    bool isOpen() const { return m_open; }
    int recordCount() const { return m_fields.isEmpty() ? 0 : static_cast<int>(m_cellCount / m_fields.size()); }
    bool isEmpty() const { return recordCount() == 0; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }

    // Column names match without regard to letter case, as the engine matches them. -1 when absent.
    int fieldIndex(const QString &name) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    bool isNull(int row, int column) const;
    // The cell as text: null reads as empty text; numbers in their shortest form (120.5, not 120.50).
    QString text(int row, int column) const;
    QString text(int row, const QString &field) const;

    void close();

    // Filling: open() with the column names, then the cells row by row, column by column.
    void open(QStringList fields);
    void reserveRows(int rows);
    void addNull();
    void addInteger(qint64 value);
    void addReal(double value);
    void addText(const char *utf8, int bytes);
    void addBlob(const void *data, int bytes);
    // A whole row from QVariants (tests and hand-made results).
    void appendRow(const QVector<QVariant> &row);

    static QString toText(const QVariant &cell);

private:
    enum class Type : quint8 { Null, Integer, Real, Text, Blob };
    struct Cell
    {
        qint64 payload = 0; // the integer, the real's bits, or the offset into m_bytes
        quint32 length = 0; // text and bytes
        Type type = Type::Null;
    };
    const Cell *cell(int row, int column) const;
    void addCell(const Cell &cell);
    void addBytes(Type type, const void *data, int bytes);
    const char *bytesOf(const Cell &cell) const;

    bool m_open = false;
    QStringList m_fields;
    QVector<QVector<Cell>> m_cells; // chunks of kCellsPerChunk
    qsizetype m_cellCount = 0;
    QVector<QByteArray> m_bytes; // chunks of text and bytes; a cell's payload is (chunk << 32) | offset
};
