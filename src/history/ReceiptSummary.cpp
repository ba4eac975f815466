/*
 * Summarises the rows of a statistics statement by wrapping it as a subquery named found. One
 * grouping statement per dimension sums RealTotal of valid rows per key, and one status statement
 * counts and sums every row per Status. Compute runs the four grouping queries and then the status
 * query with the caller's bound values, appending the valid status for the grouping ones.
 * ReadGroups turns grouping rows into Groups, and KeyText turns a stored key into display text.
 */
#include "history/ReceiptSummary.h"

#include "history/ReceiptStatistics.h"
#include "storage/ADOHelper.h"
#include "storage/Schema.h"

#include <algorithm>

// Only the first three dimensions are matched; any other value, out-of-range ones included, gets
// the clerk caption.
QString ReceiptSummary::DimensionCaption(int dimension)
{
    switch (dimension) {
    case ByDay:
        return QStringLiteral("按日期");
    case ByRoute:
        return QStringLiteral("按线路");
    case ByPaytype:
        return QStringLiteral("按收款方式");
    default:
        return QStringLiteral("按开单人");
    }
}

QString ReceiptSummary::GroupStatement(const QString &statement, int dimension)
{
    // Keys come from this fixed list, never from input.
    static const char *const keys[DimensionCount] = {
        "substr(ReceiptDate, 1, 10)",
        "coalesce(Destination, '')",
        "coalesce(Paytype, '')",
        "coalesce(Creator, '')",
    };
    // dimension must lie in 0..DimensionCount-1, as it indexes keys unchecked. %1 appears three
    // times so select, group and order use one expression. The day key keeps the first ten
    // characters, so a value starting "yyyy-MM-dd" is grouped by that day alone. coalesce puts
    // null and empty routes, methods or clerks into the one empty key.
    return QStringLiteral("select %1 as GroupKey, count(*) as GroupCount, coalesce(sum(RealTotal), 0) as GroupTotal\n"
                          "from (\n%2\n) found\nwhere Status = ?\ngroup by %1\norder by %1")
        .arg(QLatin1String(keys[dimension]), statement);
}

QString ReceiptSummary::CountStatement(const QString &statement)
{
    // No status filter here: each Status gets its own row, with the received sum in column 2 and
    // the due sum (Total) in column 3.
    return QStringLiteral("select Status, count(*) as StatusCount, coalesce(sum(RealTotal), 0) as StatusTotal,\n"
                          "coalesce(sum(Total), 0) as StatusDue\n"
                          "from (\n%1\n) found\ngroup by Status")
        .arg(statement);
}

bool ReceiptSummary::Compute(ADOHelper &db, const QString &statement, const SqlArgs &args, Result *result)
{
    *result = Result();
    // The grouping statement's own "Status = ?" comes after the inner statement's placeholders, so
    // the valid status is appended last; with two inner values the grouping query binds three.
    SqlArgs grouped = args;
    grouped.positional << StoredText::StatusValid;
    for (int dimension = 0; dimension < DimensionCount; ++dimension) {
        QueryResult rows;
        // On a failure the result keeps the groups of the dimensions already read.
        if (!db.GetQuery(rows, GroupStatement(statement, dimension), grouped))
            return false;
        result->groups[dimension] = ReadGroups(rows, dimension);
    }
    QueryResult statuses;
    // The status statement adds no placeholder, so it takes the caller's values unchanged.
    if (!db.GetQuery(statuses, CountStatement(statement), args))
        return false;
    // Every status adds to the listed figures; valid and void rows also set their own, one row
    // each since the statement groups by Status. Example: valid 5 receipts, received 500, due 520,
    // and void 2, received 150, due 200, give listed 7 and 720, valid 5 and 500, void 2.
    for (int r = 0; r < statuses.recordCount(); ++r) {
        const QString status = statuses.text(r, 0);
        result->listedCount += statuses.value(r, 1).toLongLong();
        result->listedTotal += statuses.value(r, 3).toDouble();
        if (status == StoredText::StatusValid) {
            result->validCount = statuses.value(r, 1).toLongLong();
            result->validTotal = statuses.value(r, 2).toDouble();
        } else if (status == StoredText::StatusVoid) {
            result->voidCount = statuses.value(r, 1).toLongLong();
        }
    }
    return true;
}

QList<ReceiptSummary::Group> ReceiptSummary::ReadGroups(const QueryResult &rows, int dimension)
{
    QList<Group> groups;
    groups.reserve(rows.recordCount());
    for (int r = 0; r < rows.recordCount(); ++r) {
        Group group{rows.text(r, 0), rows.value(r, 1).toLongLong(), rows.value(r, 2).toDouble()};
        // Rows arrive distinct and ordered by key, so only this payment mapping can make a
        // duplicate: the stored no-method text becomes the empty key and is merged into whichever
        // empty-key group was read first.
        if (dimension == ByPaytype && group.key == ReceiptStatistics::NoPaytypeText())
            group.key.clear();
        const auto same =
            std::find_if(groups.begin(), groups.end(), [&](const Group &g) { return g.key == group.key; });
        if (same == groups.end()) {
            groups.append(group);
        } else {
            same->count += group.count;
            same->total += group.total;
        }
    }
    return groups;
}

QString ReceiptSummary::KeyText(int dimension, const QString &key)
{
    // Example: a payment key of "" or the stored no-method text gives NoPaytypeText(); an empty
    // route or clerk gives "（空）"; anything else is shown as stored.
    if (dimension == ByPaytype && (key.isEmpty() || key == ReceiptStatistics::NoPaytypeText()))
        return NoPaytypeText();
    return key.isEmpty() ? QStringLiteral("（空）") : key;
}
