#pragma once

#include "storage/DbConnection.h"
#include "storage/PgDialect.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

struct pg_conn;
struct pg_result;

// One connection to a PostgreSQL server over libpq, for the network version: several desks on one
// database. Statements in the program's dialect are translated (PgDialect), prepared once per
// connection and run with bound values. A connection that was lost (server restarted, network gone,
// fail-over) is reported once and connected again by the next statement; a statement is never
// sent twice, so nothing is written twice either.
class PgConnection : public DbConnection
{
public:
    // The SqlError code of a lost connection.
    static constexpr int kConnectionLost = -2;

    PgConnection() = default;
    ~PgConnection() override;

    // `conninfo` is a libpq connection string or URI (host=… dbname=… user=…); a password comes
    // from libpq's own password or service file, never from here.
    bool open(const QString &conninfo, SqlError *error);

    Engine engine() const override { return Engine::PostgreSQL; }
    bool isOpen() const override { return m_conn != nullptr; }
    void close() override;
    std::unique_ptr<DbConnection> openAnother(SqlError *error) const override;

    bool query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error) override;
    bool openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error) override;
    bool scan(const QString &sql, const SqlArgs &args, const SqlRowVisitor &visit, SqlError *error) override;
    bool exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error) override;
    bool inTransaction() const override;
    void rollbackAll() override;
    bool isSingleQuery(const QString &sql) override;

    // Where the connection goes, for the status bar: "<host>/<database>".
    QString place() const;
    bool encrypted() const;

    static QString ConnectionLostText();

protected:
    bool transactionStep(TransactionStep step, SqlError *error) override;

private:
    struct Prepared
    {
        QByteArray name;
        QList<PgDialect::Parameter> parameters;
        QList<unsigned int> types;
    };
    struct ResultDeleter
    {
        void operator()(pg_result *result) const;
    };
    using Result = std::unique_ptr<pg_result, ResultDeleter>;

    // Runs one statement of the program's dialect; `nextPositional` runs on across statements.
    Result run(const QString &statement, const SqlArgs &args, int &nextPositional, SqlError *error);
    // The first statement of `sql`; `empty` when the text holds none.
    Result runFirst(const QString &sql, const SqlArgs &args, bool *empty, SqlError *error);
    bool runPlain(const char *sql, SqlError *error);
    const Prepared *prepare(const QString &statement, SqlError *error);
    bool usable(SqlError *error);
    SqlError failure(pg_result *result) const;

    QByteArray m_conninfo;
    pg_conn *m_conn = nullptr;
    QHash<QString, Prepared> m_prepared;
    int m_nextName = 0;
    // A transaction was open when last heard of. A connection lost meanwhile takes the transaction
    // with it: every statement fails until the caller rolls back, so nothing of it is written in
    // pieces on a new connection.
    bool m_openTransaction = false;
    void noteTransactionState();
};
