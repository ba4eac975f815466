/*
 * Restores and purges checked receipts that are still in the recycle bin (IsDeleted = 1). Each
 * operation counts the matching receipts first, then runs its statement through JournaledChange.
 * In one journaled write, that reads their numbers, applies the change and appends one journal row
 * per number. Every statement repeats the bin condition, so ids that have left the bin are
 * skipped. Purge first checks the maintenance code through m_guard and asks confirm before
 * changing anything.
 */
#include "history/RecycleBin.h"

#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "storage/Records.h"

namespace {

// "(?,?,…)" for `count` bound values.
QString Placeholders(qsizetype count)
{
    // Example: count 3 gives "(?,?,?)". Callers return before this for an empty list.
    QStringList marks;
    marks.fill(QStringLiteral("?"), count);
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

void Append(SqlArgs &args, const QStringList &ids)
{
    // Each id is bound as an integer, in list order; a text that is not a number converts to 0.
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
    // No query runs for an empty list.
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

// Runs `sql` and appends one journal row for each receipt of `ids` in the bin, as one unit. The
// journal rows stay when the receipts are purged.
bool RecycleBin::JournaledChange(const QString &sql, const SqlArgs &args, const QStringList &ids, const QString &event)
{
    // changed becomes true only when the whole lambda succeeds; a failed statement or zero changed
    // rows leaves it false, so the caller reports Unchanged.
    bool changed = false;
    JournaledWrite::Run(m_db, [&](DbConnection &connection, SqlError *error) {
        SqlArgs which;
        Append(which, ids);
        QueryResult numbers;
        qint64 rows = 0;
        // The numbers are read before the change, since afterwards a restored receipt no longer
        // matches IsDeleted = 1 and a purged one is gone.
        if (!connection.query(QStringLiteral("select ReceiptNO\nfrom tb_ReceiptMain\nwhere IsDeleted = 1\nand id in ") +
                                  Placeholders(ids.size()) + QStringLiteral("\norder by id"),
                              which, numbers, error) ||
            !connection.exec(sql, args, &rows, error) || rows == 0)
            return false;
        // Without ActAs the journal rows carry an empty user.
        const QString user = m_user != nullptr ? m_user->Realname : QString();
        for (int row = 0; row < numbers.recordCount(); ++row) {
            if (!JournaledWrite::Append(connection, {user, event, numbers.text(row, 0), QString()}, error))
                return false;
        }
        changed = true;
        return true;
    });
    return changed;
}

RecycleBin::Outcome RecycleBin::Restore(const QStringList &ids, int *restored)
{
    if (restored != nullptr)
        *restored = 0;
    if (ids.isEmpty())
        return Outcome::NothingChecked;
    const int count = CountInBin(ids);
    // The count is taken before the change and becomes the number reported through restored.
    if (count == 0)
        return Outcome::Unchanged;
    SqlArgs args;
    Append(args, ids);
    const bool changed = JournaledChange(QStringLiteral("update tb_ReceiptMain\nset IsDeleted = null,\n"
                                                        "DeleteTime = null,\nDeleter = null\n"
                                                        "where IsDeleted = 1\nand id in ") +
                                             Placeholders(ids.size()),
                                         args, ids, JournalEvent::ReceiptRestored);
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
    // The code is checked before counting, so every try counts toward the limit even when no
    // checked receipt is still in the bin; Unavailable yields Unchanged.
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
    // An empty confirm function counts as a no.
    if (!confirm || !confirm(count))
        return Outcome::Cancelled;
    // The bin condition, used three times below, each time with its own placeholder list.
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
    // The "is not null" term matters: a null number in that subquery would make "not in" unknown
    // for every row and delete no guest row.
    SqlArgs args;
    Append(args, ids);
    // inThisPurge appears three times in sql, so the ids are bound three times in order; two ids
    // bind six values.
    Append(args, ids);
    Append(args, ids);
    // Unchanged also covers a purge whose statement deleted no receipt.
    if (!JournaledChange(sql, args, ids, JournalEvent::ReceiptPurged))
        return Outcome::Unchanged;
    if (purged != nullptr)
        *purged = count;
    return Outcome::Done;
}
