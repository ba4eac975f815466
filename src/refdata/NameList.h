#pragma once

#include "storage/Records.h"

#include <QList>
#include <QString>
#include <QVariant>

class ADOHelper;

// A plain list of names (payment methods, remarks): one table with `ID` and `Name`. The table is
// one of the program's own constants; anything else is refused, so no caller can name a table
// that reaches the statement text.
class NameList
{
public:
    NameList(ADOHelper &db, QString table);

    const QString &table() const { return m_table; }
    bool isValid() const { return !m_quotedTable.isEmpty(); }

    // Every row in storage order; empty after a failed query (already reported).
    QList<TBaseData> Load();
    // Exact match; a failed query counts as no.
    bool NameExists(const QString &name);
    // True when a row other than the one keyed `id` holds `name` (any row, when `id` is no key):
    // adding and renaming refuse such a name alike, so no two rows share one.
    bool NameTakenByAnother(const QString &name, const QString &id);
    // Each is true when at least one row was affected.
    bool Insert(const QString &name);
    bool Update(const QString &id, const QString &name);
    bool Delete(const QString &id);
    bool DeleteAll();

    // The control that offers this list elsewhere: "cbb" + the table name without its first "tb_".
    static QString PickListName(const QString &table);

    static QString NameExistsText(const QString &name) { return QStringLiteral("名称已存在 ") + name; }
    static QString EmptyNameText() { return QStringLiteral("请填写名称"); }
    // "删除<what>【<name>】？": the question names what it deletes.
    static QString ConfirmDeleteText(const QString &what, const QString &name)
    {
        return QStringLiteral("删除") + what + QStringLiteral("【") + name +
               QStringLiteral("】？\r\r删除后不能恢复，选【是(Y)】继续删除，选【否(N)】取消操作");
    }
    static QString ConfirmDeleteAllText()
    {
        return QStringLiteral("将删除全部数据，删除后不能恢复！\r\r选【是(Y)】继续删除，选【否(N)】取消操作");
    }

private:
    ADOHelper &m_db;
    QString m_table;
    QString m_quotedTable;
};

// A row key from a list as a bound value: the number when it is one, otherwise null (matches no row).
QVariant RowKey(const QString &id);
