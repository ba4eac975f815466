#pragma once

#include "storage/QueryResult.h"
#include "storage/Records.h"

#include <QDate>
#include <QTime>

class ADOHelper;

// The agency's tour routes (`tb_Tours`). Every value is written as text, so an empty price stays
// empty and the pick-up place keeps the blanks it was typed with.
class TourList
{
public:
    explicit TourList(ADOHelper &db);

    // Columns ID, Destination, StartDate, Bus, AdultPrice, ChildPrice, Remark, ordered by
    // destination. False (query closed) after a failure, already reported.
    bool Load(QueryResult &rows);
    // Exactly that destination; a failed query counts as no.
    bool TourExists(const QString &destination);
    // True when a route other than the one keyed `id` has `destination` (any route, when `id` is no
    // key): adding and renaming refuse such a name alike, as the editor finds a route by its name.
    bool TakenByAnother(const QString &destination, const QString &id);
    // The route named `destination` (StartDate, Bus, AdultPrice, ChildPrice, Remark); false when
    // there is none or the query failed (reported).
    bool Find(const QString &destination, QueryResult &route);
    // The receipt editor's route list: every destination, in order.
    static QString DestinationListSql();
    // Each is true when at least one row was affected. Update and Delete act on `tour.id`.
    bool Insert(const TTours &tour);
    bool Update(const TTours &tour);
    bool Delete(const QString &id);
    bool DeleteAll();

    // "yyyy-MM-dd HH:mm:ss" from the date of one picker and the time of the other.
    static QString StartDateText(const QDate &date, const QTime &time);
    static QString ExistsText(const QString &destination) { return QStringLiteral("已存在 ") + destination; }
    // "删除路线【<destination>】？": the question names the route it deletes.
    static QString ConfirmDeleteText(const QString &destination)
    {
        return QStringLiteral("删除路线【") + destination +
               QStringLiteral("】？\r\r删除后不能恢复，选【是(Y)】继续删除，选【否(N)】取消操作");
    }

private:
    ADOHelper &m_db;
};
