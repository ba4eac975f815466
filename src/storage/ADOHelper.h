#pragma once

#include "storage/DataFileProblem.h"
#include "storage/DbConnection.h"
#include "storage/QueryResult.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class PgConnection;
class Prompter;
class QObject;
class SqliteConnection;

// Database access for every window: query, command and existence helpers that report their own
// failures through the prompt seam ("【方法】…【详情】…") and answer false, 0 or an empty list.
//
// One connection is kept open for the whole run and opened on first use: keying an encrypted file
// derives its key (about 130 ms), which no statement should pay. Everything runs on the one
// interface thread, so every window sees the others' writes at its next query, and another program
// instance's writes are seen at the next statement (each read starts a fresh read transaction).
//
// Two exceptions keep the one-thread rule: the file may be opened and keyed on a worker thread
// while the first window is built (OpenInBackground), and the connection is handed over to the
// interface thread before its first statement; and a long list may be read a part at a time
// (OpenCursor), finished before any statement that may write.
class ADOHelper
{
public:
    ADOHelper(QString databasePath, Prompter &prompter);
    ~ADOHelper();
    ADOHelper(const ADOHelper &) = delete;
    ADOHelper &operator=(const ADOHelper &) = delete;

    // The `DBPwdEmpty flag`: true when the file is not encrypted. Changing it closes the
    // connection so the next statement opens the file with the matching key setting.
    bool DBPwdEmpty() const { return m_dbPwdEmpty; }
    void SetDBPwdEmpty(bool empty);

    const QString &databasePath() const { return m_databasePath; }

    // The network version: the data lives on a PostgreSQL server named by a libpq connection string
    // (empty: back to the file). The next statement connects.
    void UseServer(const QString &conninfo);
    bool IsNetwork() const { return !m_serverConninfo.isEmpty(); }
    DbConnection::Engine Engine() const
    {
        return IsNetwork() ? DbConnection::Engine::PostgreSQL : DbConnection::Engine::SqliteFile;
    }
    // "<host>/<database>" of the server once connected; empty for the file.
    QString ServerPlace() const;
    Prompter &prompter() const { return m_prompter; }

    // A description of the connection; the key itself is never part of it.
    QString GetConnectionString() const;

    // Opens the file if needed and reads from it; never shows a message.
    bool TestConnection();

    // Starts opening and keying the file on a worker thread and returns at once; when it is done,
    // `opened` runs on `receiver`'s thread (not at all once `receiver` is gone). The next statement
    // takes the connection over, waiting for the worker if it is still busy; a failure to open is
    // reported by that statement exactly as a failure to open at once would be. Set the
    // `DBPwdEmpty flag` first.
    void OpenInBackground(QObject *receiver, std::function<void()> opened);
    bool OpeningInBackground() const { return m_pending != nullptr; }

    // Prepares `sql` for reading a part at a time. At most one such reader is open. Other queries
    // run beside it, but before anything that may write (ExecSQL, Connection, closing the
    // connection) or a new reader, `finish` is called, and the reader must read its remaining rows
    // or close the cursor in it: a list never mixes rows from before and after a change. Call ForgetCursor once the
    // cursor is finished or closed. A failure is reported under "GetQuery" and leaves the cursor closed.
    bool OpenCursor(SqlCursor &cursor, const QString &sql, const SqlArgs &args, std::function<void()> finish);
    void ForgetCursor() { m_finishReader = nullptr; }

    // Runs `sql` and fetches all rows into `query`; on failure the query stays closed.
    bool GetQuery(QueryResult &query, const QString &sql, const SqlArgs &args = {});

    // True when the statements changed at least one row. Several statements separated by ";" run in
    // order as one unit, and their changed rows are summed.
    bool ExecSQL(const QString &sql, const SqlArgs &args = {});
    bool InsertSQL(const QString &sql, const SqlArgs &args = {}) { return ExecSQL(sql, args); }
    bool UpdateSQL(const QString &sql, const SqlArgs &args = {}) { return ExecSQL(sql, args); }
    bool DeleteSQL(const QString &sql, const SqlArgs &args = {}) { return ExecSQL(sql, args); }

    // Blob form: binds `data` to the named parameter (":Logo" is named "Logo"). False without running
    // when the trimmed name is empty or no data is given.
    bool ExecSQL(const QString &sql, const QString &paramName, const QByteArray *data);
    bool UpdateBlob(const QString &sql, const QString &paramName, const QByteArray *data)
    {
        return ExecSQL(sql, paramName, data);
    }

    bool Exists(const QString &sql, const SqlArgs &args = {});
    // True when a row of `table` holds `value` in `column`. The names must be plain identifiers
    // from the program's constants; the value is bound, never written into the statement.
    bool Exists(const QString &table, const QString &column, const QString &value);
    bool NameExists(const QString &table, const QString &value) { return Exists(table, QStringLiteral("Name"), value); }

    QStringList GetFirstColumn(const QString &sql, const SqlArgs &args = {});
    QStringList GetNameList(const QString &table);

    // Shows "【方法】<method>\n\n【详情】\n<message>" in the error box; a message that says something
    // about the data file itself (damaged, under another key, missing, read-only) is preceded by that
    // in Chinese. LastFileProblem() also tells a file held by another program.
    void ReportError(const QString &method, const QString &message);
    static QString ErrorText(const QString &method, const QString &message, DataFileProblem problem);
    // As above for the problems the message alone tells (the file's contents).
    static QString ErrorText(const QString &method, const QString &message);
    // What the last reported error said about the data file itself.
    DataFileProblem LastFileProblem() const { return m_lastProblem; }

    // The open connection, opening it on first use; null (after reporting under `method`) when the
    // database cannot be opened. For code that needs a transaction around several statements; an open
    // reader is finished first.
    DbConnection *Connection(const QString &method);
    // The same for what only the data file has (backups, its key); null, reported, on the network
    // version.
    SqliteConnection *FileConnection(const QString &method);
    static QString NotOnTheServerText()
    {
        return QStringLiteral("网络版的数据保存在数据库服务器上，此功能只用于单机版的数据文件");
    }

    // Closes the connection (the encryption switch needs the file to itself); the next statement
    // opens it again.
    void CloseConnection();

    // Where a second connection to the same database is kept for reading on another thread beside
    // the first (核验 keeps one between runs instead of opening one each time). Emptied whenever the
    // connection is closed, so it never outlives a switch of file, key or server.
    std::unique_ptr<DbConnection> &SpareConnection() { return m_spare; }

private:
    struct PendingOpen;
    bool openConnection(SqlError *error);
    DbConnection *readConnection(const QString &method);
    // Takes over the connection opened by the worker, waiting for it; false with its error when
    // the file could not be opened.
    bool adoptPendingOpen(SqlError *error);
    // Lets an open reader finish before another statement uses the connection.
    void settleReader();

    QString m_databasePath;
    Prompter &m_prompter;
    bool m_dbPwdEmpty = false;
    QString m_serverConninfo;
    std::unique_ptr<DbConnection> m_connection;
    std::unique_ptr<DbConnection> m_spare;
    DataFileProblem m_lastProblem = DataFileProblem::None;
    std::unique_ptr<PendingOpen> m_pending;
    std::function<void()> m_finishReader;
};
