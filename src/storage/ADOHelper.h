#pragma once

#include "storage/DataFileProblem.h"
#include "storage/QueryResult.h"
#include "storage/SqliteConnection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class Prompter;

// Database access for every window: query, command and existence helpers that report their own
// failures through the prompt seam ("【方法】…【详情】…") and answer false, 0 or an empty list.
//
// One connection is kept open for the whole run and opened on first use: keying an encrypted file
// derives its key (about 130 ms), which no statement should pay. Everything runs on the one
// interface thread, so every window sees the others' writes at its next query, and another program
// instance's writes are seen at the next statement (each read starts a fresh read transaction).
class ADOHelper
{
public:
    ADOHelper(QString databasePath, Prompter &prompter);

    // The `DBPwdEmpty flag`: true when the file is not encrypted. Changing it closes the
    // connection so the next statement opens the file with the matching key setting.
    bool DBPwdEmpty() const { return m_dbPwdEmpty; }
    void SetDBPwdEmpty(bool empty);

    const QString &databasePath() const { return m_databasePath; }
    Prompter &prompter() const { return m_prompter; }

    // A description of the connection; the key itself is never part of it.
    QString GetConnectionString() const;

    // Opens the file if needed and reads from it; never shows a message.
    bool TestConnection();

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

    // Shows "【方法】<method>\n\n【详情】\n<message>" in the error box; a message that says the file
    // is damaged or cannot be decrypted is preceded by that in Chinese.
    void ReportError(const QString &method, const QString &message);
    static QString ErrorText(const QString &method, const QString &message);
    // What the last reported error said about the data file itself.
    DataFileProblem LastFileProblem() const { return m_lastProblem; }

    // The open connection, opening it on first use; null (after reporting under `method`) when the
    // file cannot be opened. For code that needs a transaction around several statements.
    SqliteConnection *Connection(const QString &method);

    // Closes the connection (the encryption switch needs the file to itself); the next statement
    // opens it again.
    void CloseConnection() { m_connection.close(); }

private:
    bool openConnection(SqlError *error);

    QString m_databasePath;
    Prompter &m_prompter;
    bool m_dbPwdEmpty = false;
    SqliteConnection m_connection;
    DataFileProblem m_lastProblem = DataFileProblem::None;
};
