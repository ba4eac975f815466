/*
 * Runs every statement on the route table through ADOHelper, with values bound as parameters
 * rather than written into the statement text. Row keys pass through RowKey, so a non-numeric id
 * binds null and an Update or Delete by it affects no row. TakenByAnother and Find serve the
 * checks and lookups that go by destination name.
 */
#include "refdata/TourList.h"

#include "refdata/NameList.h"
#include "storage/ADOHelper.h"
#include "storage/RegionalFormats.h"

TourList::TourList(ADOHelper &db)
    : m_db(db)
{}

bool TourList::Load(QueryResult &rows)
{
    return m_db.GetQuery(rows, QStringLiteral("select ID, Destination, StartDate, Bus, AdultPrice, ChildPrice, Remark\n"
                                              "from tb_Tours\n"
                                              "order by Destination"));
}

bool TourList::TourExists(const QString &destination)
{
    return m_db.Exists(QStringLiteral("select ID\nfrom tb_Tours\nwhere Destination = ?\nlimit 1"), {{destination}, {}});
}

bool TourList::TakenByAnother(const QString &destination, const QString &id)
{
    const QVariant key = RowKey(id);
    // As with the name lists, a missing key means the whole table is checked, which is the adding
    // case.
    if (key.isNull())
        return TourExists(destination);
    return m_db.Exists(QStringLiteral("select ID\nfrom tb_Tours\nwhere Destination = ? and ID <> ?\nlimit 1"),
                       {{destination, key}, {}});
}

bool TourList::Find(const QString &destination, QueryResult &route)
{
    // The isEmpty test turns a query that succeeded but found no route into false, so callers need
    // only one test.
    return m_db.GetQuery(route,
                         QStringLiteral("select StartDate, Bus, AdultPrice, ChildPrice, Remark\nfrom tb_Tours\n"
                                        "where Destination = ?"),
                         {{destination}, {}}) &&
           !route.isEmpty();
}

QString TourList::DestinationListSql()
{
    return QStringLiteral("select Destination\nfrom tb_Tours\norder by Destination");
}

bool TourList::Insert(const TTours &tour)
{
    return m_db.InsertSQL(
        QStringLiteral("insert into tb_Tours (Destination, StartDate, Bus, AdultPrice, ChildPrice, "
                       "Remark)\nvalues (?, ?, ?, ?, ?, ?)"),
        {{tour.Destination, tour.StartDate, tour.Bus, tour.AdultPrice, tour.ChildPrice, tour.Remark}, {}});
}

bool TourList::Update(const TTours &tour)
{
    return m_db.UpdateSQL(
        QStringLiteral("update tb_Tours\n"
                       "set Destination = ?,\n"
                       "StartDate = ?,\n"
                       "Bus = ?,\n"
                       "AdultPrice = ?,\n"
                       "ChildPrice = ?,\n"
                       "Remark = ?\n"
                       "where ID = ?"),
        {{tour.Destination, tour.StartDate, tour.Bus, tour.AdultPrice, tour.ChildPrice, tour.Remark, RowKey(tour.id)},
         {}});
}

bool TourList::Delete(const QString &id)
{
    return m_db.DeleteSQL(QStringLiteral("delete from tb_Tours\nwhere ID = ?"), {{RowKey(id)}, {}});
}

bool TourList::DeleteAll()
{
    // There is no where clause, so every route goes; on an already empty table no row is affected.
    return m_db.DeleteSQL(QStringLiteral("delete from tb_Tours"));
}

QString TourList::StartDateText(const QDate &date, const QTime &time)
{
    return date.toString(RegionalFormats::Date) + QLatin1Char(' ') + time.toString(RegionalFormats::Time);
}
