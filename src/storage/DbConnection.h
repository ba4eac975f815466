#pragma once

#include "storage/QueryResult.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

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

// One row of DbConnection::scan: each column's value as the engine hands it over, without making
// strings or variants: text as its UTF-8 bytes, numbers in decimal text (a truth value as 1 or 0),
// bytes as they are. Null is told apart from empty text. Valid only during the call it is given to.
class SqlRow
{
public:
    SqlRow(const char *const *data, const qsizetype *sizes, int columns)
        : m_data(data)
        , m_sizes(sizes)
        , m_columns(columns)
    {}
    int columnCount() const { return m_columns; }
    bool isNull(int column) const { return m_data[column] == nullptr; }
    // The value's bytes; empty for null.
    QByteArrayView bytes(int column) const { return {m_data[column], m_sizes[column]}; }

private:
    const char *const *m_data;
    const qsizetype *m_sizes;
    int m_columns;
};

// Called with each row of a scan in turn; returns false to stop reading (not a failure).
using SqlRowVisitor = std::function<bool(const SqlRow &row)>;

// One connection to the database, whichever engine keeps it: the data file (SQLite) or a shared
// server (PostgreSQL). Statements are written once, in the program's dialect (the file's); an engine
// that speaks another one translates them. Storage code only: failures come back as values.
class DbConnection
{
public:
    enum class Engine { SqliteFile, PostgreSQL };

    DbConnection() = default;
    virtual ~DbConnection();
    DbConnection(const DbConnection &) = delete;
    DbConnection &operator=(const DbConnection &) = delete;

    virtual Engine engine() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Another connection to the same database (the same file with the same key, or the same
    // server), for reading beside this one on another thread; null on failure. May be called on
    // another thread while this connection is not being opened or closed.
    virtual std::unique_ptr<DbConnection> openAnother(SqlError *error) const = 0;

    // Runs one query and fetches all rows into `result` (closed on failure).
    virtual bool query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error) = 0;
    // The same query read a part at a time (see SqlCursor); `cursor` is closed on failure.
    virtual bool openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error) = 0;
    // Runs one query and hands each row to `visit` as it is read, keeping none: for reading many rows
    // once (核验 of the whole journal). Nothing else runs on the connection until it returns. False on
    // a failure, also one after some rows were handed over; a stop asked for by `visit` is no failure.
    virtual bool scan(const QString &sql, const SqlArgs &args, const SqlRowVisitor &visit, SqlError *error) = 0;
    // Runs every statement of `sql` in order; `changes` receives the rows changed by all of them.
    // Several statements run as one unit: when one fails, the earlier ones are undone.
    virtual bool exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error) = 0;

    virtual bool inTransaction() const = 0;
    // Ends whatever transaction is open, undoing it; for texts typed by support staff that opened
    // one and did not close it.
    virtual void rollbackAll() = 0;
    // True when `sql` is exactly one statement that only reads and returns rows (a SELECT).
    virtual bool isSingleQuery(const QString &sql) = 0;

protected:
    friend class SqlTransaction;
    enum class TransactionStep { Begin, Commit, Rollback, Savepoint, Release, RollbackToSavepoint };
    // Begin takes the write lock at once (the file) or starts a transaction (the server).
    virtual bool transactionStep(TransactionStep step, SqlError *error) = 0;
};

// A query whose rows are read a part at a time, so a long list can show its first rows before the
// rest is read. While it is open it may hold a statement on its connection: the owner of the
// connection finishes or closes it before any other statement runs (ADOHelper does).
class SqlCursor
{
public:
    // What an engine reads rows from.
    class Source
    {
    public:
        virtual ~Source();
        // Appends up to `maxRows` rows; sets `done` after the last one. False on a failure.
        virtual bool fetch(QueryResult &result, int maxRows, bool *done, SqlError *error) = 0;
    };

    SqlCursor() = default;
    ~SqlCursor() { close(); }
    SqlCursor(const SqlCursor &) = delete;
    SqlCursor &operator=(const SqlCursor &) = delete;

    bool isOpen() const { return m_source != nullptr; }
    const QStringList &fieldNames() const { return m_fields; }
    // Appends up to `maxRows` rows to `result` (opened with fieldNames() by the caller). False on a
    // failure (`error` says which; the cursor is closed). The cursor closes itself after the last row.
    bool fetch(QueryResult &result, int maxRows, SqlError *error);
    // Ends reading; the field names stay until the cursor is opened again.
    void close();

    // For the engines: starts reading from `source` (none for a text without a statement).
    void start(std::unique_ptr<Source> source, QStringList fields);
    void reset();

private:
    std::unique_ptr<Source> m_source;
    QStringList m_fields;
};

// Begins a write transaction (or a savepoint inside an open one) and rolls it back on destruction
// unless committed. On the file, BEGIN IMMEDIATE takes the write lock at once, so a read-then-write
// sequence inside the guard cannot interleave with another program instance; on the server, rows
// read to be changed are locked by the statements themselves (SELECT … FOR UPDATE).
class SqlTransaction
{
public:
    explicit SqlTransaction(DbConnection &connection);
    ~SqlTransaction();
    SqlTransaction(const SqlTransaction &) = delete;
    SqlTransaction &operator=(const SqlTransaction &) = delete;

    bool isActive() const { return m_active; }
    const SqlError &error() const { return m_error; }
    bool commit();
    void rollback();

private:
    using Step = DbConnection::TransactionStep;
    DbConnection &m_connection;
    bool m_active = false;
    bool m_savepoint = false;
    SqlError m_error;
};
