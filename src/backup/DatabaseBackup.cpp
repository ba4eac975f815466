#include "backup/DatabaseBackup.h"

#include "journal/Journal.h"
#include "journal/JournalEvent.h"
#include "platform/prompt/Prompter.h"
#include "receipts/ReceiptNumbering.h"
#include "storage/ADOHelper.h"
#include "storage/ConfigKeys.h"
#include "storage/DataFileProblem.h"
#include "storage/DatabaseKey.h"
#include "storage/IniHelper.h"
#include "storage/Schema.h"
#include "storage/SqliteConnection.h"
#include "users/Permissions.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString kTempMark = QStringLiteral(".part");
const QString kInfoSuffix = QStringLiteral(".info");
const QString kBeforeRestoreMark = QStringLiteral("_恢复前");
const QString kDamagedMark = QStringLiteral("_损坏");

// As long as a statement waits for another program instance holding the file's lock.
constexpr int kLockTimeoutMs = 5000;
// Pages written per step of a restore, between two reports of progress.
constexpr int kRestoreStepPages = 256;

const QRegularExpression &BackupName()
{
    static const QRegularExpression name(
        QStringLiteral(R"(^Data_(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})(?:_(\d+))?(_恢复前)?\.dll$)"));
    return name;
}

QString Quoted(QString identifier)
{
    return QLatin1Char('"') + identifier.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a directory entry durable.
void SyncDirectory(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Makes the folder (and those above it that are missing) for the owner alone: the backups in it
// are copies of the data. A folder that exists keeps its mode.
bool MakePrivateFolder(const QString &path)
{
    if (QFileInfo(path).isDir())
        return true;
    QDir dir(path);
    QStringList missing;
    while (!dir.exists() && !dir.isRoot()) {
        missing.prepend(dir.absolutePath());
        if (!dir.cdUp())
            break;
    }
    for (const QString &folder : missing) {
        if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
            return false;
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    return QFileInfo(path).isDir();
}

// Takes read and write rights on a file of ours away from everybody but its owner (backups and
// their info files made by earlier versions, which followed the umask).
void KeepToOwner(const QString &path)
{
    struct stat info;
    const QByteArray name = QFile::encodeName(path);
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(name.constData(), info.st_mode & 0700);
}

// Renames unless `to` exists (then false with errno EEXIST): two program instances finishing a
// backup in the same second never replace each other's.
bool RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without that flag: the name was free a moment ago.
    if (QFileInfo::exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(source.constData(), target.constData()) == 0;
}

// A file being written under a name of its own, "<target>.part-<process id>", and locked (flock)
// while it is open, so a clean-up in another program instance can tell it from a leftover.
// Removed unless it was renamed.
class TemporaryFile
{
public:
    explicit TemporaryFile(const QString &target)
        : m_path(target + kTempMark + QLatin1Char('-') + QString::number(::getpid()))
    {
        // Only its owner may read a copy of the data, whatever the umask.
        m_fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_errno = errno;
            return;
        }
        ::fchmod(m_fd, 0600);
        ::flock(m_fd, LOCK_EX | LOCK_NB); // a file just made: nobody else holds it
    }
    ~TemporaryFile()
    {
        if (m_fd >= 0 && !m_renamed)
            ::unlink(QFile::encodeName(m_path).constData());
        close();
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    const QString &path() const { return m_path; }
    QString errorString() const { return ErrnoText(m_errno); }
    int error() const { return m_errno; }

    // Writes all of `data`; false (errorString says why) when the disk or the process's file size
    // limit stops it.
    bool write(const char *data, qint64 size)
    {
        while (size > 0) {
            const ssize_t written = ::write(m_fd, data, static_cast<size_t>(size));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                m_errno = written < 0 ? errno : ENOSPC;
                return false;
            }
            data += written;
            size -= written;
        }
        return true;
    }
    bool sync()
    {
        if (::fsync(m_fd) == 0)
            return true;
        m_errno = errno;
        return false;
    }
    // Removes the file now (its room on the disk is free again) rather than at the end.
    void discard()
    {
        if (m_fd >= 0 && !m_renamed)
            ::unlink(QFile::encodeName(m_path).constData());
        close();
    }
    // Gives the file the name `target` unless that name is taken; the lock ends with it.
    bool renameTo(const QString &target)
    {
        if (!RenameNoReplace(m_path, target)) {
            m_errno = errno;
            return false;
        }
        m_renamed = true;
        close();
        return true;
    }

private:
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    QString m_path;
    int m_fd = -1;
    int m_errno = 0;
    bool m_renamed = false;
};

// True for a temporary file nobody will finish: no program holds its lock, and the process named
// in it is gone (or is this one, which has no backup under way when it looks). A temporary file of
// another running program instance is left alone. Removes it when so.
bool RemoveIfLeftover(const QString &path)
{
    static const QRegularExpression owner(QStringLiteral(R"(\.part-(\d+)$)"));
    const QRegularExpressionMatch match = owner.match(path);
    if (match.hasMatch()) {
        const auto pid = static_cast<pid_t>(match.captured(1).toLongLong());
        if (pid > 0 && pid != ::getpid() && (::kill(pid, 0) == 0 || errno == EPERM))
            return false;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool leftover = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (leftover)
        ::unlink(name.constData());
    ::close(fd);
    return leftover;
}

// A file opened through the engine's own file layer (the "unix" VFS the connections sit on),
// never by a descriptor of our own: closing a descriptor of the data file would drop the locks the
// engine holds on it, while the engine keeps such a descriptor open until its locks are gone. Its
// locks are the engine's locks, so connections of this and other processes respect them.
class EngineFile
{
public:
    EngineFile() = default;
    ~EngineFile() { close(); }
    EngineFile(const EngineFile &) = delete;
    EngineFile &operator=(const EngineFile &) = delete;

    bool open(const QString &path, bool writable, int *rc)
    {
        close();
        m_vfs = sqlite3_vfs_find("unix");
        if (m_vfs == nullptr) {
            *rc = SQLITE_ERROR;
            return false;
        }
        m_name = sqlite3_create_filename(QFile::encodeName(path).constData(), "", "", 0, nullptr);
        m_file = static_cast<sqlite3_file *>(sqlite3_malloc(m_vfs->szOsFile));
        if (m_name == nullptr || m_file == nullptr) {
            *rc = SQLITE_NOMEM;
            close();
            return false;
        }
        std::memset(static_cast<void *>(m_file), 0, static_cast<size_t>(m_vfs->szOsFile));
        int flags = 0;
        *rc = m_vfs->xOpen(m_vfs, m_name, m_file,
                           (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_MAIN_DB, &flags);
        if (*rc != SQLITE_OK) {
            close();
            return false;
        }
        return true;
    }

    sqlite3_file *get() const { return m_file; }

    // Takes the exclusive lock as the engine's writers do, waiting as long as a statement would.
    bool lockExclusive(int *rc)
    {
        for (const int level : {SQLITE_LOCK_SHARED, SQLITE_LOCK_RESERVED, SQLITE_LOCK_EXCLUSIVE}) {
            QElapsedTimer waited;
            waited.start();
            while ((*rc = m_file->pMethods->xLock(m_file, level)) == SQLITE_BUSY && waited.elapsed() < kLockTimeoutMs)
                QThread::msleep(10);
            if (*rc != SQLITE_OK) {
                m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
                m_locked = false;
                return false;
            }
            m_locked = true;
        }
        return true;
    }

    bool size(qint64 *bytes, int *rc)
    {
        sqlite3_int64 value = 0;
        *rc = m_file->pMethods->xFileSize(m_file, &value);
        *bytes = value;
        return *rc == SQLITE_OK;
    }
    int read(void *buffer, int size, qint64 offset) { return m_file->pMethods->xRead(m_file, buffer, size, offset); }
    int write(const void *buffer, int size, qint64 offset)
    {
        return m_file->pMethods->xWrite(m_file, buffer, size, offset);
    }
    int truncate(qint64 size) { return m_file->pMethods->xTruncate(m_file, size); }
    int sync() { return m_file->pMethods->xSync(m_file, SQLITE_SYNC_NORMAL); }

    void close()
    {
        if (m_file != nullptr) {
            if (m_file->pMethods != nullptr) {
                if (m_locked)
                    m_file->pMethods->xUnlock(m_file, SQLITE_LOCK_NONE);
                m_file->pMethods->xClose(m_file);
            }
            sqlite3_free(m_file);
            m_file = nullptr;
        }
        sqlite3_free_filename(m_name);
        m_name = nullptr;
        m_locked = false;
    }

private:
    sqlite3_vfs *m_vfs = nullptr;
    sqlite3_filename m_name = nullptr;
    sqlite3_file *m_file = nullptr;
    bool m_locked = false;
};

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

// Copies the first `total` bytes of `from` (still encrypted) into `out`. A failure sets `code`:
// SQLITE_NOTADB when the source could not be read, SQLITE_FULL when the copy could not be written.
bool CopyStart(EngineFile &from, qint64 total, TemporaryFile &out, QString *message, int *code)
{
    constexpr qint64 kChunk = 1 << 20;
    QByteArray buffer(static_cast<qsizetype>(std::min(kChunk, std::max<qint64>(total, 1))), Qt::Uninitialized);
    for (qint64 offset = 0; offset < total; offset += buffer.size()) {
        const int size = static_cast<int>(std::min<qint64>(buffer.size(), total - offset));
        const int rc = from.read(buffer.data(), size, offset);
        if (rc != SQLITE_OK) {
            // A short read means the file is smaller than its own page count says.
            *message = QString::fromUtf8(sqlite3_errstr(rc));
            *code = SQLITE_NOTADB;
            return false;
        }
        if (!out.write(buffer.constData(), size)) {
            // A write that stops half-way is the disk (or the user's share of it) running full.
            *message = out.errorString();
            *code = SQLITE_FULL;
            return false;
        }
    }
    return true;
}

// Copies the first `total` bytes of the connection's file into `out`. The caller holds a read
// transaction or the file's lock, so no writer can change the file meanwhile.
bool CopyFileStart(sqlite3 *db, qint64 total, TemporaryFile &out, QString *message, int *code)
{
    const char *name = sqlite3_db_filename(db, "main");
    EngineFile file;
    int rc = SQLITE_OK;
    if (total <= 0 || name == nullptr || *name == '\0' || !file.open(QFile::decodeName(name), false, &rc)) {
        *message =
            rc != SQLITE_OK ? QString::fromUtf8(sqlite3_errstr(rc)) : QStringLiteral("the data file cannot be read");
        *code = SQLITE_NOTADB;
        return false;
    }
    return CopyStart(file, total, out, message, code);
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
    // As private as the backup it describes: it names the newest receipt.
    QFile info(backup + kInfoSuffix);
    if (info.open(QIODevice::WriteOnly | QIODevice::Truncate, QFile::ReadOwner | QFile::WriteOwner) &&
        info.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        info.write(QStringLiteral("receipts=%1\nnewest=%2\nnewestId=%3\njournal=%4\n")
                       .arg(check.receipts)
                       .arg(check.newestReceipt)
                       .arg(check.newestReceiptId)
                       .arg(check.journalHead)
                       .toUtf8());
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
        else if (line.startsWith(QLatin1String("newestId=")))
            entry.newestReceiptId = line.mid(9).toLongLong();
        else if (line.startsWith(QLatin1String("journal=")))
            entry.journalHead = line.mid(8);
    }
}

void RemoveBackup(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + kInfoSuffix);
}

BackupCheck CheckOpen(SqliteConnection &connection)
{
    BackupCheck check;
    SqlError error;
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
    if (!connection.query(QStringLiteral("select id, ReceiptNO from tb_ReceiptMain order by id desc limit 1"), {},
                          result, &error)) {
        check.error = error.message;
        return check;
    }
    check.newestReceiptId = result.isEmpty() ? 0 : result.value(0, 0).toLongLong();
    check.newestReceipt = result.isEmpty() ? QString() : result.text(0, 1);
    // The journal's head pins the journal this backup holds (the day close prints it too). A
    // backup from before the journal has none.
    if (check.rowCounts.contains(Table::JournalHead) &&
        connection.query(QStringLiteral("select Hash from tb_JournalHead where Id = 1"), {}, result, nullptr) &&
        !result.isEmpty())
        check.journalHead = result.text(0, 0).left(16);
    check.ok = true;
    return check;
}

// The receipt numbers a file holds, in the order they were made.
bool ReceiptNumbers(SqliteConnection &connection, QStringList *numbers, SqlError *error)
{
    QueryResult result;
    if (!connection.query(QStringLiteral("select ReceiptNO from tb_ReceiptMain order by id"), {}, result, error))
        return false;
    numbers->reserve(result.recordCount());
    for (int row = 0; row < result.recordCount(); ++row)
        numbers->append(result.text(row, 0));
    return true;
}

int DayNumber(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// What the data being replaced hands on to the restored data: its numbering, advanced past every
// number it holds, so no number handed out before is drawn again; and the tables' id counters, so
// no id is given twice.
struct CarryOver
{
    QVariantList numbering; // CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum; empty: unknown
    QList<QPair<QString, qint64>> sequences;
    // The key of the receipts' check codes: the paper already handed out was signed with it.
    QByteArray receiptCheckSecret;
};

// The journal row of a restore, written in the restored data together with the carry-over.
struct RestoreRecord
{
    QString user;
    QString details;
};

// Read from the data about to be replaced. Its counter is already past every number it handed out
// (each save draws the next one); it is moved further past any number the data holds at the
// counter, as a draw would (a super administrator may have set the counter back). The day of the
// last draw is kept, so a program whose clock disagrees with this one's draws on from the counter.
CarryOver ReadCarryOver(SqliteConnection &connection, const QDateTime &now)
{
    CarryOver carry;
    QueryResult row;
    if (connection.query(QStringLiteral("select CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum\n"
                                        "from tb_ReceiptNO"),
                         {}, row, nullptr) &&
        !row.isEmpty()) {
        const QString prefix = row.text(0, 0);
        const QString pattern = row.text(0, 1);
        int width = row.value(0, 2).toInt();
        const bool overAgain = row.value(0, 3).toLongLong() != 0;
        const int day = row.value(0, 4).toInt();
        qint64 counter = row.value(0, 5).toLongLong();
        if (QString::number(counter).size() > width)
            ++width;
        // On a new day with the daily restart the next draw starts at 1: nothing was drawn that day.
        bool known = true;
        const bool restarts = overAgain && DayNumber(now.date()) > day;
        for (; !restarts; ++counter) {
            QueryResult taken;
            const QString number = ReceiptNumbering::BuildNumber(prefix, pattern, counter, width, now);
            if (!connection.query(QStringLiteral("select 1 from tb_ReceiptMain where ReceiptNO = ? limit 1"),
                                  {{number}, {}}, taken, nullptr)) {
                known = false;
                break;
            }
            if (taken.isEmpty())
                break;
        }
        if (known)
            carry.numbering = {prefix, pattern, width, row.value(0, 3), day, counter};
    }
    QueryResult secret;
    if (connection.query(QStringLiteral("select Value from tb_Secret where Name = ?"),
                         {{Schema::ReceiptCheckSecretName}, {}}, secret, nullptr) &&
        !secret.isEmpty())
        carry.receiptCheckSecret = secret.value(0, 0).toByteArray();
    QueryResult sequences;
    if (connection.query(QStringLiteral("select name, seq from sqlite_sequence"), {}, sequences, nullptr)) {
        for (int i = 0; i < sequences.recordCount(); ++i)
            carry.sequences.append({sequences.text(i, 0), sequences.value(i, 1).toLongLong()});
    }
    return carry;
}

// Writes the carry-over and the journal row of the restore into the restored data, in one
// transaction. A backup from before the journal gets the tables it lacks first.
bool ApplyCarryOver(SqliteConnection &connection, const CarryOver &carry, const RestoreRecord &record, SqlError *error)
{
    Schema::AddWhatOlderFilesLack(connection);
    SqlTransaction transaction(connection);
    if (!transaction.isActive()) {
        *error = transaction.error();
        return false;
    }
    if (!carry.numbering.isEmpty() &&
        !connection.exec(QStringLiteral("update tb_ReceiptNO\nset CustomText = ?,\nFormatDate = ?,\nNumLong = ?,\n"
                                        "OverAgain = ?,\nCurrDay = ?,\nCurrNum = ?"),
                         {carry.numbering, {}}, nullptr, error))
        return false;
    for (const auto &[table, seq] : carry.sequences) {
        if (!connection.exec(QStringLiteral("update sqlite_sequence\nset seq = ?\nwhere name = ? and seq < ?"),
                             {{seq, table, seq}, {}}, nullptr, error) ||
            !connection.exec(QStringLiteral("insert into sqlite_sequence (name, seq)\nselect ?, ?\n"
                                            "where exists (select 1 from sqlite_schema where type = 'table' and "
                                            "name = ?)\nand not exists (select 1 from sqlite_sequence where name = ?)"),
                             {{table, seq, table, table}, {}}, nullptr, error))
            return false;
    }
    if (!carry.receiptCheckSecret.isEmpty() &&
        (!connection.exec(QStringLiteral("delete from tb_Secret\nwhere Name = ?"),
                          {{Schema::ReceiptCheckSecretName}, {}}, nullptr, error) ||
         !connection.exec(QStringLiteral("insert into tb_Secret (Name, Value) values (?, ?)"),
                          {{Schema::ReceiptCheckSecretName, carry.receiptCheckSecret}, {}}, nullptr, error)))
        return false;
    if (!Journal::Append(connection, record.user, JournalEvent::BackupRestored, QString(), record.details, error))
        return false;
    if (!transaction.commit()) {
        *error = transaction.error();
        return false;
    }
    return true;
}

// Writes the backup behind `source` into the connection's own file through the engine's online
// backup: page by page inside one write transaction of `target`, so an interruption leaves the
// data as it was.
bool CopyInto(SqliteConnection &target, SqliteConnection &source, const DatabaseBackup::Progress &progress,
              SqlError *error)
{
    QVariant pageSize;
    if (!PragmaValue(source, QStringLiteral("page_size"), &pageSize, error))
        return false;
    sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", source.handle(), "main");
    if (backup == nullptr) {
        *error = {sqlite3_errcode(target.handle()), QString::fromUtf8(sqlite3_errmsg(target.handle()))};
        return false;
    }
    int rc = SQLITE_OK;
    while (rc == SQLITE_OK) {
        rc = sqlite3_backup_step(backup, kRestoreStepPages);
        const qint64 total = sqlite3_backup_pagecount(backup);
        if (progress && (rc == SQLITE_OK || rc == SQLITE_DONE))
            progress((total - sqlite3_backup_remaining(backup)) * pageSize.toLongLong(), total * pageSize.toLongLong());
    }
    const int finished = sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE && finished == SQLITE_OK)
        return true;
    const int code = rc != SQLITE_DONE ? rc : finished;
    error->code = code;
    error->message = QString::fromUtf8(sqlite3_errstr(code));
    return false;
}

// Writes the bytes of `source` over the file behind `target` and cuts it to their length: for a
// data file the engine cannot read any more. The caller holds the data file's exclusive lock.
bool WriteOver(EngineFile &target, const QString &source, const DatabaseBackup::Progress &progress, QString *message)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *message = in.errorString();
        return false;
    }
    const qint64 total = in.size();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 done = 0;
    if (progress)
        progress(0, total);
    for (qint64 n; (n = in.read(buffer.data(), buffer.size())) > 0;) {
        const int rc = target.write(buffer.constData(), static_cast<int>(n), done);
        if (rc != SQLITE_OK) {
            *message = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
        done += n;
        if (progress)
            progress(done, total);
    }
    if (done != total) {
        *message = in.errorString();
        return false;
    }
    int rc = target.truncate(total);
    if (rc == SQLITE_OK)
        rc = target.sync();
    if (rc != SQLITE_OK) {
        *message = QString::fromUtf8(sqlite3_errstr(rc));
        return false;
    }
    return true;
}

// Bytes 24..39 of a file: the change counter and what goes with it. Another program instance keeps
// its cached pages while these are unchanged.
QByteArray FileVersion(EngineFile &file)
{
    QByteArray version(16, '\0');
    return file.read(version.data(), 16, 24) == SQLITE_OK ? version : QByteArray();
}

QByteArray FileVersion(const QString &path)
{
    EngineFile file;
    int rc = SQLITE_OK;
    return file.open(path, false, &rc) ? FileVersion(file) : QByteArray();
}

// The data file held under its exclusive lock for a restore: by a connection of its own (in the
// exclusive locking mode, so the lock stays between transactions) when the file opens, otherwise
// (a file the engine cannot read) through the engine's file layer.
struct LockedDataFile
{
    SqliteConnection connection;
    EngineFile file;
    bool damaged = false; // the engine cannot read the file (or its copy failed the check)

    // False (nothing held) when another program instance keeps the lock or the file cannot be opened.
    bool lock(const QString &path, const QByteArray &key, SqlError *error)
    {
        SqlError failure;
        if (connection.open(path, key, SqliteConnection::OpenMode::Existing, &failure)) {
            if (connection.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), {}, nullptr, &failure) &&
                connection.exec(QStringLiteral("BEGIN EXCLUSIVE"), {}, nullptr, &failure) &&
                connection.exec(QStringLiteral("COMMIT"), {}, nullptr, &failure))
                return true;
            connection.close();
        }
        if (DataFileProblemOf(failure.message) == DataFileProblem::None) {
            *error = failure;
            return false;
        }
        damaged = true;
        int rc = SQLITE_OK;
        if (!file.open(path, true, &rc) || !file.lockExclusive(&rc)) {
            file.close();
            *error = {rc, QString::fromUtf8(sqlite3_errstr(rc))};
            return false;
        }
        return true;
    }

    void release()
    {
        connection.close();
        file.close();
    }
};

// Resets a flag when it goes out of scope.
class FlagScope
{
public:
    explicit FlagScope(bool &flag)
        : m_flag(flag)
    {
        m_flag = true;
    }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope &) = delete;
    FlagScope &operator=(const FlagScope &) = delete;

private:
    bool &m_flag;
};

// Copies a data file the engine cannot read, byte for byte, to a new file named by `nextName`
// (asked again when another program took the name meanwhile). Answers the copy, or empty with
// `detail` saying why.
QString CopyDamaged(LockedDataFile &live, const QString &data, const std::function<QString()> &nextName,
                    QString *detail)
{
    EngineFile reader;
    EngineFile *from = &live.file;
    int rc = SQLITE_OK;
    if (live.file.get() == nullptr && !reader.open(data, false, &rc)) {
        *detail = QString::fromUtf8(sqlite3_errstr(rc));
        return {};
    }
    if (live.file.get() == nullptr)
        from = &reader;
    qint64 size = 0;
    if (!from->size(&size, &rc)) {
        *detail = QString::fromUtf8(sqlite3_errstr(rc));
        return {};
    }
    QString target = nextName();
    TemporaryFile temporary(target);
    int code = SQLITE_OK;
    if (!temporary.isOpen() || !CopyStart(*from, size, temporary, detail, &code) || !temporary.sync()) {
        if (detail->isEmpty())
            *detail = temporary.errorString();
        return {};
    }
    for (int attempt = 0; !temporary.renameTo(target); ++attempt) {
        if (errno != EEXIST || attempt == 10) {
            *detail = temporary.errorString();
            return {};
        }
        target = nextName();
    }
    SyncDirectory(QFileInfo(target).absolutePath());
    return target;
}

// Puts the backup over a data file the engine cannot read: a copy of the backup is prepared beside
// it (checked, the carry-over written into it, its change counter differing from the file's, so
// other program instances drop what they cached of it) and its bytes are written over the file.
// The caller holds the file's exclusive lock. `written` tells whether the file was touched.
bool OverwriteDamaged(LockedDataFile &live, const QString &data, const QString &backupFile, const QString &preparedName,
                      const QByteArray &key, const BackupCheck &check, const CarryOver &carry,
                      const RestoreRecord &record, const DatabaseBackup::Progress &progress, QString *detail,
                      bool *written)
{
    *written = false;
    TemporaryFile prepared(preparedName);
    {
        QFile in(backupFile);
        if (!prepared.isOpen() || !in.open(QIODevice::ReadOnly)) {
            *detail = prepared.isOpen() ? in.errorString() : prepared.errorString();
            return false;
        }
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = in.read(buffer.data(), buffer.size())) > 0) {
            if (!prepared.write(buffer.constData(), n)) {
                *detail = prepared.errorString();
                return false;
            }
        }
        if (n < 0 || !prepared.sync()) {
            *detail = n < 0 ? in.errorString() : prepared.errorString();
            return false;
        }
    }
    const BackupCheck copied = DatabaseBackup::Check(prepared.path(), key);
    if (!copied.ok || copied.rowCounts != check.rowCounts) {
        *detail = copied.ok ? QStringLiteral("row counts differ from the backup") : copied.error;
        return false;
    }

    EngineFile writer;
    EngineFile *target = &live.file;
    int rc = SQLITE_OK;
    if (live.file.get() == nullptr) {
        if (!writer.open(data, true, &rc)) {
            *detail = QString::fromUtf8(sqlite3_errstr(rc));
            return false;
        }
        target = &writer;
    }
    const QByteArray liveVersion = FileVersion(*target);
    {
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(prepared.path(), key, SqliteConnection::OpenMode::Existing, &error) ||
            !ApplyCarryOver(connection, carry, record, &error)) {
            *detail = error.message;
            return false;
        }
        // Rewriting the numbering row changes the file's change counter.
        for (int attempt = 0; attempt < 3 && FileVersion(prepared.path()) == liveVersion; ++attempt)
            connection.exec(QStringLiteral("update tb_ReceiptNO\nset CurrNum = CurrNum"), {}, nullptr, nullptr);
    }
    // A journal left beside the damaged file belongs to it: played into the restored data it
    // would damage that too.
    QFile::remove(data + QStringLiteral("-journal"));
    *written = true;
    return WriteOver(*target, prepared.path(), progress, detail);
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

QString DatabaseBackup::newName(Kind kind) const
{
    const QString base = m_backupDir + QStringLiteral("/Data_") + now().toString(kStampFormat);
    const QString mark = kind == Kind::BeforeRestore ? kBeforeRestoreMark
                         : kind == Kind::Damaged     ? kDamagedMark
                                                     : QString();
    for (int n = 1;; ++n) {
        const QString stem = n == 1 ? base : base + QLatin1Char('_') + QString::number(n);
        bool taken = false;
        for (const QString &other : {QString(), kBeforeRestoreMark, kDamagedMark})
            taken = taken || QFileInfo::exists(stem + other + QStringLiteral(".dll"));
        if (!taken)
            return stem + mark + QStringLiteral(".dll");
    }
}

void DatabaseBackup::keepBackupsPrivate() const
{
    const QStringList names =
        QDir(m_backupDir).entryList({QStringLiteral("Data_*.dll"), QStringLiteral("Data_*.dll.info")}, QDir::Files);
    for (const QString &name : names)
        KeepToOwner(m_backupDir + QLatin1Char('/') + name);
}

QString DatabaseBackup::SourceDamagedText(const QString &detail)
{
    QString text = QStringLiteral("没有备份：数据文件已损坏，无法完整读取。已有的备份没有改动。\n"
                                  "程序还可以使用，但损坏处的单据可能无法查看、打印或修改，新的单据也可能无法保存。\n"
                                  "请超级管理员尽快在“系统功能”菜单中用“从备份恢复”选一个备份恢复数据；"
                                  "恢复前，损坏的数据文件会原样复制到备份目录。");
    if (!detail.isEmpty())
        text += QStringLiteral("\n\n【详情】\n") + detail;
    return text;
}

void DatabaseBackup::removeStaleTemporaries() const
{
    // Left by a backup that was interrupted; never a verified backup.
    const QStringList names = QDir(m_backupDir).entryList({QStringLiteral("Data_*.dll.part*")}, QDir::Files);
    for (const QString &name : names)
        RemoveIfLeftover(m_backupDir + QLatin1Char('/') + name);
}

BackupCheck DatabaseBackup::Check(const QString &file, const QByteArray &key)
{
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(file, key, SqliteConnection::OpenMode::Existing, &error)) {
        BackupCheck check;
        check.error = error.message;
        return check;
    }
    return CheckOpen(connection);
}

std::function<BackupCheck(const QString &file)> DatabaseBackup::Checker() const
{
    return [key = currentKey()](const QString &file) { return Check(file, key); };
}

DatabaseBackup::Result DatabaseBackup::MakeBackup()
{
    return makeBackup(true);
}

DatabaseBackup::Result DatabaseBackup::makeBackup(bool prune)
{
    Result result;
    if (m_restoring) {
        result.error = BackupFailure(QStringLiteral("正在从备份恢复数据"), QString());
        return result;
    }
    const QFileInfo dirInfo(m_backupDir);
    if (!MakePrivateFolder(m_backupDir) || !dirInfo.isDir() || !dirInfo.isWritable()) {
        result.error = BackupFailure(QStringLiteral("无法写入备份目录"), QDir::toNativeSeparators(m_backupDir));
        return result;
    }
    if (!m_db.TestConnection()) {
        result.error = BackupFailure(QStringLiteral("数据文件无法打开"), QString());
        return result;
    }
    SqliteConnection *source = m_db.FileConnection(QStringLiteral("Backup"));
    if (source == nullptr)
        return result;
    removeStaleTemporaries();
    keepBackupsPrivate();
    const CopyOutcome copy = copyVerified(*source, Kind::Regular);
    if (copy.result.outcome != Outcome::Made) {
        result.error = copy.sourceDamaged ? SourceDamagedText(copy.detail) : BackupFailure(copy.reason, copy.detail);
        return result;
    }
    if (prune)
        ApplyRetention();
    return copy.result;
}

DatabaseBackup::CopyOutcome DatabaseBackup::copyVerified(SqliteConnection &source, Kind kind)
{
    CopyOutcome outcome;
    auto fail = [&](const QString &reason, const QString &detail, bool damaged = false) {
        outcome.reason = reason;
        outcome.detail = detail;
        outcome.sourceDamaged = damaged;
        return outcome;
    };
    QString target = newName(kind);
    TemporaryFile temporary(target);
    if (!temporary.isOpen())
        return fail(QStringLiteral("无法写入备份目录"), temporary.errorString());
    const QByteArray key = currentKey();
    qint64 sourcePages = 0;
    SqlError error;
    {
        // Our own write in progress would be half in the file: that moment is skipped.
        if (sqlite3_txn_state(source.handle(), "main") == SQLITE_TXN_WRITE)
            return fail(QStringLiteral("数据文件正被其他程序占用"), QStringLiteral("a write is in progress"));
        // Measuring and copying under one read transaction: no one can change the file meanwhile,
        // and the size describes exactly the copied state.
        const bool ownTransaction = !source.inTransaction();
        if (ownTransaction && !source.exec(QStringLiteral("BEGIN"), {}, nullptr, &error))
            return fail(ReasonOf(error), error.message);
        QString copyError;
        QVariant pageSize;
        QVariant journalMode;
        bool wal = false;
        bool copied = PageCount(source, &sourcePages, &error) &&
                      PragmaValue(source, QStringLiteral("page_size"), &pageSize, &error) &&
                      PragmaValue(source, QStringLiteral("journal_mode"), &journalMode, &error);
        if (!copied) {
            copyError = error.message;
        } else if (journalMode.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0) {
            // In WAL mode committed pages may still be in the log beside the file: the file alone is
            // not the data. The program never switches to it; a file switched elsewhere is not copied.
            copied = false;
            wal = true;
            copyError = QStringLiteral("the data file is in WAL journal mode");
            error.code = SQLITE_NOTADB;
        } else {
            copied =
                CopyFileStart(source.handle(), sourcePages * pageSize.toLongLong(), temporary, &copyError, &error.code);
        }
        if (ownTransaction)
            source.rollbackAll();
        if (!copied) {
            const int code = error.code & 0xff;
            const qint64 needed = sourcePages * pageSize.toLongLong();
            if (code == SQLITE_FULL && IsDiskFull(m_backupDir, temporary.error(), needed)) {
                // The room the unfinished copy took is counted as free: it is given back now.
                temporary.discard();
                return fail(ReasonOf(error),
                            DiskFullText(m_backupDir, needed) + QStringLiteral("\n(") + copyError + QLatin1Char(')'));
            }
            return fail(ReasonOf(error), copyError, !wal && (code == SQLITE_NOTADB || code == SQLITE_CORRUPT));
        }
    }
    if (!temporary.sync()) {
        // Some file systems find out only at the flush that the room ran out.
        if (IsDiskFull(m_backupDir, temporary.error())) {
            temporary.discard();
            return fail(QStringLiteral("磁盘空间不足"), DiskFullText(m_backupDir) + QStringLiteral("\n(fsync: ") +
                                                            temporary.errorString() + QLatin1Char(')'));
        }
        return fail(QStringLiteral("无法写入备份目录"), QStringLiteral("fsync: ") + temporary.errorString());
    }
    // The copy holds the source's bytes as they are: a copy failing its check is a damaged source.
    const BackupCheck check = Check(temporary.path(), key);
    if (!check.ok)
        return fail(QStringLiteral("备份文件没有通过检查"), check.error, true);
    if (check.pages != sourcePages)
        return fail(QStringLiteral("备份文件没有通过检查"), QStringLiteral("page count differs from the data file"),
                    true);
    // Another program instance may have taken the name meanwhile: then the next one.
    for (int attempt = 0; !temporary.renameTo(target); ++attempt) {
        if (errno != EEXIST || attempt == 10)
            return fail(QStringLiteral("无法写入备份目录"), temporary.errorString());
        target = newName(kind);
    }
    SyncDirectory(m_backupDir);
    WriteInfo(target, check);
    outcome.result.outcome = Outcome::Made;
    outcome.result.file = target;
    return outcome;
}

DatabaseBackup::Result DatabaseBackup::BackupIfDue()
{
    // The data file is being replaced: its copy was taken at the start of the restore. On the
    // network version the server's own backups keep the data (pg_dump), not the desks.
    if (m_restoring || m_db.IsNetwork())
        return {Outcome::NotDue, {}, {}};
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
        entry.beforeRestore = !match.captured(3).isEmpty();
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
    // The newest receipt may be in an older backup only (receipts removed since, or a restore of an
    // older backup): that backup is its only copy. Of several holding it, the newest is kept.
    qint64 newestId = -1;
    int holder = -1;
    for (int i = 0; i < backups.size(); ++i) {
        if (backups.at(i).newestReceiptId > newestId) {
            newestId = backups.at(i).newestReceiptId;
            holder = i;
        }
    }
    QSet<QDate> days;
    QSet<int> months;
    QStringList deleted;
    for (int i = 0; i < backups.size(); ++i) {
        const QDate day = backups.at(i).made.date();
        const int month = day.year() * 12 + day.month();
        // A copy taken before a restore holds what the restore replaced: only the user removes it.
        // It takes no day's or month's place from the backups made in the ordinary way.
        if (backups.at(i).beforeRestore)
            continue;
        bool keep = i == 0 || i == holder;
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

QString DatabaseBackup::RestoreRefusedText(const QString &detail)
{
    return QStringLiteral("这个备份没有通过检查，不能用来恢复。\n数据文件没有改动。\n\n【详情】\n") + detail;
}

QString DatabaseBackup::RestoreDoneText(const Result &result)
{
    const QString file = QDir::toNativeSeparators(result.file);
    if (result.damagedCopy)
        return QStringLiteral("恢复完成。恢复前的数据文件已损坏，已原样复制为：\n") + file;
    return QStringLiteral("恢复完成。恢复前的数据已备份为：\n") + file;
}

RestorePreview DatabaseBackup::PreviewRestore(const QString &backupFile)
{
    RestorePreview preview;
    preview.backupFile = backupFile;
    preview.safetyCopyDir = m_backupDir;
    const QRegularExpressionMatch match = BackupName().match(QFileInfo(backupFile).fileName());
    if (match.hasMatch())
        preview.backupMade = QDateTime::fromString(match.captured(1), kStampFormat);

    QStringList inBackup;
    {
        SqliteConnection connection;
        SqlError error;
        if (!connection.open(backupFile, currentKey(), SqliteConnection::OpenMode::Existing, &error)) {
            preview.backup.error = error.message;
            return preview;
        }
        preview.backup = CheckOpen(connection);
        if (preview.backup.ok && !ReceiptNumbers(connection, &inBackup, &error)) {
            preview.backup.ok = false;
            preview.backup.error = error.message;
        }
        if (!preview.backup.ok)
            return preview;
    }

    SqliteConnection *connection =
        m_db.TestConnection() ? m_db.FileConnection(QStringLiteral("PreviewRestore")) : nullptr;
    QStringList current;
    SqlError error;
    if (connection == nullptr) {
        preview.currentProblem = DataFileProblemText(m_db.LastFileProblem());
        if (preview.currentProblem.isEmpty())
            preview.currentProblem = QStringLiteral("数据文件无法打开");
        return preview;
    }
    if (!ReceiptNumbers(*connection, &current, &error)) {
        const DataFileProblem problem = DataFileProblemOf(error.message);
        preview.currentProblem = problem != DataFileProblem::None ? DataFileProblemText(problem) : error.message;
        return preview;
    }
    preview.currentReadable = true;
    preview.currentReceipts = current.size();
    const QSet<QString> kept(inBackup.begin(), inBackup.end());
    for (const QString &number : current) {
        if (!kept.contains(number))
            preview.lostReceipts.append(number);
    }
    return preview;
}

QString DatabaseBackup::RestoreQuestion(const RestorePreview &preview)
{
    const QString when = preview.backupMade.isValid()
                             ? preview.backupMade.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                             : QFileInfo(preview.backupFile).fileName();
    QString text = QStringLiteral("用 %1 的备份替换当前的数据吗？\n\n").arg(when);
    if (preview.currentReadable) {
        text += QStringLiteral("当前的数据有 %1 张单据，这个备份有 %2 张单据。\n")
                    .arg(preview.currentReceipts)
                    .arg(preview.backup.receipts);
        if (preview.lostReceipts.isEmpty()) {
            text += QStringLiteral("当前的单据这个备份里都有。\n");
        } else {
            // A long list is cut: the count says how many there are.
            constexpr int kShown = 30;
            text += QStringLiteral("备份之后开出的 %1 张单据会丢失：").arg(preview.lostReceipts.size()) +
                    preview.lostReceipts.mid(0, kShown).join(QStringLiteral("、")) +
                    (preview.lostReceipts.size() > kShown ? QStringLiteral(" 等") : QString()) + QLatin1Char('\n');
        }
    } else {
        text += QStringLiteral("当前的数据无法读取（%1），其中的单据无法清点；这个备份有 %2 张单据。\n")
                    .arg(preview.currentProblem)
                    .arg(preview.backup.receipts);
    }
    text +=
        QStringLiteral("\n恢复前，当前的数据会先复制到备份目录：\n") + QDir::toNativeSeparators(preview.safetyCopyDir);
    return text;
}

DatabaseBackup::Result DatabaseBackup::Restore(const TUser &user, const QString &backupFile, const Progress &progress)
{
    Result result;
    if (!Permissions::IsSuperAdmin(user)) {
        result.outcome = Outcome::NotPermitted;
        result.error = RestoreNotPermittedText();
        return result;
    }
    const QString what = QStringLiteral("恢复失败");
    auto fail = [&](const QString &reason, const QString &detail) {
        result.outcome = Outcome::Failed;
        result.error = FailureText(what, reason, detail);
        return result;
    };
    // After the data file was written to: where the data it held went.
    auto failChanged = [&](const QString &reason, const QString &detail) {
        result.outcome = Outcome::Failed;
        result.error = what + QStringLiteral("：") + reason + QStringLiteral("。\n恢复前的数据已复制为：\n") +
                       QDir::toNativeSeparators(result.file);
        if (!detail.isEmpty())
            result.error += QStringLiteral("\n\n【详情】\n") + detail;
        return result;
    };
    if (m_restoring)
        return fail(QStringLiteral("正在从备份恢复数据"), QString());
    const QByteArray key = currentKey();
    const BackupCheck check = Check(backupFile, key);
    if (!check.ok) {
        result.outcome = Outcome::Refused;
        result.error = RestoreRefusedText(check.error);
        return result;
    }
    const QFileInfo dirInfo(m_backupDir);
    if (!MakePrivateFolder(m_backupDir) || !dirInfo.isDir() || !dirInfo.isWritable())
        return fail(QStringLiteral("恢复前无法备份当前的数据文件"),
                    QStringLiteral("无法写入备份目录 ") + QDir::toNativeSeparators(m_backupDir));

    const FlagScope restoring(m_restoring);
    removeStaleTemporaries();
    // The program's own connection lets go of the file and opens the restored data at the end.
    m_db.CloseConnection();
    const QString data = m_db.databasePath();
    LockedDataFile live;
    SqlError error;
    if (!live.lock(data, key, &error)) {
        const int code = error.code & 0xff;
        return fail(code == SQLITE_BUSY || code == SQLITE_LOCKED ? QStringLiteral("数据文件正被其他程序占用")
                                                                 : QStringLiteral("数据文件无法打开"),
                    error.message);
    }

    // From here to the end no other program instance reads or writes the data file: nothing it
    // saves can fall between the copy of the current data and the restored data.
    // Earlier versions restored by writing the backup beside the data file first, then renaming it
    // over under this lock: a file of theirs found now was left by an interrupted restore.
    QFile::remove(data + QStringLiteral(".restoring"));
    CarryOver carry;
    if (!live.damaged) {
        const CopyOutcome copy = copyVerified(live.connection, Kind::BeforeRestore);
        if (copy.result.outcome == Outcome::Made) {
            result.file = copy.result.file;
            carry = ReadCarryOver(live.connection, now());
        } else if (copy.sourceDamaged) {
            live.damaged = true;
        } else {
            return fail(QStringLiteral("恢复前无法备份当前的数据文件：") + copy.reason, copy.detail);
        }
    }
    if (live.damaged) {
        QString detail;
        result.file = CopyDamaged(
            live, data, [this] { return newName(Kind::Damaged); }, &detail);
        if (result.file.isEmpty())
            return fail(QStringLiteral("恢复前无法复制当前的数据文件"), detail);
        result.damagedCopy = true;
        // What can still be read of it carries on; a numbering that cannot be read cannot.
        SqliteConnection damaged;
        if (damaged.open(result.file, key, SqliteConnection::OpenMode::Existing, nullptr))
            carry = ReadCarryOver(damaged, now());
    }

    // The journal of the restored data goes on from the backup's newest row with this restore; the
    // rows written since the backup stay in the copy just taken.
    RestoreRecord record;
    record.user = user.Realname;
    record.details =
        QStringLiteral("备份：") + QFileInfo(backupFile).fileName() +
        (result.damagedCopy ? QStringLiteral("；已损坏的数据文件复制为：") : QStringLiteral("；恢复前的数据复制为：")) +
        QFileInfo(result.file).fileName();

    if (!live.damaged) {
        SqliteConnection source;
        if (!source.open(backupFile, key, SqliteConnection::OpenMode::Existing, &error))
            return fail(QStringLiteral("无法读取备份文件"), error.message);
        // The online backup writes in one transaction: when it fails, the data is as it was.
        if (!CopyInto(live.connection, source, progress, &error))
            return fail(QStringLiteral("无法写入数据文件"), error.message);
        BackupCheck restored = CheckOpen(live.connection);
        if (restored.ok && restored.rowCounts != check.rowCounts) {
            restored.ok = false;
            restored.error = QStringLiteral("row counts differ from the backup");
        }
        if (!restored.ok || !ApplyCarryOver(live.connection, carry, record, &error)) {
            // The copy just taken goes back in.
            const QString detail = restored.ok ? error.message : restored.error;
            SqliteConnection before;
            if (!before.open(result.file, key, SqliteConnection::OpenMode::Existing, &error) ||
                !CopyInto(live.connection, before, {}, &error))
                return failChanged(QStringLiteral("写入的数据没有通过检查，也无法改回恢复前的数据"),
                                   detail + QLatin1Char('\n') + error.message);
            return fail(QStringLiteral("写入的数据没有通过检查，已改回恢复前的数据"), detail);
        }
    } else {
        QString detail;
        bool written = false;
        if (!OverwriteDamaged(live, data, backupFile, m_backupDir + QStringLiteral("/Data_restore.dll"), key, check,
                              carry, record, progress, &detail, &written))
            return written ? failChanged(QStringLiteral("备份没有完整写入数据文件"), detail)
                           : fail(QStringLiteral("无法写入数据文件"), detail);
    }
    live.release();

    // A restore the program cannot open afterwards is no success.
    if (!m_db.TestConnection()) {
        SqliteConnection probe;
        probe.open(data, currentKey(), SqliteConnection::OpenMode::Existing, &error);
        return failChanged(QStringLiteral("备份已写入数据文件，但程序无法再打开它"),
                           ExplainEngineMessage(error.message));
    }
    result.outcome = Outcome::Made;
    return result;
}
