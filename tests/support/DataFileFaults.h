#pragma once

#include "AppFixture.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include <QFile>

// Faults a desk's data file meets, made on the fixture's file.

// Overwrites the start of the root page of `table` with noise, as a failing disk would. The
// fixture's connection is closed first, so the next statement reads the damaged page.
inline bool DamageTable(AppFixture &app, const QString &table)
{
    const int page =
        app.db.GetFirstColumn(QStringLiteral("select rootpage from sqlite_master where name = ?"), {{table}, {}})
            .value(0)
            .toInt();
    const int pageSize = app.db.GetFirstColumn(QStringLiteral("pragma page_size")).value(0).toInt();
    app.db.CloseConnection();
    QFile file(app.folder.paths().databaseFile());
    if (page < 2 || pageSize < 512 || !file.open(QIODevice::ReadWrite) || !file.seek(qint64(page - 1) * pageSize))
        return false;
    return file.write(QByteArray(64, '\xA5')) == 64;
}

// Another program holding the fixture's (encrypted) data file's exclusive lock while it lives.
class ExclusiveLockHolder
{
public:
    explicit ExclusiveLockHolder(const AppFixture &app)
    {
        m_holding = m_connection.open(app.folder.paths().databaseFile(), DatabaseKey(),
                                      SqliteConnection::OpenMode::Existing, &m_error) &&
                    m_connection.exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr, &m_error);
    }

    bool isHolding() const { return m_holding; }
    QString error() const { return m_error.message; }

private:
    SqliteConnection m_connection;
    SqlError m_error;
    bool m_holding = false;
};
