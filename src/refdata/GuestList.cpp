#include "refdata/GuestList.h"

#include "storage/ADOHelper.h"

bool GuestExists(ADOHelper &db, const QString &name, const QString &idCard)
{
    return db.Exists(GuestList::ExistsSql, {{name, idCard}, {}});
}

bool InsertGuest(ADOHelper &db, const TGuest &guest)
{
    return db.InsertSQL(GuestList::InsertSql, {{guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark}, {}});
}
