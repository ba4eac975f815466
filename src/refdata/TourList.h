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

private:
    ADOHelper &m_db;
};
