/*
 * Appends hash-chained rows to the operations journal. Append stamps each row with the current
 * time and this computer's host name, then writes it either inside the caller's open transaction
 * or in one of its own that it commits. AppendInTransaction reads the single head row, takes the
 * next sequence number, and hashes the row together with the previous hash. It then inserts the
 * row and updates the head in one statement batch.
 */
#include "journal/Journal.h"

#include "journal/JournalRow.h"
#include "storage/DbConnection.h"
#include "storage/RegionalFormats.h"

#include <QDateTime>
#include <QSysInfo>

namespace {

bool AppendInTransaction(DbConnection &connection, const JournalRow &content, SqlError *error)
{
    QueryResult head;
    // Only PostgreSQL gets FOR UPDATE, which holds the head row until the transaction ends. A
    // second appender therefore waits and then reads the Seq and Hash already advanced.
    const QString headQuery = connection.engine() == DbConnection::Engine::PostgreSQL
                                  ? QStringLiteral("select Seq, Hash from tb_JournalHead where Id = 1 for update")
                                  : QStringLiteral("select Seq, Hash from tb_JournalHead where Id = 1");
    if (!connection.query(headQuery, {}, head, error))
        return false;
    // A missing head row is an error; it never starts a new chain.
    if (head.recordCount() == 0) {
        if (error != nullptr)
            *error = {-1, QStringLiteral("操作日志缺少日志头 (tb_JournalHead)")};
        return false;
    }
    JournalRow row = content;
    // Example: a head Seq of 41 gives this row 42, and the head is then set to 42.
    row.seq = head.value(0, 0).toLongLong() + 1;
    // Hashes are stored as hex text. The previous one is decoded to bytes for RowHash, and the
    // result is re-encoded as hex for both this row and the head.
    const QByteArray previousHex = head.text(0, 1).toLatin1();
    const QByteArray hashHex = JournalHash::RowHash(row, QByteArray::fromHex(previousHex)).toHex();
    SqlArgs args;
    // The first nine values fill the insert and the last two fill the head update, in placeholder
    // order.
    args.positional = {row.seq,
                       row.eventTime,
                       row.user,
                       row.desk,
                       row.event,
                       row.receiptNo,
                       row.details,
                       QString::fromLatin1(previousHex),
                       QString::fromLatin1(hashHex),
                       row.seq,
                       QString::fromLatin1(hashHex)};
    return connection.exec(QStringLiteral("insert into tb_Journal (Seq, EventTime, UserName, Desk, Event, ReceiptNO, "
                                          "Details, PrevHash, Hash) values (?, ?, ?, ?, ?, ?, ?, ?, ?);"
                                          "update tb_JournalHead set Seq = ?, Hash = ? where Id = 1"),
                           args, nullptr, error);
}

} // namespace

bool Journal::Append(DbConnection &connection, const QString &user, const QString &event, const QString &receiptNo,
                     const QString &details, SqlError *error)
{
    JournalRow row;
    row.eventTime = RegionalFormats::DateTimeText(QDateTime::currentDateTime());
    row.user = user;
    row.desk = Desk();
    row.event = event;
    row.receiptNo = receiptNo;
    row.details = details;
    // Joining the caller's transaction keeps the row and the change it records committed or undone
    // together.
    if (connection.inTransaction())
        return AppendInTransaction(connection, row, error);
    SqlTransaction transaction(connection);
    if (!transaction.isActive()) {
        if (error != nullptr)
            *error = transaction.error();
        return false;
    }
    // A failed append returns without committing the transaction opened here.
    if (!AppendInTransaction(connection, row, error))
        return false;
    if (!transaction.commit()) {
        if (error != nullptr)
            *error = transaction.error();
        return false;
    }
    return true;
}

// Fields are compared as text, so only values whose text differs count as changed.
bool Journal::HasChanges(const QList<FieldChange> &changes)
{
    for (const FieldChange &change : changes) {
        if (change.before != change.after)
            return true;
    }
    return false;
}

QString Journal::ChangeDetails(const QList<FieldChange> &changes)
{
    QStringList lines;
    for (const FieldChange &change : changes) {
        if (change.before != change.after)
            lines.append(change.field + QStringLiteral("：") + change.before + QStringLiteral(" → ") + change.after);
    }
    return lines.join(QLatin1Char('\n'));
}

QString Journal::Desk()
{
    // The host name is read once, on the first call, and reused afterwards.
    static const QString desk = QSysInfo::machineHostName();
    return desk;
}
