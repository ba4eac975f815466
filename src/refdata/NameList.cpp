/*
 * Reads and changes one of two name tables through ADOHelper, with the table fixed at
 * construction. Only the payment-method and remark tables get a quoted name. For any other table
 * isValid is false, and every method returns an empty list or false without sending a statement.
 * Row keys from the list pass through RowKey before they are bound.
 */
#include "refdata/NameList.h"

#include "storage/ADOHelper.h"
#include "storage/Schema.h"
#include "storage/SqlText.h"

NameList::NameList(ADOHelper &db, QString table)
    : m_db(db)
    , m_table(std::move(table))
{
    if (m_table == Table::Paytype || m_table == Table::Remark)
        m_quotedTable = QuotedIdentifier(m_table);
}

QList<TBaseData> NameList::Load()
{
    QList<TBaseData> rows;
    if (!isValid())
        return rows;
    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select ID, Name\nfrom ") + m_quotedTable))
        return rows;
    rows.reserve(query.recordCount());
    for (int r = 0; r < query.recordCount(); ++r)
        rows.append({query.text(r, 0), query.text(r, 1)});
    return rows;
}

bool NameList::NameExists(const QString &name)
{
    return isValid() && m_db.NameExists(m_table, name);
}

bool NameList::NameTakenByAnother(const QString &name, const QString &id)
{
    const QVariant key = RowKey(id);
    // A key that is not a number falls back to checking every row, which is the adding case: the
    // name is refused as soon as any row holds it.
    if (key.isNull())
        return NameExists(name);
    return isValid() && m_db.Exists(QStringLiteral("select ID\nfrom ") + m_quotedTable +
                                        QStringLiteral("\nwhere Name = ? and ID <> ?\nlimit 1"),
                                    {{name, key}, {}});
}

bool NameList::Insert(const QString &name)
{
    return isValid() &&
           m_db.InsertSQL(QStringLiteral("insert into ") + m_quotedTable + QStringLiteral(" (Name)\nvalues (?)"),
                          {{name}, {}});
}

bool NameList::Update(const QString &id, const QString &name)
{
    return isValid() &&
           m_db.UpdateSQL(QStringLiteral("update ") + m_quotedTable + QStringLiteral("\nset Name = ?\nwhere ID = ?"),
                          {{name, RowKey(id)}, {}});
}

bool NameList::Delete(const QString &id)
{
    return isValid() &&
           m_db.DeleteSQL(QStringLiteral("delete from ") + m_quotedTable + QStringLiteral("\nwhere ID = ?"),
                          {{RowKey(id)}, {}});
}

bool NameList::DeleteAll()
{
    return isValid() && m_db.DeleteSQL(QStringLiteral("delete from ") + m_quotedTable);
}

QString NameList::PickListName(const QString &table)
{
    QString name = table;
    // Removes the first "tb_" wherever it occurs, not only at the start. "tb_Remark" gives
    // "cbbRemark"; a name with no "tb_" only gains the prefix.
    const qsizetype prefix = name.indexOf(QStringLiteral("tb_"));
    if (prefix >= 0)
        name.remove(prefix, 3);
    return QStringLiteral("cbb") + name;
}

QVariant RowKey(const QString &id)
{
    bool ok = false;
    // Surrounding blanks are ignored: " 12 " gives 12, while "" or "12a" gives a null value.
    const qlonglong key = id.trimmed().toLongLong(&ok);
    return ok ? QVariant(key) : QVariant();
}
