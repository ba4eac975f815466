#include "storage/ADOHelper.h"

#include "platform/prompt/Prompter.h"
#include "storage/DataFileProblem.h"
#include "storage/DatabaseKey.h"
#include "storage/PgConnection.h"
#include "storage/Schema.h"
#include "storage/SqlText.h"
#include "storage/SqliteConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <thread>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// The worker writes `connection` and `error` and ends; the interface thread reads them only after
// joining it, so they need no lock.
struct ADOHelper::PendingOpen
{
    std::unique_ptr<DbConnection> connection;
    SqlError error;
    bool ok = false;
    std::thread worker;
};

namespace {

// How long the key derivation waits behind everything else at most: long enough for the first
// window to reach the screen, short enough that a busy machine still opens the file at once.
constexpr int kIdleOpeningMs = 250;

// The opening worker's thread, as the timer that ends its idle scheduling sees it (shared, so that
// neither needs the other to live).
struct OpeningThread
{
    std::atomic<pid_t> id{0};
    std::atomic<bool> finished{false};
};

} // namespace

ADOHelper::ADOHelper(QString databasePath, Prompter &prompter)
    : m_databasePath(std::move(databasePath))
    , m_prompter(prompter)
{}

ADOHelper::~ADOHelper()
{
    m_finishReader = nullptr;
    if (m_pending)
        m_pending->worker.join();
}

void ADOHelper::SetDBPwdEmpty(bool empty)
{
    if (empty != m_dbPwdEmpty) {
        settleReader();
        if (m_pending) { // opened with the other key setting: of no use
            m_pending->worker.join();
            m_pending.reset();
        }
        m_spare.reset();
        m_connection.reset();
    }
    m_dbPwdEmpty = empty;
}

void ADOHelper::CloseConnection()
{
    settleReader();
    if (m_pending) {
        m_pending->worker.join();
        m_pending.reset();
    }
    m_spare.reset();
    m_connection.reset();
}

void ADOHelper::UseServer(const QString &conninfo)
{
    CloseConnection();
    m_serverConninfo = conninfo.trimmed();
}

QString ADOHelper::ServerPlace() const
{
    const auto *server = dynamic_cast<const PgConnection *>(m_connection.get());
    return server != nullptr ? server->place() : QString();
}

namespace {

// Opens the database the settings name: the server when a connection string is given, else the file.
std::unique_ptr<DbConnection> OpenDatabase(const QString &path, const QByteArray &key, const QString &conninfo,
                                           SqlError *error)
{
    if (!conninfo.isEmpty()) {
        auto server = std::make_unique<PgConnection>();
        if (!server->open(conninfo, error))
            return nullptr;
        return server;
    }
    auto file = std::make_unique<SqliteConnection>();
    if (!file->open(path, key, SqliteConnection::OpenMode::Existing, error))
        return nullptr;
    return file;
}

} // namespace

void ADOHelper::OpenInBackground(QObject *receiver, std::function<void()> opened)
{
    if (m_connection || m_pending)
        return;
    m_pending = std::make_unique<PendingOpen>();
    PendingOpen *pending = m_pending.get();
    const QByteArray key = m_dbPwdEmpty ? QByteArray() : DatabaseKey();
    QPointer<QObject> guard(receiver);
    auto thread = std::make_shared<OpeningThread>();
    pending->worker = std::thread(
        [pending, key, path = m_databasePath, conninfo = m_serverConninfo, guard, opened = std::move(opened), thread] {
            // Behind the interface thread and the display server at first: the key derivation runs
            // only on a processor neither wants, so the window reaches the screen first; after
            // kIdleOpeningMs it runs at a lowered priority only (see below). The policy is per
            // thread on Linux; where it is refused, the lowered priority from the start.
            thread->id = static_cast<pid_t>(syscall(SYS_gettid));
            const sched_param idle{};
            if (sched_setscheduler(0, SCHED_IDLE, &idle) != 0)
                setpriority(PRIO_PROCESS, 0, 10);
            pending->connection = OpenDatabase(path, key, conninfo, &pending->error);
            pending->ok = pending->connection != nullptr;
            if (pending->ok)
                Schema::AddWhatOlderFilesLack(*pending->connection);
            thread->finished = true;
            // Posted to the application object, which outlives this helper; the receiver is checked
            // there, on its own thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, opened] {
                    if (guard && opened)
                        opened();
                },
                Qt::QueuedConnection);
        });
    // A thread idle-scheduled is all but stopped while other programs keep the processors busy.
    QTimer::singleShot(kIdleOpeningMs, QCoreApplication::instance(), [thread] {
        if (thread->id == 0 || thread->finished)
            return;
        const sched_param normal{};
        if (sched_setscheduler(thread->id, SCHED_OTHER, &normal) == 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(thread->id.load()), 10);
    });
}

bool ADOHelper::adoptPendingOpen(SqlError *error)
{
    std::unique_ptr<PendingOpen> pending = std::move(m_pending);
    pending->worker.join();
    if (!pending->ok) {
        if (error != nullptr)
            *error = pending->error;
        return false;
    }
    m_connection = std::move(pending->connection);
    return true;
}

void ADOHelper::settleReader()
{
    if (std::function<void()> finish = std::exchange(m_finishReader, nullptr))
        finish();
}

bool ADOHelper::OpenCursor(SqlCursor &cursor, const QString &sql, const SqlArgs &args, std::function<void()> finish)
{
    settleReader(); // one reader at a time
    DbConnection *connection = readConnection(QStringLiteral("GetQuery"));
    if (connection == nullptr)
        return false;
    SqlError error;
    if (!connection->openCursor(sql, args, cursor, &error)) {
        ReportError(QStringLiteral("GetQuery"), error.message);
        return false;
    }
    m_finishReader = std::move(finish);
    return true;
}

QString ADOHelper::GetConnectionString() const
{
    if (IsNetwork()) // the password is in libpq's own file, never here
        return QStringLiteral("Provider Name=PostgreSQL\n;Server=") + ServerPlace();
    QStringList lines = {
        QStringLiteral("Provider Name=SQLite"),
        QStringLiteral(";Direct=True"),
        QStringLiteral(";Database=") + m_databasePath,
        QStringLiteral(";Login Prompt=False"),
        QStringLiteral(";Encryption Algorithm=SQLCipher"),
    };
    if (!m_dbPwdEmpty)
        lines.append(QStringLiteral(";Encryption Key=********"));
    return lines.join(QLatin1Char('\n'));
}

bool ADOHelper::openConnection(SqlError *error)
{
    if (m_pending)
        return adoptPendingOpen(error);
    if (m_connection)
        return true;
    const QByteArray key = m_dbPwdEmpty || IsNetwork() ? QByteArray() : DatabaseKey();
    m_connection = OpenDatabase(m_databasePath, key, m_serverConninfo, error);
    if (!m_connection)
        return false;
    Schema::AddWhatOlderFilesLack(*m_connection);
    return true;
}

DbConnection *ADOHelper::Connection(const QString &method)
{
    settleReader(); // what the caller runs may write
    return readConnection(method);
}

SqliteConnection *ADOHelper::FileConnection(const QString &method)
{
    if (IsNetwork()) {
        ReportError(method, NotOnTheServerText());
        return nullptr;
    }
    return static_cast<SqliteConnection *>(Connection(method));
}

DbConnection *ADOHelper::readConnection(const QString &method)
{
    SqlError error;
    if (!openConnection(&error)) {
        ReportError(method, error.message);
        return nullptr;
    }
    return m_connection.get();
}

bool ADOHelper::TestConnection()
{
    SqlError error;
    const bool open = openConnection(&error);
    m_lastProblem = open || IsNetwork() ? DataFileProblem::None : DataFileProblemAt(m_databasePath, error.message);
    return open;
}

bool ADOHelper::GetQuery(QueryResult &query, const QString &sql, const SqlArgs &args)
{
    query.close();
    // Reads run beside an open reader: both only read, on this one thread.
    DbConnection *connection = readConnection(QStringLiteral("GetQuery"));
    if (connection == nullptr)
        return false;
    SqlError error;
    if (!connection->query(sql, args, query, &error)) {
        ReportError(QStringLiteral("GetQuery"), error.message);
        return false;
    }
    return true;
}

bool ADOHelper::ExecSQL(const QString &sql, const SqlArgs &args)
{
    DbConnection *connection = Connection(QStringLiteral("ExecSQL"));
    if (connection == nullptr)
        return false;
    SqlError error;
    qint64 changes = 0;
    if (!connection->exec(sql, args, &changes, &error)) {
        ReportError(QStringLiteral("ExecSQL"), error.message);
        return false;
    }
    return changes > 0;
}

bool ADOHelper::ExecSQL(const QString &sql, const QString &paramName, const QByteArray *data)
{
    QString name = paramName.trimmed();
    if (name.isEmpty() || data == nullptr)
        return false;
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    SqlArgs args;
    // A picture is bytes even when empty; an empty QByteArray would otherwise bind as null.
    args.named.insert(name, data->isNull() ? QVariant(QByteArray("")) : QVariant(*data));
    return ExecSQL(sql, args);
}

bool ADOHelper::Exists(const QString &sql, const SqlArgs &args)
{
    QueryResult query;
    if (!GetQuery(query, sql, args))
        return false;
    return query.recordCount() > 0;
}

bool ADOHelper::Exists(const QString &table, const QString &column, const QString &value)
{
    const QString quotedTable = QuotedIdentifier(table);
    const QString quotedColumn = QuotedIdentifier(column);
    if (quotedTable.isEmpty() || quotedColumn.isEmpty()) {
        ReportError(QStringLiteral("Exists"), QStringLiteral("invalid table or column name"));
        return false;
    }
    SqlArgs args;
    args.positional.append(value);
    return Exists(QStringLiteral("select ") + quotedColumn + QStringLiteral("\nfrom ") + quotedTable +
                      QStringLiteral("\nwhere ") + quotedColumn + QStringLiteral(" = ?\nlimit 1"),
                  args);
}

QStringList ADOHelper::GetFirstColumn(const QString &sql, const SqlArgs &args)
{
    QStringList values;
    QueryResult query;
    if (!GetQuery(query, sql, args) || query.fieldCount() == 0)
        return values;
    values.reserve(query.recordCount());
    for (int row = 0; row < query.recordCount(); ++row)
        values.append(query.text(row, 0));
    return values;
}

QStringList ADOHelper::GetNameList(const QString &table)
{
    const QString quotedTable = QuotedIdentifier(table);
    if (quotedTable.isEmpty()) {
        ReportError(QStringLiteral("GetQuery"), QStringLiteral("invalid table name"));
        return {};
    }
    return GetFirstColumn(QStringLiteral("select Name\nfrom ") + quotedTable);
}

QString ADOHelper::ErrorText(const QString &method, const QString &message, DataFileProblem problem)
{
    return QStringLiteral("【方法】") + method + QStringLiteral("\n\n【详情】\n") +
           ExplainEngineMessage(message, problem);
}

QString ADOHelper::ErrorText(const QString &method, const QString &message)
{
    return ErrorText(method, message, DataFileProblemOf(message));
}

void ADOHelper::ReportError(const QString &method, const QString &message)
{
    // The server's messages say nothing about a file beside the program.
    m_lastProblem = IsNetwork() ? DataFileProblem::None : DataFileProblemAt(m_databasePath, message);
    // A lock held by another program is left in the engine's words here: what to do about it
    // depends on what was being done, and the callers that know (the login: try again) say so.
    const bool named = m_lastProblem != DataFileProblem::Busy;
    if (m_lastProblem == DataFileProblem::DiskFull) {
        // Where the room ran out and how much is left, rather than the engine's bare words.
        m_prompter.ShowError(QStringLiteral("【方法】") + method + QStringLiteral("\n\n【详情】\n修改没有保存。") +
                             DiskFullText(QFileInfo(m_databasePath).absolutePath()) + QStringLiteral("\n(") + message +
                             QLatin1Char(')'));
        return;
    }
    m_prompter.ShowError(ErrorText(method, message, named ? m_lastProblem : DataFileProblem::None));
}
