/*
 * Builds the journal listing statement with one bound placeholder per active filter, and reads the
 * distinct user names for the window's user box.
 */
#include "journal/JournalQuery.h"

#include "storage/ADOHelper.h"
#include "storage/RegionalFormats.h"

namespace JournalQuery {

QString ListStatement(const Filter &filter, SqlArgs *args)
{
    QStringList conditions;
    // Cleared first so the placeholders and the values appended below stay in the same order, one
    // for one.
    args->positional.clear();
    if (filter.dated) {
        // EventTime is stored as "yyyy-MM-dd HH:mm:ss": whole days compare as text.
        conditions.append(QStringLiteral("EventTime >= ?"));
        args->positional.append(RegionalFormats::DateText(filter.begin) + QStringLiteral(" 00:00:00"));
        conditions.append(QStringLiteral("EventTime < ?"));
        // The end bound is the exclusive midnight of the following day, so a begin and end on the
        // same day cover that whole day.
        args->positional.append(RegionalFormats::DateText(filter.end.addDays(1)) + QStringLiteral(" 00:00:00"));
    }
    if (!filter.user.isEmpty()) {
        conditions.append(QStringLiteral("UserName = ?"));
        args->positional.append(filter.user);
    }
    if (!filter.event.isEmpty()) {
        conditions.append(QStringLiteral("Event = ?"));
        args->positional.append(filter.event);
    }
    if (!filter.receiptNo.isEmpty()) {
        conditions.append(QStringLiteral("ReceiptNO = ?"));
        args->positional.append(filter.receiptNo);
    }
    QString sql = QStringLiteral("select Seq, EventTime, UserName, Desk, Event, ReceiptNO, Details from tb_Journal");
    if (!conditions.isEmpty())
        sql += QStringLiteral(" where ") + conditions.join(QStringLiteral(" and "));
    // Newest first by number, whatever the filter.
    return sql + QStringLiteral(" order by Seq desc");
}

// Returns an empty list when the query fails; null names are left out.
QStringList Users(ADOHelper &db)
{
    QueryResult result;
    QStringList users;
    if (!db.GetQuery(result, QStringLiteral("select distinct UserName from tb_Journal where UserName is not null "
                                            "order by UserName")))
        return users;
    for (int i = 0; i < result.recordCount(); ++i)
        users.append(result.text(i, 0));
    return users;
}

} // namespace JournalQuery
