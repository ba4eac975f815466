#pragma once

#include "storage/Records.h"

#include <QString>

class ADOHelper;
class DbConnection;

// The agency's list of known guests. A guest is known when both the name and the ID-card number
// match exactly; the look-up runs on every receipt save, so it goes through the (Name, IDCard)
// index rather than scanning the table.
namespace GuestList {
inline const QString ExistsSql = QStringLiteral("select ID\nfrom tb_Guest\nwhere Name = ?\nand IDCard = ?\nlimit 1");
inline const QString InsertSql =
    QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark)\nvalues (?, ?, ?, ?, ?)");
// Unsorted: the grid sorts.
inline const QString SelectAllSql = QStringLiteral("select ID, Years, Name, Phone, IDCard, Remark\nfrom tb_Guest");

} // namespace GuestList

// A failed query counts as "not known".
bool GuestExists(ADOHelper &db, const QString &name, const QString &idCard);
// True when the row was inserted.
bool InsertGuest(ADOHelper &db, const TGuest &guest);
// The row `guest.id`, all five value columns; true when a row was changed.
bool UpdateGuest(ADOHelper &db, const TGuest &guest);
bool DeleteGuest(ADOHelper &db, const QString &id);
bool DeleteAllGuests(ADOHelper &db);
