#pragma once

#include "storage/QueryResult.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;
class SqlCursor;

// Values bound to a statement: `?` placeholders take `positional` in order (counted across all
// statements of one text); `:name`, `@name` and `$name` placeholders take `named["name"]`.
struct SqlArgs
{
    QVariantList positional;
    QVariantMap named;
};

// The outcome of a failed call: the engine's result code and its own message.
struct SqlError
{
    int code = 0;
    QString message;
};

// One connection to an SQLite file over the C API of the encrypting amalgamation. Owns the handle;
// the handle is closed on destruction. Storage code only: failures come back as values.
class SqliteConnection
{
public:
    enum class OpenMode {
        Existing,  // read-write; a missing file fails and is not created
        CreateNew, // read-write, creating the file; only for making a new data file
    };

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    // A connection opened on a worker thread is handed to the interface thread this way.
    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;

    // Opens `path` and, when `key` is not empty, keys it. The key is checked by a first read of the
    // catalogue, so a wrong key fails here with the engine's "file is not a database".
    bool open(const QString &path, const QByteArray &key, OpenMode mode, SqlError *error);
    bool isOpen() const { return m_db != nullptr; }
    void close();

    // Runs one query and fetches all rows into `result` (closed on failure).
    bool query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error);

    // The same query read a part at a time (see SqlCursor); `cursor` is closed on failure.
    bool openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error);

    // Runs every statement of `sql` in order; `changes` receives the rows changed by all of them.
    // Several statements run as one unit: when one fails, the earlier ones are undone.
    bool exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error);

    bool inTransaction() const;
    // Ends whatever transaction is open, undoing it; for texts typed by support staff that opened
    // one and did not close it.
    void rollbackAll();
    // True when `sql` is exactly one statement that only reads and returns rows (a SELECT).
    bool isSingleQuery(const QString &sql) const;
    sqlite3 *handle() const { return m_db; }

private:
    SqlError lastError(int rc) const;

    sqlite3 *m_db = nullptr;
};

// A query whose rows are read a part at a time, so a long list can show its first rows before the
// rest is read. While it is open it holds a statement on its connection: the owner of the
// connection finishes or closes it before any other statement runs (ADOHelper does).
class SqlCursor
{
public:
    SqlCursor() = default;
    ~SqlCursor() { close(); }
    SqlCursor(const SqlCursor &) = delete;
    SqlCursor &operator=(const SqlCursor &) = delete;

    bool isOpen() const { return m_stmt != nullptr; }
    const QStringList &fieldNames() const { return m_fields; }
    // Appends up to `maxRows` rows to `result` (opened with fieldNames() by the caller). False on a
    // failure (`error` says which; the cursor is closed). The cursor closes itself after the last row.
    bool fetch(QueryResult &result, int maxRows, SqlError *error);
    // Ends reading; the field names stay until the cursor is opened again.
    void close();

private:
    void reset();

    friend class SqliteConnection;
    sqlite3_stmt *m_stmt = nullptr;
    sqlite3 *m_db = nullptr;
    QStringList m_fields;
};

// Begins a write transaction (or a savepoint inside an open one) and rolls it back on destruction
// unless committed. BEGIN IMMEDIATE takes the write lock at once, so a read-then-write sequence
// inside the guard cannot interleave with another program instance.
class SqlTransaction
{
public:
    explicit SqlTransaction(SqliteConnection &connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    bool isActive() const { return m_active; }
    const SqlError &error() const { return m_error; }
    bool commit();
    void rollback();

private:
    SqliteConnection &m_connection;
    bool m_active = false;
    bool m_savepoint = false;
    SqlError m_error;
};
