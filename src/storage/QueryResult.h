#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cstring>
#include <memory>
#include <vector>

// All rows of one query, fetched at once. Cells keep the engine's types: integer, real, text,
// bytes or null; `value()` gives them as qlonglong, double, QString, QByteArray or a null QVariant.
// A result that failed or was never run is closed and holds no rows.
//
// Cells are stored compactly (8 bytes each, text and bytes in shared buffers) and turned into
// QString or QVariant only when asked for: a list of 100,000 receipts is fetched without millions
// of small allocations, and a grid only converts the cells it paints. Both stores grow in chunks,
// so a large result is never copied while it is read, and the filling calls are inline because
// the connection makes one per cell.
class QueryResult
{
public:
    QueryResult() = default;
    QueryResult(const QueryResult &other);
    QueryResult(QueryResult &&other) noexcept;
    QueryResult &operator=(const QueryResult &other);
    QueryResult &operator=(QueryResult &&other) noexcept;
    ~QueryResult() = default;

    bool isOpen() const { return m_open; }
    int recordCount() const { return m_fields.isEmpty() ? 0 : static_cast<int>(cellCount() / m_fields.size()); }
    bool isEmpty() const { return recordCount() == 0; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }

    // Column names match without regard to letter case, as the engine matches them. -1 when absent.
    int fieldIndex(const QString &name) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    bool isNull(int row, int column) const;
    // The cell as a number when it holds one (an integer or a real) without making a QVariant:
    // summing a column of a million rows. False (and nothing set) for any other cell.
    bool number(int row, int column, double *value) const;
    // The cell as text: null reads as empty text; numbers in their shortest form (120.5, not 120.50).
    QString text(int row, int column) const;
    QString text(int row, const QString &field) const;
    // The UTF-8 bytes of a text cell shorter than 8 KB as stored, valid while the result is neither
    // changed nor destroyed; false (and nothing set) for any other cell.
    bool storedText(int row, int column, QByteArrayView *bytes) const;
    // Whether two rows hold the same text in `column`; short text is compared as stored, without
    // making strings (linking 300,000 guest rows to their receipts compares neighbours this way).
    bool sameText(int rowA, int rowB, int column) const;

    void close();

    // Filling: open() with the column names, then the cells row by row, column by column.
    void open(QStringList fields);
    void reserveRows(int rows);
    void addNull() { pushCell(kNull); }
    void addInteger(qint64 value)
    {
        if (value >= -kInlineIntegerLimit && value < kInlineIntegerLimit)
            pushCell((static_cast<Cell>(value) << kTagBits) | kInteger);
        else
            addWide(kWideInteger, static_cast<Cell>(value));
    }
    void addReal(double value)
    {
        Cell bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        if ((bits & kTagMask) == 0)
            pushCell(bits | kReal);
        else
            addWide(kWideReal, bits);
    }
    void addText(const char *utf8, int bytes) { addBytes(kText, utf8, bytes); }
    void addBlob(const void *data, int bytes) { addBytes(kBlob, data, bytes); }
    // A whole row from QVariants (tests and hand-made results).
    void appendRow(const QVector<QVariant> &row);

    static QString toText(const QVariant &cell);
    // Whether a cell as `value()` gives it is a number (an integer or a real).
    static bool isNumber(const QVariant &cell);

private:
    // A cell is 8 bytes; its low three bits say what the rest holds:
    //  - an integer or a real whose low three bits are clear: the value itself, shifted up or
    //    with those bits reused;
    //  - text and bytes below kSmallBytes: their position in the byte chunks (chunk << 21 | offset)
    //    in the upper 48 bits and their length in the 13 bits between;
    //  - any other integer or real: its 8 bytes in the byte chunks, placed like text;
    //  - longer text and bytes: their index in m_large, with bit 3 set for bytes.
    using Cell = quint64;
    static constexpr Cell kNull = 0;
    static constexpr Cell kInteger = 1;
    static constexpr Cell kReal = 2;
    static constexpr Cell kText = 3;
    static constexpr Cell kBlob = 4;
    static constexpr Cell kWideInteger = 5;
    static constexpr Cell kWideReal = 6;
    static constexpr Cell kLarge = 7;
    static constexpr int kTagBits = 3;
    static constexpr Cell kTagMask = 7;
    static constexpr int kPositionShift = 16;
    static constexpr qint64 kInlineIntegerLimit = qint64(1) << 60;
    static constexpr qsizetype kSmallBytes = qsizetype(1) << 13;

    struct ChunkFree
    {
        void operator()(void *chunk) const noexcept;
    };
    template <typename T>
    using ChunkPtr = std::unique_ptr<T[], ChunkFree>;
    template <typename T>
    static ChunkPtr<T> allocateChunk(qsizetype count);

    struct CellChunk
    {
        ChunkPtr<Cell> cells;
        qsizetype capacity = 0;
    };
    struct ByteChunk
    {
        ChunkPtr<char> bytes;
        qsizetype size = 0; // kept for the chunks before the last; the last one's is m_byteWrite
        qsizetype capacity = 0;
    };

    qsizetype cellCount() const { return m_cellsBefore + (m_cellWrite - m_cellBase); }
    void pushCell(Cell cell)
    {
        if (m_cellWrite == m_cellEnd)
            growCells();
        *m_cellWrite++ = cell;
    }
    void addBytes(Cell tag, const void *data, int bytes)
    {
        const qsizetype n = bytes > 0 ? bytes : 0;
        if (n < kSmallBytes && m_byteEnd - m_byteWrite >= n) {
            const Cell position = m_bytePositionBase + static_cast<Cell>(m_byteWrite - m_byteBase);
            if (n > 0)
                std::memcpy(m_byteWrite, data, static_cast<size_t>(n));
            m_byteWrite += n;
            pushCell((position << kPositionShift) | (static_cast<Cell>(n) << kTagBits) | tag);
        } else {
            addBytesSlow(tag, data, n);
        }
    }
    void growCells();
    void addBytesSlow(Cell tag, const void *data, qsizetype bytes);
    void addWide(Cell tag, Cell bits);
    Cell cellAt(int row, int column, bool *found) const;
    const char *bytesOf(Cell cell) const;
    void swap(QueryResult &other) noexcept;

    bool m_open = false;
    QStringList m_fields;

    std::vector<CellChunk> m_cellChunks; // all full but the last
    qsizetype m_cellsBefore = 0;         // cells in the chunks before the last
    Cell *m_cellBase = nullptr;          // the last chunk
    Cell *m_cellWrite = nullptr;
    Cell *m_cellEnd = nullptr;

    std::vector<ByteChunk> m_byteChunks;
    Cell m_bytePositionBase = 0; // the last chunk's index << 20
    char *m_byteBase = nullptr;  // the last chunk
    char *m_byteWrite = nullptr;
    char *m_byteEnd = nullptr;

    QVector<QByteArray> m_large; // text and bytes of kSmallBytes or more
};
