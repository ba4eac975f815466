#pragma once

#include "storage/DbConnection.h"

#include <QByteArray>
#include <QString>

struct sqlite3;

// One connection to an SQLite file over the C API of the encrypting amalgamation. Owns the handle;
// the handle is closed on destruction. Storage code only: failures come back as values.
class SqliteConnection : public DbConnection
{
public:
    enum class OpenMode {
        Existing,  // read-write; a missing file fails and is not created
        CreateNew, // read-write, creating the file; only for making a new data file
    };

    SqliteConnection() = default;
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;
    // A connection opened on a worker thread is handed to the interface thread this way.
    SqliteConnection(SqliteConnection &&other) noexcept;
    SqliteConnection &operator=(SqliteConnection &&other) noexcept;

    // Opens `path` and, when `key` is not empty, keys it. The key is checked by a first read of the
    // catalogue, so a wrong key fails here with the engine's "file is not a database".
    bool open(const QString &path, const QByteArray &key, OpenMode mode, SqlError *error);
    Engine engine() const override { return Engine::SqliteFile; }
    bool isOpen() const override { return m_db != nullptr; }
    void close() override;
    std::unique_ptr<DbConnection> openAnother(SqlError *error) const override;

    bool query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error) override;
    bool openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error) override;
    bool scan(const QString &sql, const SqlArgs &args, const SqlRowVisitor &visit, SqlError *error) override;
    bool exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error) override;
    bool inTransaction() const override;
    void rollbackAll() override;
    bool isSingleQuery(const QString &sql) override;
    sqlite3 *handle() const { return m_db; }

protected:
    bool transactionStep(TransactionStep step, SqlError *error) override;

private:
    SqlError lastError(int rc) const;

    sqlite3 *m_db = nullptr;
    // What the file was opened with, for openAnother().
    QString m_path;
    QByteArray m_key;
};
