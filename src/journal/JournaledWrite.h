#pragma once

#include "journal/JournalEvent.h"
#include "storage/DbConnection.h"

#include <QList>
#include <QString>

#include <functional>

class ADOHelper;

// One row for the journal, as the code that makes a change describes it.
struct JournalEntry
{
    QString user;
    QString event;
    QString receiptNo;
    QString details;
};

// A change and its journal rows in one write transaction on the program's connection: both are
// kept, or neither. Failures are reported through the helper under "ExecSQL", as ExecSQL does.
namespace JournaledWrite {

// Runs `sql` (one or several statements) and, when it changed at least one row, appends `entries`.
// True when rows were changed and everything was committed.
bool Exec(ADOHelper &db, const QString &sql, const SqlArgs &args, const QList<JournalEntry> &entries);

// Runs `work` inside a write transaction and commits when it answers true. `work` appends its own
// rows with Append below; a failure it reports through `error` is shown, and everything is undone.
bool Run(ADOHelper &db, const std::function<bool(DbConnection &, SqlError *)> &work);

bool Append(DbConnection &connection, const JournalEntry &entry, SqlError *error);

} // namespace JournaledWrite
