/*
 * Drives a cursor's engine Source to its last row and scopes transactions on a DbConnection. A
 * guard taken inside an open transaction uses a savepoint, otherwise a real Begin. Every path that
 * ends a guard without a commit undoes its work.
 */
#include "storage/DbConnection.h"

DbConnection::~DbConnection() = default;

SqlCursor::Source::~Source() = default;

bool SqlCursor::fetch(QueryResult &result, int maxRows, SqlError *error)
{
    // A closed cursor, or one started without a source, reads nothing and still reports success.
    if (m_source == nullptr)
        return true;
    bool done = false;
    if (!m_source->fetch(result, maxRows, &done, error)) {
        close();
        return false;
    }
    if (done)
        close();
    return true;
}

void SqlCursor::close()
{
    m_source.reset();
}

void SqlCursor::start(std::unique_ptr<Source> source, QStringList fields)
{
    m_source = std::move(source);
    m_fields = std::move(fields);
}

void SqlCursor::reset()
{
    close();
    m_fields.clear();
}

SqlTransaction::SqlTransaction(DbConnection &connection)
    : m_connection(connection)
{
    m_savepoint = connection.inTransaction();
    m_active = connection.transactionStep(m_savepoint ? Step::Savepoint : Step::Begin, &m_error);
}

SqlTransaction::~SqlTransaction()
{
    rollback();
}

bool SqlTransaction::commit()
{
    if (!m_active)
        return false;
    if (!m_connection.transactionStep(m_savepoint ? Step::Release : Step::Commit, &m_error)) {
        // After a failed commit or release the guard rolls back at once and goes inactive, so the
        // destructor does nothing more.
        rollback();
        return false;
    }
    m_active = false;
    return true;
}

void SqlTransaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_savepoint) {
        m_connection.transactionStep(Step::RollbackToSavepoint, nullptr);
        m_connection.transactionStep(Step::Release, nullptr);
    } else if (m_connection.inTransaction()) {
        m_connection.transactionStep(Step::Rollback, nullptr);
    }
}
