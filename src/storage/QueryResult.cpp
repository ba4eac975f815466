/*
 * Stores a query's rows as one flat row-major run of tagged cells, one per column of each row,
 * split into fixed-size cell chunks so that a row and column map to a chunk and an offset by shift
 * and mask. Small integers and reals live inside the cell itself. Texts, byte strings and wide
 * numbers are written to separate byte chunks, and the cell keeps their length and position.
 * Values of kSmallBytes or more go to the m_large list, and the cell keeps their index. Callers
 * open() the result with its field names, append cells or whole rows, then read them back through
 * value, text, number and the comparison helpers.
 */
#include "storage/QueryResult.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

namespace {
// Chunk sizes: the first chunk of each store starts small and doubles up to the full size, so a
// one-row result stays small; later chunks are allocated full. Neither moves once written, except
// the first while it grows, which keeps cell positions valid (they name chunk and offset).
constexpr int kCellChunkBits = 18;
// 1 << 18 is 262,144 cells per full chunk. Every chunk before the last is full, and that is what
// lets cellAt split an index with a shift and a mask.
constexpr qsizetype kCellsPerChunk = qsizetype(1) << kCellChunkBits;
constexpr qsizetype kFirstCells = 512;
constexpr int kByteChunkBits = 21;
// 1 << 21 is 2,097,152 bytes, the same as kHugePage, so a full byte chunk takes the huge-page path
// in allocateChunk.
constexpr qsizetype kBytesPerChunk = qsizetype(1) << kByteChunkBits;
constexpr qsizetype kFirstBytes = 4096;

// A list is read again and again (every refresh, every search) into new results while the last
// one is freed. Left to its defaults the allocator maps the chunks freshly and hands the freed
// ones back to the kernel, which then faults in and zeroes a new page for every 4 KB of the next
// result: a fifth of reading 100,000 receipts. The chunks (at most 2 MB) are therefore always
// taken from the heap, and up to kKeptFreeBytes freed at its top stay there for the next result.
constexpr int kKeptFreeBytes = 256 << 20;
// M_MMAP_THRESHOLD at 32 MB sends requests below that size to the heap instead of fresh mappings.
// M_TRIM_THRESHOLD keeps up to 256 MB free at the heap's top instead of returning it to the
// kernel.
constexpr int kLargestHeapChunk = 32 << 20;
void KeepFreedChunksForTheNextResult()
{
    // A function-local static is initialized only once, even across threads, so the allocator
    // settings are applied on the first open() alone.
    static const bool once = [] {
        mallopt(M_MMAP_THRESHOLD, kLargestHeapChunk);
        mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
        return true;
    }();
    (void)once;
}
// Full chunks are one huge page each where the system gives them on request (2 MB faulted in and
// zeroed at once rather than 4 KB at a time: a million receipts are half a gigabyte of chunks).
constexpr std::size_t kHugePage = std::size_t(2) << 20;
} // namespace

// Memory from both malloc and aligned_alloc is released with free, so one deleter serves every
// chunk.
void QueryResult::ChunkFree::operator()(void *chunk) const noexcept
{
    std::free(chunk);
}

template <typename T>
QueryResult::ChunkPtr<T> QueryResult::allocateChunk(qsizetype count)
{
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
    void *chunk = nullptr;
    // aligned_alloc needs a size that is a whole multiple of the alignment, hence the modulo test.
    // Only sizes of whole huge pages, such as a full 2 MB byte chunk, qualify; a growing first
    // chunk always takes plain malloc.
    if (bytes >= kHugePage && bytes % kHugePage == 0) {
        chunk = std::aligned_alloc(kHugePage, bytes);
        if (chunk != nullptr)
            madvise(chunk, bytes, MADV_HUGEPAGE); // advice only: without it the chunk is as good
    } else {
        // A zero-byte request asks for one byte, so a null pointer can only mean failure, and
        // failure becomes std::bad_alloc.
        chunk = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (chunk == nullptr)
        throw std::bad_alloc();
    return ChunkPtr<T>(static_cast<T *>(chunk));
}

// Each chunk is copied at its full capacity, so the copy keeps the same chunk boundaries and every
// stored position stays valid. Only the last chunk of each store is partly filled. Its used length
// comes from the write pointer; earlier chunks are copied whole (cells) or up to their recorded
// size (bytes).
QueryResult::QueryResult(const QueryResult &other)
    : m_open(other.m_open)
    , m_fields(other.m_fields)
    , m_cellsBefore(other.m_cellsBefore)
    , m_bytePositionBase(other.m_bytePositionBase)
    , m_large(other.m_large)
{
    m_cellChunks.reserve(other.m_cellChunks.size());
    for (const CellChunk &chunk : other.m_cellChunks) {
        CellChunk copy{allocateChunk<Cell>(chunk.capacity), chunk.capacity};
        const bool last = &chunk == &other.m_cellChunks.back();
        const qsizetype used = last ? other.m_cellWrite - other.m_cellBase : chunk.capacity;
        std::copy_n(chunk.cells.get(), used, copy.cells.get());
        // Base, write and end pointers must point into the copy's own last chunk, never into the
        // source's.
        if (last) {
            m_cellBase = copy.cells.get();
            m_cellWrite = m_cellBase + used;
            m_cellEnd = m_cellBase + copy.capacity;
        }
        m_cellChunks.push_back(std::move(copy));
    }
    m_byteChunks.reserve(other.m_byteChunks.size());
    for (const ByteChunk &chunk : other.m_byteChunks) {
        const bool last = &chunk == &other.m_byteChunks.back();
        ByteChunk copy{allocateChunk<char>(chunk.capacity), last ? other.m_byteWrite - other.m_byteBase : chunk.size,
                       chunk.capacity};
        std::copy_n(chunk.bytes.get(), copy.size, copy.bytes.get());
        if (last) {
            m_byteBase = copy.bytes.get();
            m_byteWrite = m_byteBase + copy.size;
            m_byteEnd = m_byteBase + copy.capacity;
        }
        m_byteChunks.push_back(std::move(copy));
    }
}

// Members start in their default state and are then swapped, so the source is left as an empty
// result.
QueryResult::QueryResult(QueryResult &&other) noexcept
{
    swap(other);
}

// Copy and swap: if copying throws std::bad_alloc, this result stays unchanged.
QueryResult &QueryResult::operator=(const QueryResult &other)
{
    if (this != &other) {
        QueryResult copy(other);
        swap(copy);
    }
    return *this;
}

QueryResult &QueryResult::operator=(QueryResult &&other) noexcept
{
    if (this != &other) {
        // Moving into a temporary first empties other. The temporary then frees this result's old
        // chunks when it goes out of scope.
        QueryResult taken(std::move(other));
        swap(taken);
    }
    return *this;
}

void QueryResult::swap(QueryResult &other) noexcept
{
    std::swap(m_open, other.m_open);
    m_fields.swap(other.m_fields);
    m_cellChunks.swap(other.m_cellChunks);
    std::swap(m_cellsBefore, other.m_cellsBefore);
    std::swap(m_cellBase, other.m_cellBase);
    std::swap(m_cellWrite, other.m_cellWrite);
    std::swap(m_cellEnd, other.m_cellEnd);
    m_byteChunks.swap(other.m_byteChunks);
    std::swap(m_bytePositionBase, other.m_bytePositionBase);
    std::swap(m_byteBase, other.m_byteBase);
    std::swap(m_byteWrite, other.m_byteWrite);
    std::swap(m_byteEnd, other.m_byteEnd);
    m_large.swap(other.m_large);
}

// A linear search that ignores letter case; the first matching field wins. An unknown name gives
// -1, which every reader below treats as an absent, null cell, so value(row, "missing") is an
// invalid QVariant.
int QueryResult::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QueryResult::Cell QueryResult::cellAt(int row, int column, bool *found) const
{
    *found = row >= 0 && row < recordCount() && column >= 0 && column < m_fields.size();
    // Rows and columns out of range read as a null cell, so callers may switch on the tag without
    // checking found.
    if (!*found)
        return kNull;
    // Example: column 0 of row 1,000 in a 300-column result is cell 300,000. That is chunk 1 at
    // offset 37,856 (300,000 − 262,144).
    const qsizetype index = static_cast<qsizetype>(row) * m_fields.size() + column;
    return m_cellChunks[static_cast<size_t>(index >> kCellChunkBits)].cells[index & (kCellsPerChunk - 1)];
}

const char *QueryResult::bytesOf(Cell cell) const
{
    // Empty text has no place in the chunks (there may be none); it reads as empty, not null.
    if (((cell >> kTagBits) & (kSmallBytes - 1)) == 0)
        return "";
    // The high bits of the position name the byte chunk and the low kByteChunkBits give the offset
    // in it, matching the m_bytePositionBase that addBytesSlow sets.
    const Cell position = cell >> kPositionShift;
    return m_byteChunks[static_cast<size_t>(position >> kByteChunkBits)].bytes.get() +
           (position & (kBytesPerChunk - 1));
}

QVariant QueryResult::value(int row, int column) const
{
    bool found = false;
    const Cell c = cellAt(row, column, &found);
    const qsizetype length = static_cast<qsizetype>((c >> kTagBits) & (kSmallBytes - 1));
    switch (c & kTagMask) {
    case kInteger:
        // Shifting the signed value copies the top bit down, so negative integers come back
        // negative.
        return QVariant(static_cast<qlonglong>(static_cast<qint64>(c) >> kTagBits));
    case kReal: {
        // The low tag bits are cleared, and what remains is read as the bit pattern of the double.
        const Cell bits = c & ~kTagMask;
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return QVariant(d);
    }
    case kWideInteger: {
        // Wide values may sit unaligned in a byte chunk, so they are copied out with memcpy
        // instead of read through a typed pointer.
        qint64 v = 0;
        std::memcpy(&v, bytesOf(c), sizeof v);
        return QVariant(static_cast<qlonglong>(v));
    }
    case kWideReal: {
        double d = 0;
        std::memcpy(&d, bytesOf(c), sizeof d);
        return QVariant(d);
    }
    case kText:
        return QVariant(QString::fromUtf8(bytesOf(c), length));
    case kBlob:
        return QVariant(QByteArray(bytesOf(c), length));
    case kLarge: {
        // The index sits above the tag and one extra bit. That bit is set for a byte string and
        // clear for text, as addBytesSlow encodes it.
        const QByteArray &large = m_large.at(static_cast<qsizetype>(c >> (kTagBits + 1)));
        if ((c & (Cell(1) << kTagBits)) != 0)
            return QVariant(large);
        return QVariant(QString::fromUtf8(large));
    }
    default:
        return {};
    }
}

// Only numeric tags give a value. Text, blobs, large values and null answer false and leave *value
// untouched, even a text that reads as a number.
bool QueryResult::number(int row, int column, double *value) const
{
    bool found = false;
    const Cell c = cellAt(row, column, &found);
    switch (c & kTagMask) {
    case kInteger:
        *value = static_cast<double>(static_cast<qint64>(c) >> kTagBits);
        return true;
    case kReal: {
        const Cell bits = c & ~kTagMask;
        std::memcpy(value, &bits, sizeof *value);
        return true;
    }
    case kWideInteger: {
        qint64 v = 0;
        std::memcpy(&v, bytesOf(c), sizeof v);
        *value = static_cast<double>(v);
        return true;
    }
    case kWideReal:
        std::memcpy(value, bytesOf(c), sizeof *value);
        return true;
    default:
        return false;
    }
}

QVariant QueryResult::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

bool QueryResult::isNull(int row, int column) const
{
    bool found = false;
    return (cellAt(row, column, &found) & kTagMask) == kNull;
}

QString QueryResult::text(int row, int column) const
{
    bool found = false;
    const Cell c = cellAt(row, column, &found);
    // Small text is decoded straight from its bytes. Every other tag goes through value and
    // toText, so a real 700.0 reads "700" and an absent cell reads as an empty string.
    if ((c & kTagMask) == kText)
        return QString::fromUtf8(bytesOf(c), static_cast<qsizetype>((c >> kTagBits) & (kSmallBytes - 1)));
    return toText(value(row, column));
}

bool QueryResult::storedText(int row, int column, QByteArrayView *bytes) const
{
    bool found = false;
    const Cell c = cellAt(row, column, &found);
    // The view points into a byte chunk (or at a static empty string). Growing the first byte
    // chunk, closing the result or destroying it invalidates the view. Texts kept in m_large
    // answer false.
    if (!found || (c & kTagMask) != kText)
        return false;
    *bytes = QByteArrayView(bytesOf(c), static_cast<qsizetype>((c >> kTagBits) & (kSmallBytes - 1)));
    return true;
}

bool QueryResult::sameText(int rowA, int rowB, int column) const
{
    bool foundA = false;
    bool foundB = false;
    const Cell a = cellAt(rowA, column, &foundA);
    const Cell b = cellAt(rowB, column, &foundB);
    if (!foundA || !foundB)
        return false;
    // Two small texts are compared by length and bytes without decoding. Any other pair falls back
    // to comparing text(), so integer 5 and text "5" count as the same. An absent cell never
    // matches anything.
    if ((a & kTagMask) == kText && (b & kTagMask) == kText) {
        const auto length = static_cast<size_t>((a >> kTagBits) & (kSmallBytes - 1));
        return length == static_cast<size_t>((b >> kTagBits) & (kSmallBytes - 1)) &&
               (length == 0 || std::memcmp(bytesOf(a), bytesOf(b), length) == 0);
    }
    return text(rowA, column) == text(rowB, column);
}

QString QueryResult::text(int row, const QString &field) const
{
    return text(row, fieldIndex(field));
}

void QueryResult::close()
{
    // Swapping with a default-constructed result leaves this one in its default state. The
    // temporary frees every chunk and large value when it is destroyed.
    QueryResult closed;
    swap(closed);
}

void QueryResult::open(QStringList fields)
{
    KeepFreedChunksForTheNextResult();
    // Closing first drops any earlier rows and fields, so the same object can be reused for every
    // refresh.
    close();
    m_fields = std::move(fields);
    m_open = true;
}

void QueryResult::reserveRows(int rows)
{
    // Only the first chunk is sized ahead: later ones are allocated full anyway.
    if (!m_cellChunks.empty() || rows <= 0 || m_fields.isEmpty())
        return;
    // Example: 100 rows of 12 fields reserve 1,200 cells. 50,000 rows of 12 fields would need
    // 600,000 cells and are capped at one full chunk of 262,144.
    const qsizetype cells = std::min(static_cast<qsizetype>(rows) * m_fields.size(), kCellsPerChunk);
    m_cellChunks.push_back({allocateChunk<Cell>(cells), cells});
    m_cellBase = m_cellChunks.back().cells.get();
    m_cellWrite = m_cellBase;
    m_cellEnd = m_cellBase + cells;
}

void QueryResult::growCells()
{
    const qsizetype used = m_cellWrite - m_cellBase;
    // The first chunk may be replaced by a larger copy only while it is the only chunk. Once a
    // second chunk exists, the first must stay full for shift-and-mask indexing to hold.
    if (m_cellChunks.size() == 1 && m_cellChunks.front().capacity < kCellsPerChunk) {
        // The first chunk grows in place of itself until it is full.
        CellChunk &first = m_cellChunks.front();
        // Doubling runs 512, 1,024, and so on, capped at kCellsPerChunk, so the first chunk ends
        // exactly full.
        const qsizetype capacity = std::min(first.capacity * 2, kCellsPerChunk);
        auto grown = allocateChunk<Cell>(capacity);
        std::copy_n(first.cells.get(), used, grown.get());
        first = {std::move(grown), capacity};
        m_cellBase = first.cells.get();
        m_cellWrite = m_cellBase + used;
    } else {
        // With no chunk yet, a small chunk of 512 cells is started. Otherwise the full chunk is
        // finished, m_cellsBefore adds its cells, and a new full chunk is opened.
        const qsizetype capacity = m_cellChunks.empty() ? kFirstCells : kCellsPerChunk;
        m_cellsBefore += used;
        m_cellChunks.push_back({allocateChunk<Cell>(capacity), capacity});
        m_cellBase = m_cellChunks.back().cells.get();
        m_cellWrite = m_cellBase;
    }
    m_cellEnd = m_cellBase + m_cellChunks.back().capacity;
}

void QueryResult::addBytesSlow(Cell tag, const void *data, qsizetype bytes)
{
    // Values of kSmallBytes or more are kept as a QByteArray of their own. The cell holds their
    // list index shifted above the tag, plus a blob flag.
    if (bytes >= kSmallBytes) {
        const auto index = static_cast<Cell>(m_large.size());
        m_large.append(QByteArray(static_cast<const char *>(data), bytes));
        pushCell((index << (kTagBits + 1)) | (tag == kBlob ? Cell(1) << kTagBits : 0) | kLarge);
        return;
    }
    const qsizetype used = m_byteWrite - m_byteBase;
    if (m_byteChunks.size() == 1 && m_byteChunks.front().capacity < kBytesPerChunk) {
        // The first chunk grows in place of itself: positions in it stay valid.
        ByteChunk &first = m_byteChunks.front();
        qsizetype capacity = first.capacity;
        // Example: 3,000 bytes are used in a 4,096-byte first chunk and 2,000 more are added.
        // 5,000 exceeds 4,096, so the capacity doubles to 8,192, and the 3,000 bytes are copied
        // across at the same offsets.
        while (capacity < used + bytes)
            capacity *= 2;
        capacity = std::min(capacity, kBytesPerChunk);
        auto grown = allocateChunk<char>(capacity);
        std::copy_n(first.bytes.get(), used, grown.get());
        first = {std::move(grown), 0, capacity};
        m_byteWrite = first.bytes.get() + used;
    } else {
        // The write pointer tracks the fill of the last chunk only, so the finished chunk's size
        // is recorded here for the copy constructor.
        if (!m_byteChunks.empty())
            m_byteChunks.back().size = used;
        // The first byte chunk is made at least as large as the value that starts it.
        const qsizetype capacity = m_byteChunks.empty() ? std::max(kFirstBytes, bytes) : kBytesPerChunk;
        m_byteChunks.push_back({allocateChunk<char>(capacity), 0, capacity});
        m_byteWrite = m_byteChunks.back().bytes.get();
    }
    // Positions in the new chunk start at its index shifted by kByteChunkBits, so bytesOf can find
    // the chunk again from the position alone.
    m_bytePositionBase = static_cast<Cell>(m_byteChunks.size() - 1) << kByteChunkBits;
    m_byteBase = m_byteChunks.back().bytes.get();
    m_byteEnd = m_byteBase + m_byteChunks.back().capacity;
    // With room now made, the ordinary path writes the bytes and the cell.
    addBytes(tag, data, static_cast<int>(bytes));
}

void QueryResult::addWide(Cell tag, Cell bits)
{
    // Placed like 8 bytes of text, then retagged; the length field is left as 8.
    addBytes(kBlob, &bits, sizeof bits);
    *(m_cellWrite - 1) = (*(m_cellWrite - 1) & ~kTagMask) | tag;
}

void QueryResult::appendRow(const QVector<QVariant> &row)
{
    for (int column = 0; column < m_fields.size(); ++column) {
        // Columns missing from a short row are stored as null; values beyond the field count are
        // ignored.
        const QVariant v = column < row.size() ? row.at(column) : QVariant();
        if (v.isNull()) {
            addNull();
            continue;
        }
        switch (v.typeId()) {
        // Bool, Int, UInt and LongLong are stored as integers, true as 1. Any type not listed
        // here, ULongLong and QString included, is stored as the UTF-8 of its toString().
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
            addInteger(v.toLongLong());
            break;
        case QMetaType::Double:
            addReal(v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            addBlob(bytes.constData(), static_cast<int>(bytes.size()));
            break;
        }
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            addText(utf8.constData(), static_cast<int>(utf8.size()));
            break;
        }
        }
    }
}

bool QueryResult::isNumber(const QVariant &cell)
{
    const int type = cell.typeId();
    // Only these three types count as numbers; UInt, Bool and other numeric types answer false.
    return type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Int;
}

QString QueryResult::toText(const QVariant &cell)
{
    // A null value of any type becomes an empty string instead of that type's own text.
    if (cell.isNull())
        return {};
    switch (cell.typeId()) {
    case QMetaType::Double:
        // 15 significant digits, as the engine prints reals; 120.5 stays 120.5, 700.0 reads 700.
        return QString::number(cell.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QString::fromUtf8(cell.toByteArray());
    default:
        return cell.toString();
    }
}
