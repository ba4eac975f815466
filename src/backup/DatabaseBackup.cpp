#include "backup/DatabaseBackup.h"

#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/IniHelper.h"
#include "storage/Schema.h"
#include "storage/SqliteConnection.h"
#include "users/Permissions.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString kTempSuffix = QStringLiteral(".part");
const QString kInfoSuffix = QStringLiteral(".info");

const QRegularExpression &BackupName()
{
    static const QRegularExpression name(
        QStringLiteral(R"(^Data_(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})(?:_(\d+))?\.dll$)"));
    return name;
}

QString Quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Makes what was written to `path` durable. Only for files no connection of this process holds
// open: closing a descriptor of a file would drop the engine's locks on it.
bool Sync(const QString &path, bool directory)
{
    const int fd = ::open(QFile::encodeName(path).constData(), directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Atomic replacement (QFile::rename refuses an existing target).
bool Rename(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool TableCounts(SqliteConnection &connection, QMap<QString, qint64> *counts, SqlError *error)
{
    QueryResult tables;
    if (!connection.query(QStringLiteral("select name from sqlite_schema where type = 'table' order by name"), {},
                          tables, error))
        return false;
    for (int row = 0; row < tables.recordCount(); ++row) {
        const QString table = tables.text(row, 0);
        QueryResult count;
        // The name comes from the file's own catalogue and is quoted as an identifier.
        if (!connection.query(QStringLiteral("select count(*) from ") + Quoted(table), {}, count, error))
            return false;
        counts->insert(table, count.value(0, 0).toLongLong());
    }
    return true;
}

// One value of a PRAGMA that reports a setting of the open file.
bool PragmaValue(SqliteConnection &connection, const QString &pragma, QVariant *value, SqlError *error)
{
    QueryResult result;
    if (!connection.query(QStringLiteral("PRAGMA ") + pragma, {}, result, error))
        return false;
    *value = result.value(0, 0);
    return true;
}

bool PageCount(SqliteConnection &connection, qint64 *pages, SqlError *error)
{
    QVariant value;
    if (!PragmaValue(connection, QStringLiteral("page_count"), &value, error))
        return false;
    *pages = value.toLongLong();
    return true;
}

// Copies the first `total` bytes of the connection's file, byte for byte (still encrypted), to a new file
// `target`. The caller holds a read transaction, so no writer can change the file meanwhile.
// The file is read through the engine's own file layer: closing a descriptor of our own on the data
// file would drop the locks the engine holds on it, while the engine keeps such a descriptor open
// until its locks are gone.
bool CopyFileStart(sqlite3 *db, qint64 total, const QString &target, QString *message, int *code)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find("unix");
    const char *name = sqlite3_db_filename(db, "main");
    if (total <= 0 || vfs == nullptr || name == nullptr || *name == '\0') {
        *message = QStringLiteral("the data file cannot be read");
        *code = SQLITE_NOTADB;
        return false;
    }
    auto *file = static_cast<sqlite3_file *>(sqlite3_malloc(vfs->szOsFile));
    if (file == nullptr) {
        *message = QStringLiteral("out of memory");
        *code = SQLITE_NOMEM;
        return false;
    }
    int flags = 0;
    int rc = vfs->xOpen(vfs, name, file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    if (rc != SQLITE_OK) {
        if (file->pMethods != nullptr)
            file->pMethods->xClose(file);
        sqlite3_free(file);
        *message = QString::fromUtf8(sqlite3_errstr(rc));
        *code = SQLITE_NOTADB; // the data file could not be read
        return false;
    }
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!ok) {
        *message = out.errorString();
        *code = SQLITE_CANTOPEN;
    }
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(static_cast<qsizetype>(std::min(kChunk, std::max<qint64>(total, 1))), Qt::Uninitialized);
    for (qint64 offset = 0; ok && offset < total; offset += buffer.size()) {
        const int size = static_cast<int>(std::min<qint64>(buffer.size(), total - offset));
        rc = file->pMethods->xRead(file, buffer.data(), size, offset);
        if (rc != SQLITE_OK) {
            // A short read means the file is smaller than its own page count says.
            *message = QString::fromUtf8(sqlite3_errstr(rc));
            *code = SQLITE_NOTADB; // the data file could not be read
            ok = false;
        } else if (out.write(buffer.constData(), size) != size) {
            // A write that stops half-way is the disk (or the user's share of it) running full.
            *message = out.errorString();
            *code = SQLITE_FULL;
            ok = false;
        }
    }
    if (ok && !out.flush()) {
        *message = out.errorString();
        *code = SQLITE_FULL;
        ok = false;
    }
    out.close();
    file->pMethods->xClose(file);
    sqlite3_free(file);
    return ok;
}

// Why a write into the backup folder failed, in the user's words.
QString ReasonOf(const SqlError &error)
{
    switch (error.code & 0xff) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间不足");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据文件正被其他程序占用");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据文件无法读取");
    default:
        return QStringLiteral("无法写入备份目录");
    }
}

QString FailureText(const QString &what, const QString &reason, const QString &detail)
{
    QString text = what + QStringLiteral("：") + reason + QStringLiteral("。\n数据文件没有改动，程序可以照常使用。");
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n【详情】\n") + detail;
    return text;
}

QString BackupFailure(const QString &reason, const QString &detail)
{
    return FailureText(QStringLiteral("自动备份失败"), reason, detail);
}

void WriteInfo(const QString &backup, const BackupCheck &check)
{
    QFile info(backup + kInfoSuffix);
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate))
        info.write((QStringLiteral("receipts=%1\nnewest=%2\n").arg(check.receipts).arg(check.newestReceipt)).toUtf8());
}

void ReadInfo(BackupEntry &entry)
{
    QFile info(entry.path + kInfoSuffix);
    if (!info.open(QIODevice::ReadOnly))
        return;
    const QStringList lines = QString::fromUtf8(info.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("receipts=")))
            entry.receipts = line.mid(9).toLongLong();
        else if (line.startsWith(QLatin1String("newest=")))
            entry.newestReceipt = line.mid(7);
    }
}

void RemoveBackup(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + kInfoSuffix);
}

} // namespace

BackupSettings BackupSettings::Read(const IniHelper &ini)
{
    BackupSettings settings;
    settings.intervalHours = std::max(0, ini.ReadIniInteger(ConfigKey::Section, ConfigKey::BackupIntervalHours,
                                                            settings.intervalHours, kConfigFileName));
    settings.keepDaily = std::max(
        0, ini.ReadIniInteger(ConfigKey::Section, ConfigKey::BackupKeepDaily, settings.keepDaily, kConfigFileName));
    settings.keepMonthly = std::max(
        0, ini.ReadIniInteger(ConfigKey::Section, ConfigKey::BackupKeepMonthly, settings.keepMonthly, kConfigFileName));
    return settings;
}

DatabaseBackup::DatabaseBackup(ADOHelper &db, QString backupDir, BackupSettings settings, Clock clock)
    : m_db(db)
    , m_backupDir(QDir::cleanPath(std::move(backupDir)))
    , m_settings(settings)
    , m_clock(std::move(clock))
{}

QDateTime DatabaseBackup::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

QByteArray DatabaseBackup::currentKey() const
{
    return m_db.DBPwdEmpty() ? QByteArray() : DatabaseKey();
}

QString DatabaseBackup::newName() const
{
    const QString base = m_backupDir + QStringLiteral("/Data_") + now().toString(kStampFormat);
    QString name = base + QStringLiteral(".dll");
    for (int n = 2; QFileInfo::exists(name) || QFileInfo::exists(name + kTempSuffix); ++n)
        name = base + QLatin1Char('_') + QString::number(n) + QStringLiteral(".dll");
    return name;
}

void DatabaseBackup::removeStaleTemporaries() const
{
    // Left by a backup that was interrupted; never a verified backup.
    const QStringList names = QDir(m_backupDir).entryList({QStringLiteral("Data_*.dll.part*")}, QDir::Files);
    for (const QString &name : names)
        QFile::remove(m_backupDir + QLatin1Char('/') + name);
}

BackupCheck DatabaseBackup::Check(const QString &file, const QByteArray &key)
{
    BackupCheck check;
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(file, key, SqliteConnection::OpenMode::Existing, &error)) {
        check.error = error.message;
        return check;
    }
    QueryResult result;
    if (!connection.query(QStringLiteral("PRAGMA quick_check"), {}, result, &error)) {
        check.error = error.message;
        return check;
    }
    if (result.recordCount() != 1 || result.text(0, 0) != QStringLiteral("ok")) {
        check.error = result.text(0, 0);
        return check;
    }
    if (!TableCounts(connection, &check.rowCounts, &error) || !PageCount(connection, &check.pages, &error)) {
        check.error = error.message;
        return check;
    }
    if (!check.rowCounts.contains(Table::ReceiptMain)) {
        check.error = QStringLiteral("no table ") + Table::ReceiptMain;
        return check;
    }
    check.receipts = check.rowCounts.value(Table::ReceiptMain);
    if (!connection.query(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id desc limit 1"), {}, result,
                          &error)) {
        check.error = error.message;
        return check;
    }
    check.newestReceipt = result.isEmpty() ? QString() : result.text(0, 0);
    check.ok = true;
    return check;
}

DatabaseBackup::Result DatabaseBackup::MakeBackup()
{
    return makeBackup(true);
}

DatabaseBackup::Result DatabaseBackup::makeBackup(bool prune)
{
    Result result;
    const QFileInfo dirInfo(m_backupDir);
    if (!QDir().mkpath(m_backupDir) || !dirInfo.isDir() || !dirInfo.isWritable()) {
        result.error = BackupFailure(QStringLiteral("无法写入备份目录"), QDir::toNativeSeparators(m_backupDir));
        return result;
    }
    if (!m_db.TestConnection()) {
        result.error = BackupFailure(QStringLiteral("数据文件无法打开"), QString());
        return result;
    }
    SqliteConnection *source = m_db.Connection(QStringLiteral("Backup"));
    if (source == nullptr)
        return result;
    removeStaleTemporaries();

    const QString target = newName();
    const QString temporary = target + kTempSuffix;
    const QByteArray key = currentKey();
    qint64 sourcePages = 0;
    SqlError error;
    auto fail = [&](const QString &reason, const QString &detail) {
        QFile::remove(temporary);
        result.error = BackupFailure(reason, detail);
        return result;
    };
    {
        // Our own write in progress would be half in the file: that moment is skipped.
        if (sqlite3_txn_state(source->handle(), "main") == SQLITE_TXN_WRITE)
            return fail(QStringLiteral("数据文件正被其他程序占用"), QStringLiteral("a write is in progress"));
        // Measuring and copying under one read transaction: no one can change the file meanwhile,
        // and the size describes exactly the copied state.
        const bool ownTransaction = !source->inTransaction();
        if (ownTransaction && !source->exec(QStringLiteral("BEGIN"), {}, nullptr, &error))
            return fail(ReasonOf(error), error.message);
        QString copyError;
        QVariant pageSize;
        QVariant journalMode;
        bool copied = PageCount(*source, &sourcePages, &error) &&
                      PragmaValue(*source, QStringLiteral("page_size"), &pageSize, &error) &&
                      PragmaValue(*source, QStringLiteral("journal_mode"), &journalMode, &error);
        if (!copied) {
            copyError = error.message;
        } else if (journalMode.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0) {
            // In WAL mode committed pages may still be in the log beside the file: the file alone is
            // not the data. The program never switches to it; a file switched elsewhere is not copied.
            copied = false;
            copyError = QStringLiteral("the data file is in WAL journal mode");
            error.code = SQLITE_NOTADB;
        } else {
            copied = CopyFileStart(source->handle(), sourcePages * pageSize.toLongLong(), temporary, &copyError,
                                   &error.code);
        }
        if (ownTransaction)
            source->rollbackAll();
        if (!copied)
            return fail(ReasonOf(error), copyError);
    }
    if (!Sync(temporary, false))
        return fail(QStringLiteral("无法写入备份目录"), QStringLiteral("fsync"));
    const BackupCheck check = Check(temporary, key);
    if (!check.ok)
        return fail(QStringLiteral("备份文件没有通过检查"), check.error);
    if (check.pages != sourcePages)
        return fail(QStringLiteral("备份文件没有通过检查"), QStringLiteral("page count differs from the data file"));
    if (!Rename(temporary, target))
        return fail(QStringLiteral("无法写入备份目录"), QString::fromLocal8Bit(std::strerror(errno)));
    Sync(m_backupDir, true);
    WriteInfo(target, check);
    if (prune)
        ApplyRetention();
    result.outcome = Outcome::Made;
    result.file = target;
    return result;
}

DatabaseBackup::Result DatabaseBackup::BackupIfDue()
{
    const QList<BackupEntry> backups = ListBackups();
    if (!backups.isEmpty()) {
        const qint64 age = backups.first().made.secsTo(now());
        // A newest backup dated in the future (the clock was set back) does not hold off backups.
        if (age >= 0 && age < qint64(m_settings.intervalHours) * 3600)
            return {Outcome::NotDue, backups.first().path, {}};
    }
    Result result = MakeBackup();
    if (result.outcome == Outcome::Failed && !m_failureReported) {
        m_failureReported = true;
        m_db.prompter().ShowError(result.error);
    }
    return result;
}

QList<BackupEntry> DatabaseBackup::ListBackups() const
{
    QList<BackupEntry> backups;
    const QStringList names = QDir(m_backupDir).entryList({QStringLiteral("Data_*.dll")}, QDir::Files);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = BackupName().match(name);
        if (!match.hasMatch())
            continue;
        BackupEntry entry;
        entry.path = m_backupDir + QLatin1Char('/') + name;
        entry.made = QDateTime::fromString(match.captured(1), kStampFormat);
        if (!entry.made.isValid())
            continue;
        ReadInfo(entry);
        backups.append(entry);
    }
    auto sequence = [](const QString &path) {
        return BackupName().match(QFileInfo(path).fileName()).captured(2).toInt();
    };
    std::sort(backups.begin(), backups.end(), [&](const BackupEntry &a, const BackupEntry &b) {
        if (a.made != b.made)
            return a.made > b.made;
        return sequence(a.path) > sequence(b.path);
    });
    return backups;
}

QStringList DatabaseBackup::ApplyRetention()
{
    const QList<BackupEntry> backups = ListBackups();
    QSet<QDate> days;
    QSet<int> months;
    QStringList deleted;
    for (int i = 0; i < backups.size(); ++i) {
        const QDate day = backups.at(i).made.date();
        const int month = day.year() * 12 + day.month();
        bool keep = i == 0;
        if (!days.contains(day) && days.size() < m_settings.keepDaily) {
            days.insert(day);
            keep = true;
        }
        if (!months.contains(month) && months.size() < m_settings.keepMonthly) {
            months.insert(month);
            keep = true;
        }
        if (!keep) {
            RemoveBackup(backups.at(i).path);
            deleted.append(backups.at(i).path);
        }
    }
    return deleted;
}

DatabaseBackup::Result DatabaseBackup::Restore(const TUser &user, const QString &backupFile, const Progress &progress)
{
    Result result;
    if (!Permissions::IsAdministrator(user)) {
        result.outcome = Outcome::NotPermitted;
        result.error = RestoreNotPermittedText();
        return result;
    }
    const QByteArray key = currentKey();
    const BackupCheck check = Check(backupFile, key);
    if (!check.ok) {
        result.outcome = Outcome::Refused;
        result.error =
            QStringLiteral("这个备份没有通过检查，不能用来恢复。\n数据文件没有改动。\n\n【详情】\n") + check.error;
        return result;
    }
    const QString what = QStringLiteral("恢复失败");
    const Result before = makeBackup(false);
    if (before.outcome != Outcome::Made) {
        result.error = FailureText(what, QStringLiteral("恢复前无法备份当前的数据文件"), before.error);
        return result;
    }

    const QString data = m_db.databasePath();
    const QString temporary = data + QStringLiteral(".restoring");
    auto fail = [&](const QString &reason, const QString &detail) {
        QFile::remove(temporary);
        result.error = FailureText(what, reason, detail);
        return result;
    };
    m_db.CloseConnection();
    {
        QFile in(backupFile);
        QFile out(temporary);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("无法读取备份文件"), in.errorString());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("无法写入数据目录"), out.errorString());
        const qint64 total = in.size();
        qint64 done = 0;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        if (progress)
            progress(0, total);
        for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;) {
            if (out.write(buffer.constData(), n) != n)
                return fail(QStringLiteral("磁盘空间不足或无法写入数据目录"), out.errorString());
            done += n;
            if (progress)
                progress(done, total);
        }
        if (done != total || !out.flush() || ::fsync(out.handle()) != 0)
            return fail(QStringLiteral("磁盘空间不足或无法写入数据目录"), out.errorString());
    }
    const BackupCheck copied = Check(temporary, key);
    if (!copied.ok || copied.rowCounts != check.rowCounts)
        return fail(QStringLiteral("复制的文件没有通过检查"), copied.error);

    // The exclusive lock proves no other program instance is in the middle of a write (and leaves
    // no journal that could be played into the restored file).
    SqliteConnection guard;
    SqlError error;
    if (!guard.open(data, key, SqliteConnection::OpenMode::Existing, &error) ||
        !guard.exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr, &error))
        return fail(ReasonOf(error), error.message);
    if (!Rename(temporary, data))
        return fail(QStringLiteral("无法替换数据文件"), QString::fromLocal8Bit(std::strerror(errno)));
    Sync(QFileInfo(data).absolutePath(), true);
    guard.close();
    m_db.TestConnection();
    result.outcome = Outcome::Made;
    result.file = before.file;
    return result;
}
