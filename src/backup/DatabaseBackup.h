#pragma once

#include "storage/Records.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>

class ADOHelper;
class IniHelper;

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
};

// Backups of the open data file and restoring from them. No windows: failures come back as values,
// and only BackupIfDue reports (once per run) through the prompt seam.
//
// A backup is taken with the engine's online backup from the program's own connection, inside one
// read transaction, so it is a consistent copy even while another program instance writes; it is
// encrypted exactly like the data file. It is written under a temporary name, made durable, opened
// again and checked (quick_check, the same number of pages as the source in the copying transaction,
// and every table's rows counted), and only then renamed to "Data_<date>_<time>.dll". So every file with that name
// pattern is a verified backup, and an interrupted backup leaves only a temporary file, removed by
// the next one. Nothing here ever writes to the data file except a restore.
class DatabaseBackup
{
public:
    using Clock = std::function<QDateTime()>;
    // Bytes copied so far and the total; called from the interface thread during a restore.
    using Progress = std::function<void(qint64 done, qint64 total)>;

    enum class Outcome {
        Made,
        NotDue,
        Failed,       // nothing changed; `error` says why in Chinese
        NotPermitted, // restore by a user who is not an administrator
        Refused,      // restore from a backup that failed its check
    };
    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString file;  // the backup made (for a restore: the backup of the replaced file)
        QString error; // the message to show
    };

    DatabaseBackup(ADOHelper &db, QString backupDir, BackupSettings settings, Clock clock = {});

    const QString &backupDir() const { return m_backupDir; }

    // Makes a backup when the newest one is older than the interval (or there is none), then drops
    // the ones the retention no longer keeps. A failure is shown once per run in an error box and
    // never stops the program.
    Result BackupIfDue();
    // Makes a backup now, without reporting, and applies the retention.
    Result MakeBackup();

    // The verified backups, newest first. Receipt figures come from the note written beside each.
    QList<BackupEntry> ListBackups() const;
    // Deletes the backups outside the retention (never the newest one); answers the deleted files.
    QStringList ApplyRetention();

    // Replaces the data file with `backupFile` after checking it under the current key setting:
    // the current file is backed up first, the copy is written beside the data file, made durable
    // and renamed over it, and the program's connection opens the restored file.
    Result Restore(const TUser &user, const QString &backupFile, const Progress &progress = {});

    // Opens `file` with `key` (empty: not encrypted) and checks it.
    static BackupCheck Check(const QString &file, const QByteArray &key);

    static QString RestoreNotPermittedText() { return QStringLiteral("只有管理员才能从备份恢复数据"); }

private:
    // `prune`: apply the retention afterwards (not for the copy taken before a restore, which must
    // not cost the backup being restored from).
    Result makeBackup(bool prune);
    QDateTime now() const;
    QByteArray currentKey() const;
    QString newName() const;
    void removeStaleTemporaries() const;

    ADOHelper &m_db;
    QString m_backupDir;
    BackupSettings m_settings;
    Clock m_clock;
    bool m_failureReported = false;
};
