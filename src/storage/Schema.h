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
inline const QString Journal = QStringLiteral("tb_Journal");
inline const QString JournalHead = QStringLiteral("tb_JournalHead");
inline const QString Secret = QStringLiteral("tb_Secret");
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

// The journal of business events: one row per event, appended and never changed. Each row's Hash
// (SHA-256, hex) covers its own texts and the previous row's hash (PrevHash), so a row altered,
// removed or inserted afterwards breaks the chain. Seq orders the rows (1, 2, 3, ...); it is not
// part of what is hashed, so a copy that keeps the order still verifies.
inline const QString JournalTable = QStringLiteral("CREATE TABLE IF NOT EXISTS tb_Journal (\n"
                                                   "  Seq INTEGER PRIMARY KEY,\n"
                                                   "  EventTime TEXT,\n"
                                                   "  UserName TEXT,\n"
                                                   "  Desk TEXT,\n"
                                                   "  Event TEXT,\n"
                                                   "  ReceiptNO TEXT,\n"
                                                   "  Details TEXT,\n"
                                                   "  PrevHash TEXT,\n"
                                                   "  Hash TEXT\n"
                                                   ")");
inline const QString JournalReceiptIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS ix_Journal_ReceiptNO ON tb_Journal (ReceiptNO)");
inline const QString JournalTimeIndex =
    QStringLiteral("CREATE INDEX IF NOT EXISTS ix_Journal_EventTime ON tb_Journal (EventTime)");
// The journal's newest row (one row, Id 1; Seq 0 and an empty hash before the first event). Every
// append locks it first, so two desks never chain onto the same row.
inline const QString JournalHeadTable = QStringLiteral("CREATE TABLE IF NOT EXISTS tb_JournalHead (\n"
                                                       "  Id INTEGER PRIMARY KEY,\n"
                                                       "  Seq INTEGER,\n"
                                                       "  Hash TEXT\n"
                                                       ")");
// Secrets of this database, made at random when it is made and never shown (Name 'ReceiptCheck':
// the key of the check codes printed on receipts, 32 bytes).
inline const QString SecretTable = QStringLiteral("CREATE TABLE IF NOT EXISTS tb_Secret (\n"
                                                  "  Name TEXT PRIMARY KEY,\n"
                                                  "  Value BLOB\n"
                                                  ")");
inline const QString ReceiptCheckSecretName = QStringLiteral("ReceiptCheck");
constexpr int kReceiptCheckSecretBytes = 32;

// Gives a database the rows its journal head and its secrets start with where they are missing:
// the empty head, and a fresh random receipt-check secret. The tables must exist.
bool AddStartingRows(DbConnection &connection, SqlError *error);

// Names of the tables a data file must hold.
QStringList RequiredTables();

// Gives a file opened by the program what files made by older versions lack: the guest look-up
// index, the table of wrong maintenance codes, the journal with its head and the secrets (with a
// fresh secret). Harmless when they are there; a file that cannot
// take them (read-only, locked) works on without them, only slower, and refuses the maintenance code
// (the query that would count the try reports the missing table), so nothing is reported here.
void AddWhatOlderFilesLack(DbConnection &connection);

} // namespace Schema
