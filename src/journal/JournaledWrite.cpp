/*
 * Runs a database change and its journal rows inside one write transaction on the helper's
 * connection, so either both are committed or neither is. Run gets the connection, opens the
 * transaction, calls the supplied work and commits only if the work answers true. Exec builds on
 * Run: it executes the statement, then appends each entry through Append, which hands the entry's
 * fields to Journal::Append. Failures are reported through the helper's ReportError under the name
 * "ExecSQL".
 */
#include "journal/JournaledWrite.h"

#include "journal/Journal.h"
#include "storage/ADOHelper.h"

namespace JournaledWrite {

bool Append(DbConnection &connection, const JournalEntry &entry, SqlError *error)
{
    return Journal::Append(connection, entry.user, entry.event, entry.receiptNo, entry.details, error);
}

bool Run(ADOHelper &db, const std::function<bool(DbConnection &, SqlError *)> &work)
{
    const QString method = QStringLiteral("ExecSQL");
    DbConnection *connection = db.Connection(method);
    if (connection == nullptr)
        return false;
    SqlTransaction transaction(*connection);
    if (!transaction.isActive()) {
        db.ReportError(method, transaction.error().message);
        return false;
    }
    SqlError error;
    // An empty message means the work declined without a fault, as in Exec's zero-change case.
    // Nothing is shown, but the commit is still skipped.
    if (!work(*connection, &error)) {
        if (!error.message.isEmpty())
            db.ReportError(method, error.message);
        return false;
    }
    if (!transaction.commit()) {
        db.ReportError(method, transaction.error().message);
        return false;
    }
    return true;
}

bool Exec(ADOHelper &db, const QString &sql, const SqlArgs &args, const QList<JournalEntry> &entries)
{
    qint64 changes = 0;
    const bool done = Run(db, [&](DbConnection &connection, SqlError *error) {
        if (!connection.exec(sql, args, &changes, error))
            return false;
        if (changes == 0)
            return false; // nothing changed: nothing to record, nothing to keep
        for (const JournalEntry &entry : entries) {
            if (!Append(connection, entry, error))
                return false;
        }
        return true;
    });
    // Checking changes again ties the answer to the row count as well as to the commit.
    return done && changes > 0;
}

} // namespace JournaledWrite
