#pragma once

#include "storage/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class ADOHelper;
class IniHelper;
class SqliteConnection;

// How often and how many backups: read from the configuration, with these defaults.
struct BackupSettings
{
    int intervalHours = 24; // the newest backup older than this makes the next one due
    int keepDaily = 30;     // the newest backup of each of the newest days with a backup
    int keepMonthly = 12;   // the newest backup of each of the newest months with a backup

    static BackupSettings Read(const IniHelper &ini);
};

// One verified backup in the backup folder.
struct BackupEntry
{
    QString path;
    QDateTime made;
    qint64 receipts = -1; // -1 when not known
    QString newestReceipt;
    qint64 newestReceiptId = -1; // the highest receipt id it holds; -1 when not known
    bool beforeRestore = false;  // the data as it was before a restore ("…_恢复前.dll")
    QString journalHead;         // the journal's head in it (16 hex digits); empty when not known
};

// What a check of a data file found.
struct BackupCheck
{
    bool ok = false;
    QString error; // the engine's message or the failed check, when not ok
    QMap<QString, qint64> rowCounts;
    qint64 pages = 0;
    qint64 receipts = 0;
    QString newestReceipt;
    qint64 newestReceiptId = 0;
    QString journalHead; // first 16 hex digits of its newest journal hash; empty without a journal
};

// What restoring a backup would cost, for the question asked before it.
struct RestorePreview
{
    QString backupFile;
    QDateTime backupMade; // invalid for a file not named like a backup
    BackupCheck backup;   // not ok: the restore would be refused
    bool currentReadable = false;
    QString currentProblem; // why the current data could not be counted
    qint64 currentReceipts = 0;
    QStringList lostReceipts; // numbers in the current data the backup lacks, in the order they were made
    QString safetyCopyDir;    // where the copy of the current data goes first
};

// Backups of the open data file and restoring from them. No windows: failures come back as values,
// and only BackupIfDue reports (once per run) through the prompt seam.
//
// A backup copies the data file's pages (still encrypted, exactly like the data file) from the
// program's own connection inside one read transaction, so it is a consistent copy even while
// another program instance writes. It is written under a temporary name of its own
// ("<name>.part-<process id>", locked while it is written), made durable, opened again and checked
// (quick_check, the same number of pages as the source in the copying transaction, and every
// table's rows counted), and only then renamed to "Data_<date>_<time>.dll". So every file with that
// name pattern is a verified backup, and an interrupted backup leaves only a temporary file, removed
// by a later one once no running program holds it.
//
// A restore writes the backup into the data file itself, through the engine, under the file's
// exclusive lock; nothing here writes to the data file otherwise.
class DatabaseBackup
{
public:
    using Clock = std::function<QDateTime()>;
    // Bytes written so far and the total; called from the interface thread during a restore.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    enum class Outcome {
        Made,
        NotDue,       // also: nothing is backed up automatically while a restore runs
        Failed,       // `error` says why in Chinese
        NotPermitted, // restore by a user who is not the super administrator
        Refused,      // restore from a backup that failed its check
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString file;             // the backup made (for a restore: the copy of the data it replaced)
        QString error;            // the message to show
        bool damagedCopy = false; // restore: the replaced data file was damaged; `file` is its byte copy
    };

    DatabaseBackup(ADOHelper &db, QString backupDir, BackupSettings settings, Clock clock = {});

    const QString &backupDir() const { return m_backupDir; }

    // Makes a backup when the newest one is older than the interval (or there is none), then drops
    // the ones the retention no longer keeps. A failure is shown once per run in an error box and
    // never stops the program. Does nothing while a restore runs.
    Result BackupIfDue();
    // Makes a backup now, without reporting, and applies the retention.
    Result MakeBackup();

    // The verified backups, newest first. Receipt figures come from the note written beside each.
    QList<BackupEntry> ListBackups() const;
    // Deletes the backups outside the retention; answers the deleted files. Never deleted: the
    // newest backup, the copies taken before a restore, and the backup holding the newest receipt.
    QStringList ApplyRetention();

    // What restoring `backupFile` would replace: for the question asked first.
    RestorePreview PreviewRestore(const QString &backupFile);
    static QString RestoreQuestion(const RestorePreview &preview);

    // Puts the contents of `backupFile` (checked under the current key setting) into the data file.
    // Under the data file's exclusive lock, held from the first step to the last so no other
    // program instance writes in between: the current data is copied into the backup folder
    // ("…_恢复前.dll"; a damaged file as its bytes, "…_损坏.dll"), the backup is written into the
    // data file through the engine (other instances read the restored data at their next
    // statement), and the numbering and id counters carry on after everything handed out before.
    // Only the super administrator may restore.
    Result Restore(const TUser &user, const QString &backupFile, const Progress &progress = {});
    bool restoring() const { return m_restoring; }

    // Opens `file` with `key` (empty: not encrypted) and checks it.
    static BackupCheck Check(const QString &file, const QByteArray &key);
    // Check() with the key of the current data, for a check on another thread.
    std::function<BackupCheck(const QString &file)> Checker() const;

    static QString RestoreNotPermittedText() { return QStringLiteral("只有超级管理员才能从备份恢复数据"); }
    static QString RestoreRefusedText(const QString &detail);
    // What is said after a restore that succeeded: where the replaced data went.
    static QString RestoreDoneText(const Result &result);
    // What a backup says when the data file fails its check: the data file, not the backup, is
    // damaged; what still works; and the way back (a restore).
    static QString SourceDamagedText(const QString &detail);

private:
    enum class Kind { Regular, BeforeRestore, Damaged };

    struct CopyOutcome
    {
        Result result;
        QString reason;             // for a failure: why, in the user's words
        QString detail;             // and the engine's or the system's message
        bool sourceDamaged = false; // the failure lies in the source file's contents
    };

    Result makeBackup(bool prune);
    // Copies the file of `source` (outside a write transaction of its own) into a new checked
    // backup of `kind`.
    CopyOutcome copyVerified(SqliteConnection &source, Kind kind);
    QDateTime now() const;
    QByteArray currentKey() const;
    QString newName(Kind kind) const;
    void removeStaleTemporaries() const;
    // Backups and their info files are for the owner alone, also those made by earlier versions.
    void keepBackupsPrivate() const;

    ADOHelper &m_db;
    QString m_backupDir;
    BackupSettings m_settings;
    Clock m_clock;
    bool m_failureReported = false;
    bool m_restoring = false;
};
