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
    , m_guard(db, std::move(code))
{}

QString RecycleBin::ListStatement()
{
    return QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IsDeleted = 1\norder by id desc");
}

int RecycleBin::CountInBin(const QStringList &ids)
{
    if (ids.isEmpty())
        return 0;
    SqlArgs args;
    Append(args, ids);
    return m_db
        .GetFirstColumn(QStringLiteral("select count(*)\nfrom tb_ReceiptMain\nwhere IsDeleted = 1\nand id in ") +
                            Placeholders(ids.size()),
                        args)
        .value(0)
        .toInt();
}

RecycleBin::Outcome RecycleBin::Restore(const QStringList &ids, int *restored)
{
    if (restored != nullptr)
        *restored = 0;
    if (ids.isEmpty())
        return Outcome::NothingChecked;
    const int count = CountInBin(ids);
    if (count == 0)
        return Outcome::Unchanged;
    SqlArgs args;
    Append(args, ids);
    const bool changed = m_db.UpdateSQL(QStringLiteral("update tb_ReceiptMain\nset IsDeleted = null,\n"
                                                       "DeleteTime = null,\nDeleter = null\n"
                                                       "where IsDeleted = 1\nand id in ") +
                                            Placeholders(ids.size()),
                                        args);
    if (!changed)
        return Outcome::Unchanged;
    if (restored != nullptr)
        *restored = count;
    return Outcome::Done;
}

RecycleBin::Outcome RecycleBin::Purge(const QStringList &ids, const QString &code, const Confirm &confirm, int *purged)
{
    if (purged != nullptr)
        *purged = 0;
    if (ids.isEmpty())
        return Outcome::NothingChecked;
    switch (m_guard.Check(code.trimmed())) {
    case MaintenanceCodeGuard::Result::Accepted:
        break;
    case MaintenanceCodeGuard::Result::Wrong:
        return Outcome::WrongCode;
    case MaintenanceCodeGuard::Result::LockedOut:
        return Outcome::LockedOut;
    case MaintenanceCodeGuard::Result::Unavailable:
        return Outcome::Unchanged;
    }
    const int count = CountInBin(ids);
    if (count == 0)
        return Outcome::Unchanged;
    if (!confirm || !confirm(count))
        return Outcome::Cancelled;
    const QString inThisPurge =
        QStringLiteral("(IfNull(IsDeleted, 0) = 1 and id in ") + Placeholders(ids.size()) + QLatin1Char(')');
    // The guest rows go first, while their receipts still say which numbers are purged. One call of
    // several statements runs as one unit: both deletions happen, or neither.
    const QString sql =
        QStringLiteral(
            "delete from tb_ReceiptDetail\nwhere ReceiptNO in (select ReceiptNO from tb_ReceiptMain where ") +
        inThisPurge +
        QStringLiteral(")\nand ReceiptNO not in (select ReceiptNO from tb_ReceiptMain "
                       "where ReceiptNO is not null and not ") +
        inThisPurge + QStringLiteral(");\ndelete from tb_ReceiptMain\nwhere ") + inThisPurge;
    SqlArgs args;
    Append(args, ids);
    Append(args, ids);
    Append(args, ids);
    if (!m_db.DeleteSQL(sql, args))
        return Outcome::Unchanged;
    if (purged != nullptr)
        *purged = count;
    return Outcome::Done;
}
