/*
 * Implements the program's database connection on an SQLite file through the SQLite C interface,
 * with an optional key applied right after opening. Statements are prepared and bound in one
 * place, with named and positional placeholders filled from SqlArgs. query collects every row into
 * a QueryResult, openCursor hands a prepared statement to a cursor that steps it a part at a time,
 * scan shows each row to a visitor without copying it, and exec runs a text of several statements
 * as one unit. Transactions and savepoints go through transactionStep, and a connection serves one
 * thread at a time.
 */
#include "storage/SqliteConnection.h"

#include <sqlite3.h>

#include <QFile>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// How long a statement waits for another program instance holding the file's lock.
constexpr int kBusyTimeoutMs = 5000;

// Owns one prepared statement and finalizes it when it goes out of scope, so every early return
// below frees it; copying is deleted so it is finalized only once.
class Statement
{
public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt **out() { return &m_stmt; }
    sqlite3_stmt *get() const { return m_stmt; }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

// Bool is stored as 0 or 1, the integer kinds as 64-bit integers, and any other type as its UTF-8
// text. SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the QByteArray
// holding them is destroyed when this function returns.
int bindValue(sqlite3_stmt *stmt, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(stmt, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(stmt, index, value.toBool() ? 1 : 0);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray utf8 = value.toString().toUtf8();
        return sqlite3_bind_text64(stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(utf8.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

// Binds the placeholders of one statement; `nextPositional` runs on across statements.
int bindArgs(sqlite3_stmt *stmt, const SqlArgs &args, int &nextPositional)
{
    // Placeholders are filled in index order. A named one such as :name drops its first character
    // and is looked up in args.named, while ? or ?NNN takes the next positional value. A missing
    // value gives SQLITE_RANGE.
    const int count = sqlite3_bind_parameter_count(stmt);
    for (int i = 1; i <= count; ++i) {
        const char *name = sqlite3_bind_parameter_name(stmt, i);
        QVariant value;
        if (name != nullptr && name[0] != '?') {
            const QString key = QString::fromUtf8(name + 1);
            const auto it = args.named.constFind(key);
            if (it == args.named.constEnd())
                return SQLITE_RANGE;
            value = *it;
        } else {
            if (nextPositional >= args.positional.size())
                return SQLITE_RANGE;
            // The counter belongs to the caller: exec passes the same one to each statement, so
            // with "insert ... (?); insert ... (?)" and positional [a, b] the first takes a and
            // the second b.
            value = args.positional.at(nextPositional++);
        }
        const int rc = bindValue(stmt, i, value);
        if (rc != SQLITE_OK)
            return rc;
    }
    return SQLITE_OK;
}

// Prepares one statement and binds its values; an empty text leaves `stmt` empty.
int PrepareBound(sqlite3 *db, const QString &sql, const SqlArgs &args, Statement &stmt)
{
    const QByteArray utf8 = sql.toUtf8();
    // No tail is asked for, so only the first statement of the text is prepared. A text of only
    // blanks or comments returns OK with no statement.
    int rc = sqlite3_prepare_v2(db, utf8.constData(), static_cast<int>(utf8.size()), stmt.out(), nullptr);
    if (rc != SQLITE_OK || stmt.get() == nullptr)
        return rc;
    int nextPositional = 0;
    return bindArgs(stmt.get(), args, nextPositional);
}

// One row into the result. The column's value is fetched once and read through the value calls,
// which spares the per-call column look-up of sqlite3_column_type/text/bytes (three per text cell);
// the value is read on this thread only, as the connection is.
void AddRow(QueryResult &result, sqlite3_stmt *stmt, int columns)
{
    for (int c = 0; c < columns; ++c) {
        sqlite3_value *value = sqlite3_column_value(stmt, c);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            result.addInteger(sqlite3_value_int64(value));
            break;
        case SQLITE_FLOAT:
            result.addReal(sqlite3_value_double(value));
            break;
        case SQLITE_TEXT: {
            const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
            // The byte count is read after the text pointer, so it counts the UTF-8 form just
            // returned.
            result.addText(text, sqlite3_value_bytes(value));
            break;
        }
        case SQLITE_BLOB: {
            const void *data = sqlite3_value_blob(value);
            result.addBlob(data, sqlite3_value_bytes(value));
            break;
        }
        default:
            result.addNull();
            break;
        }
    }
}

// Skips blanks, semicolons and comments.
const char *skipSeparators(const char *p)
{
    while (p != nullptr && *p != '\0') {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *close = std::strstr(p + 2, "*/");
            if (close == nullptr)
                return p + std::strlen(p);
            p = close + 2;
        } else {
            break;
        }
    }
    return p;
}

// True when what is left after a statement holds no further statement.
bool onlyBlanksOrSeparators(const char *tail)
{
    return tail == nullptr || *skipSeparators(tail) == '\0';
}

// A text that starts with its own BEGIN, COMMIT or SAVEPOINT manages its transaction itself.
bool controlsTransactions(sqlite3_stmt *stmt)
{
    // Only the first 16 characters after separators are upper-cased and compared, so lower-case
    // "begin" counts too.
    const QByteArray sql = QByteArray(skipSeparators(sqlite3_sql(stmt))).left(16).toUpper();
    for (const char *keyword : {"BEGIN", "COMMIT", "END", "ROLLBACK", "SAVEPOINT", "RELEASE"}) {
        if (sql.startsWith(keyword))
            return true;
    }
    return false;
}

} // namespace

SqliteConnection::~SqliteConnection()
{
    close();
}

// std::exchange leaves the moved-from connection without a handle, so its destructor's close()
// cannot close the one taken over.
SqliteConnection::SqliteConnection(SqliteConnection &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_path(std::move(other.m_path))
    , m_key(std::move(other.m_key))
{}

SqliteConnection &SqliteConnection::operator=(SqliteConnection &&other) noexcept
{
    if (this != &other) {
        // The own handle is closed before another's is taken, so it is not lost.
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
        m_key = std::move(other.m_key);
    }
    return *this;
}

std::unique_ptr<DbConnection> SqliteConnection::openAnother(SqlError *error) const
{
    if (m_db == nullptr) {
        if (error != nullptr)
            *error = lastError(SQLITE_MISUSE);
        return nullptr;
    }
    auto another = std::make_unique<SqliteConnection>();
    // A second handle on the same file with the same key. It relies on the path and key stored by
    // a successful open, and Existing never creates a file.
    if (!another->open(m_path, m_key, OpenMode::Existing, error))
        return nullptr;
    return another;
}

SqlError SqliteConnection::lastError(int rc) const
{
    SqlError error;
    error.code = rc;
    const char *message = m_db != nullptr ? sqlite3_errmsg(m_db) : nullptr;
    // After some failures (a busy or read-only rekey, a bind range) errmsg says "not an error";
    // the code's own text is then the meaningful one.
    if (message == nullptr || (rc != SQLITE_OK && qstrcmp(message, "not an error") == 0))
        message = sqlite3_errstr(rc);
    error.message = QString::fromUtf8(message);
    return error;
}

bool SqliteConnection::open(const QString &path, const QByteArray &key, OpenMode mode, SqlError *error)
{
    // Closing first also clears the stored path and key, so a failed open keeps nothing of the
    // previous file.
    close();
    // One connection is used by one thread at a time (the interface thread): no per-call locking.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // Without CreateNew a missing file is an error rather than a new empty database.
    if (mode == OpenMode::CreateNew)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray fileName = QFile::encodeName(path);
    int rc = sqlite3_open_v2(fileName.constData(), &m_db, flags, nullptr);
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(m_db, key.constData(), static_cast<int>(key.size()));
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // With extended codes off, codes in SqlError are SQLite's primary ones, such as
        // SQLITE_BUSY.
        sqlite3_extended_result_codes(m_db, 0);
        // A wrong key (or a key on a plain file) only shows at the first read.
        rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
    }
    if (rc != SQLITE_OK) {
        if (error != nullptr)
            *error = lastError(rc);
        // SQLite can hand back a handle even when opening fails; close() releases it and sets m_db
        // to null.
        close();
        return false;
    }
    // Stored only after the probe read succeeds.
    m_path = path;
    m_key = key;
    return true;
}

void SqliteConnection::close()
{
    m_path.clear();
    m_key.clear();
    if (m_db != nullptr) {
        // close_v2 lets a handle with unfinalized statements, such as a cursor's, close once they
        // are finalized.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqliteConnection::inTransaction() const
{
    // SQLite leaves autocommit mode while a transaction or savepoint is open, so 0 means one is
    // open.
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

void SqliteConnection::rollbackAll()
{
    // A plain ROLLBACK undoes the whole transaction, savepoints inside it included.
    if (inTransaction())
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

bool SqliteConnection::isSingleQuery(const QString &sql)
{
    if (m_db == nullptr)
        return false;
    const QByteArray utf8 = sql.toUtf8();
    Statement stmt;
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), stmt.out(), &tail) != SQLITE_OK ||
        stmt.get() == nullptr)
        return false;
    // True only when the first statement reads and returns columns and nothing but separators
    // follows: "select 1;" passes, while "select 1; select 2" and an update do not.
    return sqlite3_stmt_readonly(stmt.get()) != 0 && sqlite3_column_count(stmt.get()) > 0 &&
           onlyBlanksOrSeparators(tail);
}

bool SqliteConnection::query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error)
{
    // The result is closed first and again on every failure, so a caller never sees rows of an
    // earlier call or part of a failed one.
    result.close();
    auto fail = [&](int rc) {
        if (error != nullptr)
            *error = lastError(rc);
        result.close();
        return false;
    };
    if (m_db == nullptr)
        return fail(SQLITE_MISUSE);

    Statement stmt;
    int rc = PrepareBound(m_db, sql, args, stmt);
    if (rc != SQLITE_OK)
        return fail(rc);
    if (stmt.get() == nullptr) { // empty text: an open, empty result
        result.open({});
        return true;
    }

    const int columns = sqlite3_column_count(stmt.get());
    QStringList fields;
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields.append(QString::fromUtf8(sqlite3_column_name(stmt.get(), c)));
    result.open(fields);
    // Every row is stepped into the result at once; an error part way through discards the rows
    // read so far.
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW)
        AddRow(result, stmt.get(), columns);
    if (rc != SQLITE_DONE)
        return fail(rc);
    return true;
}

namespace {

// Rows stepped from a prepared statement, a part at a time.
class StatementSource : public SqlCursor::Source
{
public:
    StatementSource(sqlite3 *db, sqlite3_stmt *stmt, int columns)
        : m_db(db)
        , m_stmt(stmt)
        , m_columns(columns)
    {}
    // From openCursor on, the source owns the statement and finalizes it when the cursor lets it
    // go.
    ~StatementSource() override { sqlite3_finalize(m_stmt); }

    bool fetch(QueryResult &result, int maxRows, bool *done, SqlError *error) override
    {
        int rc = SQLITE_ROW;
        // Stops after maxRows rows or at the first non-row code; stopping on the limit leaves rc
        // at SQLITE_ROW, so more may follow. 450 rows read 200 at a time come as 200, 200, then 50
        // with done set, while exactly 200 left come as 200, then an empty part with done set.
        for (int n = 0; n < maxRows && (rc = sqlite3_step(m_stmt)) == SQLITE_ROW; ++n)
            AddRow(result, m_stmt, m_columns);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE) {
            *done = true;
            return true;
        }
        if (error != nullptr) {
            error->code = rc;
            const char *message = sqlite3_errmsg(m_db);
            if (message == nullptr || qstrcmp(message, "not an error") == 0)
                message = sqlite3_errstr(rc);
            error->message = QString::fromUtf8(message);
        }
        return false;
    }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_stmt;
    int m_columns;
};

} // namespace

bool SqliteConnection::openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error)
{
    cursor.reset();
    if (m_db == nullptr) {
        if (error != nullptr)
            *error = lastError(SQLITE_MISUSE);
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_db, utf8.constData(), static_cast<int>(utf8.size()), &stmt, nullptr);
    int nextPositional = 0;
    if (rc == SQLITE_OK && stmt != nullptr)
        rc = bindArgs(stmt, args, nextPositional);
    if (rc != SQLITE_OK) {
        if (error != nullptr)
            *error = lastError(rc);
        // On failure the statement is finalized here; on success it passes to the StatementSource.
        sqlite3_finalize(stmt);
        return false;
    }
    if (stmt == nullptr) // an empty text: no fields, no rows
        return true;
    const int columns = sqlite3_column_count(stmt);
    QStringList fields;
    fields.reserve(columns);
    for (int c = 0; c < columns; ++c)
        fields.append(QString::fromUtf8(sqlite3_column_name(stmt, c)));
    cursor.start(std::make_unique<StatementSource>(m_db, stmt, columns), std::move(fields));
    return true;
}

bool SqliteConnection::scan(const QString &sql, const SqlArgs &args, const SqlRowVisitor &visit, SqlError *error)
{
    auto fail = [&](int rc) {
        if (error != nullptr)
            *error = lastError(rc);
        return false;
    };
    if (m_db == nullptr)
        return fail(SQLITE_MISUSE);
    Statement stmt;
    int rc = PrepareBound(m_db, sql, args, stmt);
    if (rc != SQLITE_OK)
        return fail(rc);
    if (stmt.get() == nullptr) // an empty text: no rows
        return true;
    const int columns = sqlite3_column_count(stmt.get());
    // The buffers are allocated once and refilled for each row, and row keeps pointing into them,
    // so the visitor always sees the current row.
    std::vector<const char *> data(static_cast<std::size_t>(columns));
    std::vector<qsizetype> sizes(static_cast<std::size_t>(columns));
    const SqlRow row(data.data(), sizes.data(), columns);
    static const char kEmpty[] = "";
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        // As in AddRow, each column's value is fetched once and read through the value calls.
        for (int c = 0; c < columns; ++c) {
            sqlite3_value *value = sqlite3_column_value(stmt.get(), c);
            const int type = sqlite3_value_type(value);
            const char *bytes = nullptr;
            if (type == SQLITE_BLOB)
                bytes = static_cast<const char *>(sqlite3_value_blob(value));
            else if (type != SQLITE_NULL)
                bytes = reinterpret_cast<const char *>(sqlite3_value_text(value)); // numbers as text
            // The size is read after the pointer, so for numbers it counts the text form that
            // sqlite3_value_text made.
            const int size = type == SQLITE_NULL ? 0 : sqlite3_value_bytes(value);
            // A null pointer is a real empty value only for a zero-length blob; for text and
            // numbers it means the conversion ran out of memory.
            if (type != SQLITE_NULL && bytes == nullptr) {
                if (size > 0 || type != SQLITE_BLOB) // out of memory while converting
                    return fail(SQLITE_NOMEM);
                bytes = kEmpty; // an empty blob
            }
            data[static_cast<std::size_t>(c)] = bytes;
            sizes[static_cast<std::size_t>(c)] = size;
        }
        // The pointers hold only until the next step, so the visitor must copy what it keeps.
        // Returning false stops the scan and still counts as success.
        if (!visit(row))
            return true;
    }
    if (rc != SQLITE_DONE)
        return fail(rc);
    return true;
}

bool SqliteConnection::exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error)
{
    if (changes != nullptr)
        *changes = 0;
    if (m_db == nullptr) {
        if (error != nullptr)
            *error = lastError(SQLITE_MISUSE);
        return false;
    }
    const QByteArray utf8 = sql.toUtf8();
    const char *next = utf8.constData();
    const char *end = next + utf8.size();
    // Changes are measured as the growth of the connection's running total, so every statement of
    // the text adds to them.
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    int nextPositional = 0;
    bool savepoint = false;
    bool first = true;
    int rc = SQLITE_OK;

    while (next < end) {
        Statement stmt;
        const char *tail = nullptr;
        rc = sqlite3_prepare_v2(m_db, next, static_cast<int>(end - next), stmt.out(), &tail);
        if (rc != SQLITE_OK)
            break;
        next = tail;
        if (stmt.get() == nullptr) // only blanks or a comment were left
            continue;
        // Decided on the first statement only: several statements run as one unit unless the text
        // manages its own transaction.
        if (first && !controlsTransactions(stmt.get()) && !onlyBlanksOrSeparators(tail)) {
            // More statements follow: run them all or none.
            rc = sqlite3_exec(m_db, "SAVEPOINT qelvaro_exec", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK)
                break;
            // A savepoint starts a transaction when none is open and nests inside one that is. A
            // single statement needs none, and a text opening with BEGIN manages itself, so a
            // failure part way through it leaves what it began in place.
            savepoint = true;
        }
        first = false;
        // Binding comes after the savepoint decision, so a missing argument also undoes statements
        // already run.
        if ((rc = bindArgs(stmt.get(), args, nextPositional)) != SQLITE_OK)
            break;
        // Rows a statement returns are stepped through and discarded.
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE)
            break;
        rc = SQLITE_OK;
    }

    if (rc != SQLITE_OK) {
        const SqlError failure = lastError(rc);
        // Rolling back to the savepoint undoes every statement of this text, and releasing it
        // removes the savepoint: with "insert A; insert B" where B fails, A is undone too.
        if (savepoint) {
            sqlite3_exec(m_db, "ROLLBACK TO qelvaro_exec", nullptr, nullptr, nullptr);
            sqlite3_exec(m_db, "RELEASE qelvaro_exec", nullptr, nullptr, nullptr);
        }
        if (error != nullptr)
            *error = failure;
        return false;
    }
    if (savepoint && (rc = sqlite3_exec(m_db, "RELEASE qelvaro_exec", nullptr, nullptr, nullptr)) != SQLITE_OK) {
        const SqlError failure = lastError(rc);
        sqlite3_exec(m_db, "ROLLBACK TO qelvaro_exec", nullptr, nullptr, nullptr);
        sqlite3_exec(m_db, "RELEASE qelvaro_exec", nullptr, nullptr, nullptr);
        if (error != nullptr)
            *error = failure;
        return false;
    }
    if (changes != nullptr)
        *changes = sqlite3_total_changes64(m_db) - before;
    return true;
}

bool SqliteConnection::transactionStep(TransactionStep step, SqlError *error)
{
    if (m_db == nullptr) {
        if (error != nullptr)
            *error = lastError(SQLITE_MISUSE);
        return false;
    }
    const char *statement = "";
    switch (step) {
    case TransactionStep::Begin:
        // IMMEDIATE takes the write lock at the start, so another instance holding it makes begin
        // wait up to the busy timeout rather than a later write failing.
        statement = "BEGIN IMMEDIATE";
        break;
    case TransactionStep::Commit:
        statement = "COMMIT";
        break;
    case TransactionStep::Rollback:
        statement = "ROLLBACK";
        break;
    case TransactionStep::Savepoint:
        statement = "SAVEPOINT qelvaro_tx";
        break;
    case TransactionStep::Release:
        statement = "RELEASE qelvaro_tx";
        break;
    case TransactionStep::RollbackToSavepoint:
        statement = "ROLLBACK TO qelvaro_tx";
        break;
    }
    const int rc = sqlite3_exec(m_db, statement, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        if (error != nullptr)
            *error = {rc, QString::fromUtf8(sqlite3_errmsg(m_db))};
        return false;
    }
    return true;
}
