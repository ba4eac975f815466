/*
 * Reads, writes and clears one picture column of tb_Setting through the database helper. The
 * column is fixed at construction, and every statement takes its name from columnName. Load tells
 * a missing row, a null column and stored bytes apart. Save binds the JPEG as a blob parameter
 * named after the column, and Delete sets the column to null.
 */
#include "custom/PictureStore.h"

#include "storage/ADOHelper.h"

PictureStore::PictureStore(ADOHelper &db, Column column)
    : m_db(db)
    , m_column(column)
{}

QString PictureStore::columnName() const
{
    return m_column == Column::Logo ? QStringLiteral("Logo") : QStringLiteral("QRCode");
}

PictureStore::Loaded PictureStore::Load(QByteArray *bytes)
{
    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select * from tb_Setting")) || query.isEmpty())
        return Loaded::NoRow;
    // Only the first row is read. The caller's buffer is written only on the Picture outcome, so
    // on NoRow or Empty it keeps what it held.
    const QVariant value = query.value(0, columnName());
    if (value.isNull())
        return Loaded::Empty;
    *bytes = value.toByteArray();
    return Loaded::Picture;
}

bool PictureStore::Save(const QByteArray &jpeg)
{
    // The column name comes from the two fixed choices above, never from input.
    return m_db.UpdateBlob(QStringLiteral("update tb_Setting\nset ") + columnName() + QStringLiteral("=:") +
                               columnName(),
                           columnName(), &jpeg);
}

bool PictureStore::Delete()
{
    return m_db.UpdateSQL(QStringLiteral("update tb_Setting\nset ") + columnName() + QStringLiteral(" = null"));
}
