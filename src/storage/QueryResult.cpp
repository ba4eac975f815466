#include "storage/QueryResult.h"

#include <cstring>

namespace {
constexpr qsizetype kCellsPerChunk = 1 << 16;
constexpr qsizetype kBytesPerChunk = 1 << 20;
} // namespace

int QueryResult::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

const QueryResult::Cell *QueryResult::cell(int row, int column) const
{
    if (row < 0 || row >= recordCount() || column < 0 || column >= m_fields.size())
        return nullptr;
    const qsizetype index = static_cast<qsizetype>(row) * m_fields.size() + column;
    return &m_cells.at(index / kCellsPerChunk).at(index % kCellsPerChunk);
}

const char *QueryResult::bytesOf(const Cell &c) const
{
    return m_bytes.at(static_cast<qsizetype>(c.payload >> 32)).constData() + (c.payload & 0xffffffff);
}

QVariant QueryResult::value(int row, int column) const
{
    const Cell *c = cell(row, column);
    if (c == nullptr)
        return {};
    switch (c->type) {
    case Type::Integer:
        return QVariant(static_cast<qlonglong>(c->payload));
    case Type::Real: {
        double d = 0;
        std::memcpy(&d, &c->payload, sizeof d);
        return QVariant(d);
    }
    case Type::Text:
        return QVariant(QString::fromUtf8(bytesOf(*c), c->length));
    case Type::Blob:
        return QVariant(QByteArray(bytesOf(*c), c->length));
    case Type::Null:
        break;
    }
    return {};
}

QVariant QueryResult::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

bool QueryResult::isNull(int row, int column) const
{
    const Cell *c = cell(row, column);
    return c == nullptr || c->type == Type::Null;
}

QString QueryResult::text(int row, int column) const
{
    const Cell *c = cell(row, column);
    if (c != nullptr && c->type == Type::Text)
        return QString::fromUtf8(bytesOf(*c), c->length);
    return toText(value(row, column));
}

QString QueryResult::text(int row, const QString &field) const
{
    return text(row, fieldIndex(field));
}

void QueryResult::close()
{
    m_open = false;
    m_fields.clear();
    m_cells.clear();
    m_cellCount = 0;
    m_bytes.clear();
}

void QueryResult::open(QStringList fields)
{
    m_cells.clear();
    m_cellCount = 0;
    m_bytes.clear();
    m_fields = std::move(fields);
    m_open = true;
}

void QueryResult::reserveRows(int rows)
{
    m_cells.reserve(static_cast<qsizetype>(rows) * m_fields.size() / kCellsPerChunk + 1);
}

void QueryResult::addCell(const Cell &cell)
{
    if (m_cellCount % kCellsPerChunk == 0) {
        m_cells.append(QVector<Cell>());
        m_cells.last().reserve(kCellsPerChunk);
    }
    m_cells.last().append(cell);
    ++m_cellCount;
}

void QueryResult::addNull()
{
    addCell(Cell{});
}

void QueryResult::addInteger(qint64 value)
{
    addCell(Cell{value, 0, Type::Integer});
}

void QueryResult::addReal(double value)
{
    Cell c;
    c.type = Type::Real;
    std::memcpy(&c.payload, &value, sizeof value);
    addCell(c);
}

void QueryResult::addBytes(Type type, const void *data, int bytes)
{
    Cell c;
    c.type = type;
    c.length = static_cast<quint32>(std::max(bytes, 0));
    if (m_bytes.isEmpty() || m_bytes.last().size() + bytes > m_bytes.last().capacity()) {
        m_bytes.append(QByteArray());
        m_bytes.last().reserve(std::max<qsizetype>(kBytesPerChunk, bytes));
    }
    QByteArray &chunk = m_bytes.last();
    c.payload = (static_cast<qint64>(m_bytes.size() - 1) << 32) | chunk.size();
    if (bytes > 0)
        chunk.append(static_cast<const char *>(data), bytes);
    addCell(c);
}

void QueryResult::addText(const char *utf8, int bytes)
{
    addBytes(Type::Text, utf8, bytes);
}

void QueryResult::addBlob(const void *data, int bytes)
{
    addBytes(Type::Blob, data, bytes);
}

void QueryResult::appendRow(const QVector<QVariant> &row)
{
    for (int column = 0; column < m_fields.size(); ++column) {
        const QVariant v = column < row.size() ? row.at(column) : QVariant();
        if (v.isNull()) {
            addNull();
            continue;
        }
        switch (v.typeId()) {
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

QString QueryResult::toText(const QVariant &cell)
{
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
