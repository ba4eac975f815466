#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// All rows of one query, fetched at once. Cells keep the engine's types: qlonglong, double,
// QString, QByteArray, or a null QVariant. A result that failed or was never run is closed and
// holds no rows.
class QueryResult
{
public:
    bool isOpen() const { return m_open; }
    int recordCount() const { return static_cast<int>(m_rows.size()); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const QStringList &fieldNames() const { return m_fields; }

    // Column names match without regard to letter case, as the engine matches them. -1 when absent.
    int fieldIndex(const QString &name) const;

    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &field) const;
    // The cell as text: null reads as empty text; numbers in their shortest form (120.5, not 120.50).
    QString text(int row, int column) const;
    QString text(int row, const QString &field) const;

    void close();

    // Filled by the connection.
    void open(QStringList fields);
    void appendRow(QVector<QVariant> row) { m_rows.append(std::move(row)); }

    static QString toText(const QVariant &cell);

private:
    bool m_open = false;
    QStringList m_fields;
    QVector<QVector<QVariant>> m_rows;
};
