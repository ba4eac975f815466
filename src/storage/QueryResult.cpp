#include "storage/QueryResult.h"

int QueryResult::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant QueryResult::value(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return {};
    return m_rows.at(row).at(column);
}

QVariant QueryResult::value(int row, const QString &field) const
{
    return value(row, fieldIndex(field));
}

QString QueryResult::text(int row, int column) const
{
    return toText(value(row, column));
}

QString QueryResult::text(int row, const QString &field) const
{
    return toText(value(row, field));
}

void QueryResult::close()
{
    m_open = false;
    m_fields.clear();
    m_rows.clear();
}

void QueryResult::open(QStringList fields)
{
    m_rows.clear();
    m_fields = std::move(fields);
    m_open = true;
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
