#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Table names, the only identifiers statements may name besides the column names beside them.
namespace Table {
inline const QString ReceiptMain = QStringLiteral("tb_ReceiptMain");
inline const QString ReceiptDetail = QStringLiteral("tb_ReceiptDetail");
inline const QString ReceiptNO = QStringLiteral("tb_ReceiptNO");
inline const QString Setting = QStringLiteral("tb_Setting");
inline const QString Translate = QStringLiteral("tb_Translate");
inline const QString User = QStringLiteral("tb_User");
inline const QString Tours = QStringLiteral("tb_Tours");
inline const QString Guest = QStringLiteral("tb_Guest");
inline const QString Paytype = QStringLiteral("tb_Paytype");
inline const QString Remark = QStringLiteral("tb_Remark");
inline const QString MaintenanceAttempts = QStringLiteral("tb_MaintenanceAttempts");
} // namespace Table

// Fixed texts stored in the database.
namespace StoredText {
inline const QString StatusValid = QStringLiteral("有效");
inline const QString StatusVoid = QStringLiteral("作废");
inline const QString GroupTypeJoin = QStringLiteral("散客随团");
inline const QString GroupTypeOwn = QStringLiteral("独立成团");
inline const QString Adult = QStringLiteral("成人");
inline const QString Child = QStringLiteral("儿童");
inline const QString PowerUser = QStringLiteral("普通用户");
inline const QString PowerAdmin = QStringLiteral("管理员");
inline const QString PowerSuper = QStringLiteral("超级管理员");
inline const QString UserActive = QStringLiteral("有效");
inline const QString UserDisabled = QStringLiteral("失效");
inline const QString PaytypeSeparator = QStringLiteral("、");
} // namespace StoredText

// One renamable interface text: its column in tb_Translate and the wording as designed.
struct InterfaceText
{
    QString column;
    QString text;
};

#include "storage/DbConnection.h"

namespace Schema {

// Statements that create every table and index of a data file, in order.
QStringList CreateStatements();
// The same for either engine: the server gets its column types and a unique receipt number.
QStringList CreateStatements(DbConnection::Engine engine);

// The interface texts a delivered file starts with (tb_Translate rows 1 and 2 alike).
const QList<InterfaceText> &DeliveredInterfaceTexts();

// The index behind the guest look-up of every receipt save (name and ID card number, both exact).
// Written so it can run again on a file that already has it.
inline const QString GuestLookupIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS ix_Guest_Name_IDCard ON tb_Guest (Name, IDCard)");

// The count of wrong daily maintenance codes and the end of a lock-out (one row, Id 1; the lock-out
// as an ISO 8601 UTC moment). Written so it can run again on a file that already has it.
inline const QString MaintenanceAttemptsTable = QStringLiteral("CREATE TABLE IF NOT EXISTS tb_MaintenanceAttempts (\n"
                                                               "  Id INTEGER PRIMARY KEY,\n"
                                                               "  Failures INTEGER,\n"
                                                               "  LockedUntil TEXT\n"
                                                               ")");

// Names of the tables a data file must hold.
QStringList RequiredTables();

// Gives a file opened by the program what files made by older versions lack: the guest look-up
// index and the table of wrong maintenance codes. Harmless when they are there; a file that cannot
// take them (read-only, locked) works on without them, only slower, and refuses the maintenance code
// (the query that would count the try reports the missing table), so nothing is reported here.
void AddWhatOlderFilesLack(DbConnection &connection);

} // namespace Schema
