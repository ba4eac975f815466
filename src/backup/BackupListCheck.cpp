/*
 * Runs the checker over the files on a worker thread and posts each verdict, then the end, back to
 * the object's thread as queued calls. Each start numbers its run, so posts left from an earlier
 * run are dropped; stop() sets a flag the loop reads between files, then waits for the thread and
 * deletes it.
 */
#include "backup/BackupListCheck.h"

#include <QPointer>
#include <QThread>

BackupListCheck::BackupListCheck(Checker checker, QObject *parent)
    : QObject(parent)
    , m_checker(std::move(checker))
{}

BackupListCheck::~BackupListCheck()
{
    stop();
}

void BackupListCheck::start(const QStringList &files)
{
    stop();
    m_stopping = false;
    // Verdicts of an earlier run still on their way are dropped.
    const int run = ++m_run;
    QPointer<BackupListCheck> self(this);
    m_thread = QThread::create([this, self, files, run] {
        for (const QString &file : files) {
            if (m_stopping)
                return;
            const BackupCheck check = m_checker(file);
            // Delivered on this object's thread; dropped when the object is gone by then.
            QMetaObject::invokeMethod(
                this,
                [self, file, check, run] {
                    // Checked on the object's thread: a stop, a newer start or a destroyed object
                    // since the post drops the verdict.
                    if (self != nullptr && self->m_run == run && !self->m_stopping)
                        Q_EMIT self->checked(file, check);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [self, run] {
                if (self != nullptr && self->m_run == run && !self->m_stopping)
                    Q_EMIT self->finished();
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

void BackupListCheck::stop()
{
    if (m_thread == nullptr)
        return;
    m_stopping = true;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

bool BackupListCheck::isRunning() const
{
    return m_thread != nullptr && m_thread->isRunning();
}
