#pragma once

#include <QString>

// A throw-away database on the test server that `./test` starts (the server is found through
// libpq's PG* environment variables). Made empty on construction and dropped on destruction.
class TestPgDatabase
{
public:
    TestPgDatabase();
    ~TestPgDatabase();
    TestPgDatabase(const TestPgDatabase &) = delete;
    TestPgDatabase &operator=(const TestPgDatabase &) = delete;

    // False when no server can be reached; `skipReason()` says why. Under `./test` a server is
    // always started, and QELVARO_REQUIRE_PG=1 turns a missing one into a failure.
    bool isReady() const { return m_ready; }
    const QString &skipReason() const { return m_reason; }
    static bool Required();

    // A libpq connection string for the database.
    QString conninfo() const;
    const QString &name() const { return m_name; }
    // Runs an administrative statement on the server's maintenance database; false on failure.
    static bool Admin(const QString &sql, QString *error = nullptr);

private:
    QString m_name;
    QString m_reason;
    bool m_ready = false;
};
