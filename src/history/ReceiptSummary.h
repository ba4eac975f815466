#pragma once

#include "storage/SqliteConnection.h"

#include <QList>
#include <QString>

class ADOHelper;

// Where the money came from among the receipts a statistics run found: count and sum of the
// amount received (RealTotal) per day, route, payment method and clerk. Only valid receipts are
// summed; void ones are counted apart, so a voided receipt never inflates a total.
class ReceiptSummary
{
public:
    struct Group
    {
        QString key; // the day ("yyyy-MM-dd"), route, payment text or clerk; empty when not given
        qint64 count = 0;
        double total = 0;
    };
    enum Dimension { ByDay, ByRoute, ByPaytype, ByCreator };
    static constexpr int DimensionCount = 4;
    static QString DimensionCaption(int dimension); // "按日期", "按线路", "按收款方式", "按开单人"

    struct Result
    {
        QList<Group> groups[DimensionCount]; // each ordered by key
        qint64 validCount = 0;
        double validTotal = 0;
        qint64 voidCount = 0;
        qint64 listedCount = 0; // every receipt found, void ones included
        double listedTotal = 0; // their Total (应收金额)
    };

    // Summarises the rows `statement` selects (a statistics statement with its bound values).
    // False (after the database access reported it) when a query failed.
    static bool Compute(ADOHelper &db, const QString &statement, const SqlArgs &args, Result *result);

    // The grouping statement of one dimension over `statement`; the valid status is the last bound
    // value. Exposed so a benchmark can run exactly the same text through the raw C API.
    static QString GroupStatement(const QString &statement, int dimension);
    static QString CountStatement(const QString &statement);

    // The groups of one dimension from the rows of its grouping statement. Receipts saved without a
    // payment method hold "请选择" (older ones nothing): both are one group, with the empty key.
    static QList<Group> ReadGroups(const QueryResult &rows, int dimension);
    // A key as the summaries, the chart and the day close show it: "未选择收款方式" for the payment
    // group without a method, "（空）" for any other key that was not given.
    static QString KeyText(int dimension, const QString &key);
    static QString NoPaytypeText() { return QStringLiteral("未选择收款方式"); }
};
