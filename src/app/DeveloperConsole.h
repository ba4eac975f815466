#pragma once

#include "storage/QueryResult.h"

#include <QString>

class ADOHelper;

// What the developer console does, without the window: list the tables with their creation
// statements and run typed text.
//
// Typed text runs on the program's one shared connection, so it must never leave that connection
// inside a transaction: a text that opens one (BEGIN, SAVEPOINT) and does not close it, or fails
// before closing it, is rolled back; otherwise every later save of this run would sit in that open
// transaction, be undone at exit, and keep other desks locked out of the file meanwhile.
class DeveloperConsole
{
public:
    explicit DeveloperConsole(ADOHelper &db);

    // The tables of the catalogue, in its order: columns "name" and "sql". Closed after a failure.
    QueryResult Tables();

    struct Outcome
    {
        enum class Kind {
            Executed,   // ran; `changed` rows were inserted, updated or deleted
            Failed,     // a statement failed (reported)
            Rows,       // a single SELECT: its rows are in `rows`
            RolledBack, // left a transaction open; everything since it began was undone
        };
        Kind kind = Kind::Executed;
        QueryResult rows;
        qint64 changed = 0;
    };
    Outcome Run(const QString &text);

    // Shown after a rollback (in the error box).
    static QString RolledBackText();
    // Follows the engine's error when a text that ran as one unit failed: nothing of it stays.
    static QString UndoneText();
    // "N 行受影响".
    static QString ChangedText(qint64 rows);
    // Whether the text's first statement begins or ends a transaction itself (BEGIN, SAVEPOINT,
    // COMMIT…): such a text is not run as one unit, so what it committed before a failure stays.
    static bool ManagesItsOwnTransaction(const QString &text);

private:
    ADOHelper &m_db;
};
