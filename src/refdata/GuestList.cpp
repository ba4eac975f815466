/*
 * Wraps the tb_Guest statements in ADOHelper calls, using GuestList's lookup and insert SQL, which
 * the spreadsheet import also uses. Each function returns the helper's result as it is.
 */
#include "refdata/GuestList.h"

#include "refdata/NameList.h"
#include "storage/ADOHelper.h"

bool GuestExists(ADOHelper &db, const QString &name, const QString &idCard)
{
    return db.Exists(GuestList::ExistsSql, {{name, idCard}, {}});
}

bool InsertGuest(ADOHelper &db, const TGuest &guest)
{
    return db.InsertSQL(GuestList::InsertSql, {{guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark}, {}});
}

bool UpdateGuest(ADOHelper &db, const TGuest &guest)
{
    // Values bind in placeholder order, with the row key last for the where clause.
    return db.UpdateSQL(QStringLiteral("update tb_Guest\n"
                                       "set Years = ?,\n"
                                       "Name = ?,\n"
                                       "Phone = ?,\n"
                                       "IDCard = ?,\n"
                                       "Remark = ?\n"
                                       "where ID = ?"),
                        {{guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark, RowKey(guest.id)}, {}});
}

bool DeleteGuest(ADOHelper &db, const QString &id)
{
    return db.DeleteSQL(QStringLiteral("delete from tb_Guest\nwhere ID = ?"), {{RowKey(id)}, {}});
}

bool DeleteAllGuests(ADOHelper &db)
{
    return db.DeleteSQL(QStringLiteral("delete from tb_Guest"));
}
