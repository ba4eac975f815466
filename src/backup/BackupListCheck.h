#pragma once

#include "backup/DatabaseBackup.h"

#include <QObject>
#include <QStringList>

#include <atomic>
#include <functional>

class QThread;

// Checks listed backups one after another on a thread of its own, newest first, and reports each
// verdict on the thread that started it: a backup damaged after it was made shows as such before
// anybody picks it. Stopping (or destroying the object) waits for the file being checked.
class BackupListCheck : public QObject
{
    Q_OBJECT
public:
    using Checker = std::function<BackupCheck(const QString &file)>;

    explicit BackupListCheck(Checker checker, QObject *parent = nullptr);
    ~BackupListCheck() override;

    // Starts checking `files` (a check under way is stopped first).
    void start(const QStringList &files);
    void stop();
    bool isRunning() const;

Q_SIGNALS:
    void checked(const QString &file, const BackupCheck &check);
    void finished();

private:
    Checker m_checker;
    QThread *m_thread = nullptr;
    std::atomic<bool> m_stopping{false};
    int m_run = 0; // read and written on the object's own thread only
};
