#include "storage/GuardedRekey.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// How long to wait for another program instance to let go of the file before giving up.
constexpr int kLockWaitMs = 2000;

SqlError ErrorOf(sqlite3 *db, int rc)
{
    const char *message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    if (message == nullptr || qstrcmp(message, "not an error") == 0)
        message = sqlite3_errstr(rc);
    return {rc, QString::fromUtf8(message)};
}

// A name beside the file that no earlier copy uses, so a copy left by an interrupted run is never
// overwritten.
QString BackupName(const QString &file)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString name = file + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 1; QFileInfo::exists(name); ++n)
        name = file + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    return name;
}

bool RestoreBackup(const QString &file, const QString &backup)
{
    QFile::remove(file + QStringLiteral("-journal"));
    return QFile::remove(file) && QFile::rename(backup, file);
}

enum class Stage { Untouched, Rekeyed, RekeyFailed };

// Copies what `source` reads into a new file `backup`.
bool CopyTo(QFile &source, const QString &backup)
{
    QFile target(backup);
    // A copy of the data: for the owner alone, whatever the umask.
    if (!source.seek(0) ||
        !target.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner) ||
        !target.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    char buffer[64 * 1024];
    for (qint64 n; (n = source.read(buffer, sizeof buffer)) > 0;) {
        if (target.write(buffer, n) != n)
            return false;
    }
    return target.flush() && source.atEnd();
}

// Takes the exclusive lock, copies the file aside while nobody can write to it, and changes the
// key outside any transaction. The handle is closed straight after, whatever happened.
//
// The copy reads through `source`, opened before the engine's connection and closed after it:
// the engine's locks are per-process advisory locks, and closing any other descriptor of the file
// while the connection is open would silently drop them.
Stage LockCopyAndRekey(QFile &source, const QString &file, const QString &backup, const QByteArray &oldKey,
                       const QByteArray &newKey, SqlError *error)
{
    SqliteConnection connection;
    if (!connection.open(file, oldKey, SqliteConnection::OpenMode::Existing, error))
        return Stage::Untouched;
    sqlite3 *db = connection.handle();
    sqlite3_busy_timeout(db, kLockWaitMs);
    int rc = sqlite3_exec(db,
                          "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=DELETE; "
                          "BEGIN EXCLUSIVE; COMMIT;",
                          nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        *error = ErrorOf(db, rc);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return Stage::Untouched;
    }
    if (sqlite3_get_autocommit(db) == 0) {
        *error = {SQLITE_ERROR, QStringLiteral("a transaction is open")};
        return Stage::Untouched;
    }
    if (!CopyTo(source, backup)) {
        *error = {SQLITE_CANTOPEN, QStringLiteral("cannot copy ") + file + QStringLiteral(" to ") + backup};
        return Stage::Untouched;
    }
    rc = sqlite3_rekey(db, newKey.isEmpty() ? nullptr : newKey.constData(), static_cast<int>(newKey.size()));
    if (rc != SQLITE_OK) {
        *error = ErrorOf(db, rc);
        return Stage::RekeyFailed;
    }
    return Stage::Rekeyed;
}

bool CheckReadable(const QString &file, const QByteArray &key, SqlError *error)
{
    SqliteConnection connection;
    if (!connection.open(file, key, SqliteConnection::OpenMode::Existing, error))
        return false;
    QueryResult result;
    if (!connection.query(QStringLiteral("PRAGMA quick_check"), {}, result, error))
        return false;
    if (result.text(0, 0) != QStringLiteral("ok")) {
        *error = {SQLITE_CORRUPT, result.text(0, 0)};
        return false;
    }
    return true;
}

} // namespace

namespace GuardedRekey {

bool Run(const QString &file, const QByteArray &oldKey, const QByteArray &newKey, SqlError *error)
{
    const QString backup = BackupName(file);
    SqlError failure;
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        *error = {SQLITE_CANTOPEN, QStringLiteral("unable to open database file")};
        return false;
    }
    const Stage stage = LockCopyAndRekey(source, file, backup, oldKey, newKey, &failure);
    source.close();
    if (stage == Stage::Untouched) {
        // Nothing was changed (the file may still be open in another program instance, so it is
        // left exactly where it is).
        QFile::remove(backup);
        *error = failure;
        return false;
    }
    if (stage == Stage::RekeyFailed || !CheckReadable(file, newKey, &failure)) {
        // Whatever the engine did, the copy taken under the lock goes back.
        if (!RestoreBackup(file, backup))
            failure.message += QStringLiteral("\n(the former file is kept as ") + backup + QLatin1Char(')');
        *error = failure;
        return false;
    }
    QFile::remove(backup);
    return true;
}

} // namespace GuardedRekey
