#include "history/RecycleBin.h"

#include "storage/ADOHelper.h"

namespace {

// "(?,?,…)" for `count` bound values.
QString Placeholders(qsizetype count)
{
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

void Append(SqlArgs &args, const QStringList &ids)
{
    for (const QString &id : ids)
        args.positional.append(id.toLongLong());
}

} // namespace

RecycleBin::RecycleBin(ADOHelper &db, MaintenanceCode code)
    : m_db(db)
    , m_code(std::move(code))
{}

QString RecycleBin::ListStatement()
{
    return QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IsDeleted = 1\norder by id desc");
}

RecycleBin::Outcome RecycleBin::Restore(const QStringList &ids)
{
    if (ids.isEmpty())
        return Outcome::NothingChecked;
    SqlArgs args;
    Append(args, ids);
    const bool changed = m_db.UpdateSQL(QStringLiteral("update tb_ReceiptMain\nset IsDeleted = null,\n"
                                                       "DeleteTime = null,\nDeleter = null\n"
                                                       "where IsDeleted = 1\nand id in ") +
                                            Placeholders(ids.size()),
                                        args);
    return changed ? Outcome::Done : Outcome::Unchanged;
}

RecycleBin::Outcome RecycleBin::Purge(const QStringList &ids, const QString &code)
{
    if (ids.isEmpty())
        return Outcome::NothingChecked;
    if (!m_code.Accepts(code.trimmed()))
        return Outcome::WrongCode;
    const QString purged =
        QStringLiteral("(IfNull(IsDeleted, 0) = 1 and id in ") + Placeholders(ids.size()) + QLatin1Char(')');
    // The guest rows go first, while their receipts still say which numbers are purged. One call of
    // several statements runs as one unit: both deletions happen, or neither.
    const QString sql =
        QStringLiteral(
            "delete from tb_ReceiptDetail\nwhere ReceiptNO in (select ReceiptNO from tb_ReceiptMain where ") +
        purged +
        QStringLiteral(")\nand ReceiptNO not in (select ReceiptNO from tb_ReceiptMain "
                       "where ReceiptNO is not null and not ") +
        purged + QStringLiteral(");\ndelete from tb_ReceiptMain\nwhere ") + purged;
    SqlArgs args;
    Append(args, ids);
    Append(args, ids);
    Append(args, ids);
    return m_db.DeleteSQL(sql, args) ? Outcome::Done : Outcome::Unchanged;
}
