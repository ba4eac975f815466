#include "TestPgDatabase.h"

#include <libpq-fe.h>

#include <QAtomicInt>
#include <QCoreApplication>

namespace {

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
    m_name = QStringLiteral("qelvaro_test_%1_%2")
                 .arg(QCoreApplication::applicationPid())
                 .arg(g_counter.fetchAndAddOrdered(1));
    QString error;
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
    if (m_ready)
        Admin(QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + QStringLiteral(" WITH (FORCE)"));
}

QString TestPgDatabase::conninfo() const
{
    return QStringLiteral("dbname=") + m_name;
}
