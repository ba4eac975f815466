#pragma once

#include "storage/Records.h"

#include <QString>

class ADOHelper;

// The agency's list of known guests. A guest is known when both the name and the ID-card number
// match exactly.
namespace GuestList {
inline const QString ExistsSql = QStringLiteral("select ID\nfrom tb_Guest\nwhere Name = ?\nand IDCard = ?\nlimit 1");
inline const QString InsertSql =
    QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark)\nvalues (?, ?, ?, ?, ?)");
} // namespace GuestList

// A failed query counts as "not known".
bool GuestExists(ADOHelper &db, const QString &name, const QString &idCard);
// True when the row was inserted.
bool InsertGuest(ADOHelper &db, const TGuest &guest);
