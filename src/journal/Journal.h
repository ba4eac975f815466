#pragma once

#include "journal/JournalEvent.h"

#include <QList>
#include <QString>

class DbConnection;
struct SqlError;

// Appends the journal's rows. A row is written on the same connection as the change it records,
// inside the caller's open transaction, so the change and its row are kept or undone together.
// Rows are only ever appended: nothing in the program changes or deletes one.
class Journal
{
public:
    // One changed field of a modification: its label and its value before and after.
    struct FieldChange
    {
        QString field;
        QString before;
        QString after;
    };

    // Appends one row: now, `user`, this computer, `event`, `receiptNo` (may be empty), `details`.
    // Inside an open transaction the row belongs to it; otherwise the row is written in a
    // transaction of its own. The journal head is locked first (on the server with SELECT … FOR
    // UPDATE, on the file by the write lock), so two desks never chain onto the same row.
    static bool Append(DbConnection &connection, const QString &user, const QString &event, const QString &receiptNo,
                       const QString &details, SqlError *error = nullptr);

    // The details of a modification: one line per changed field, "字段：旧值 → 新值". Fields whose
    // values are equal are left out.
    static QString ChangeDetails(const QList<FieldChange> &changes);
    static bool HasChanges(const QList<FieldChange> &changes);

    // This computer's name as the journal records it.
    static QString Desk();
};
