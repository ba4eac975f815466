/*
 * Creates and drops a uniquely named PostgreSQL database per instance through libpq, and
 * implements AppFixture::MoveToServer on top of it. Admin opens a fresh connection to the postgres
 * maintenance database for each statement, since a database cannot be dropped from a connection to
 * itself. MoveToServer opens the folder's SQLite file and the new database, copies the data with
 * ServerCopy::Copy, then points the fixture's ADOHelper at the server.
 */
#include "TestPgDatabase.h"

#include <libpq-fe.h>

#include <QAtomicInt>
#include <QCoreApplication>

namespace {

// Shared by all instances in the process, so each instance gets its own number.
QAtomicInt g_counter;

} // namespace

bool TestPgDatabase::Admin(const QString &sql, QString *error)
{
    PGconn *conn = PQconnectdb("dbname=postgres");
    if (PQstatus(conn) != CONNECTION_OK) {
        if (error != nullptr)
            *error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        PQfinish(conn);
        return false;
    }
    PGresult *result = PQexec(conn, sql.toUtf8().constData());
    // Statements that return rows also count as success.
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
    if (!ok && error != nullptr)
        *error = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    PQclear(result);
    PQfinish(conn);
    return ok;
}

bool TestPgDatabase::Required()
{
    return qEnvironmentVariableIntValue("QELVARO_REQUIRE_PG") == 1;
}

TestPgDatabase::TestPgDatabase()
{
    // The process id plus a per-process counter, for example qelvaro_test_4242_0 and then
    // qelvaro_test_4242_1, so parallel test processes and several instances in one process do not
    // collide.
    m_name = QStringLiteral("qelvaro_test_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(g_counter.fetchAndAddOrdered(1));
    QString error;
    // A leftover database from an earlier process with the same id is dropped first; template0 is
    // used because PostgreSQL requires it when the requested encoding differs from template1's.
    if (!Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name, &error) ||
        !Admin(QStringLiteral("CREATE DATABASE ") + m_name + QStringLiteral(" ENCODING 'UTF8' TEMPLATE template0"),
               &error)) {
        m_reason = QStringLiteral("no PostgreSQL server for the tests: ") + error;
        return;
    }
    m_ready = true;
}

TestPgDatabase::~TestPgDatabase()
{
    // FORCE ends sessions still connected to the database, so an open connection does not make the
    // drop fail.
    if (m_ready)
        Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
}

QString TestPgDatabase::conninfo() const
{
    return QStringLiteral("dbname=") + m_name;
}

#include "AppFixture.h"
#include "storage/DatabaseKey.h"
#include "storage/PgConnection.h"
#include "storage/ServerCopy.h"
#include "storage/SqliteConnection.h"

std::unique_ptr<TestPgDatabase> AppFixture::MoveToServer(const TestProgramFolder &folder,
                                                         TestProgramFolder::Encryption encryption, ADOHelper &db)
{
    auto server = std::make_unique<TestPgDatabase>();
    // A fixture constructor cannot skip a test, so a missing server ends the run.
    if (!server->isReady())
        qFatal("%s", qPrintable(server->skipReason()));
    SqliteConnection source;
    PgConnection target;
    SqlError error;
    // Plain folders were made with an empty key and encrypted ones with the program's key.
    const QByteArray key = encryption == TestProgramFolder::Encryption::Plain ? QByteArray() : DatabaseKey();
    if (!source.open(folder.paths().databaseFile(), key, SqliteConnection::OpenMode::Existing, &error) ||
        !target.open(server->conninfo(), &error))
        qFatal("test database: %s", qPrintable(error.message));
    const ServerCopy::Result copied = ServerCopy::Copy(source, target);
    if (!copied.ok)
        qFatal("test database: %s", qPrintable(copied.error));
    db.UseServer(server->conninfo());
    // The caller keeps the database alive; destroying it drops the database.
    return server;
}
