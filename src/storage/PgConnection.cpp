/*
 * Runs the program's SQL on a PostgreSQL server through libpq and hands results back in the same
 * shapes the file engine uses: integers, reals, bytes or text. Each statement text is translated
 * by PgDialect, prepared once per session under a generated name, and cached. run binds SqlArgs by
 * name or position. query copies every row at once, openCursor hands the result to a ResultSource
 * that yields rows in parts, and scan lends each row to a visitor without copying it. Before each
 * statement, usable checks the link and reconnects only when no transaction was open. After each
 * statement, noteTransactionState records whether one is, so a connection lost mid-transaction is
 * reported rather than silently retried.
 */
#include "storage/PgConnection.h"

#include "storage/LazyLibpq.h"

#include <libpq-fe.h>

#include <QByteArray>
#include <QVarLengthArray>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Type identifiers of the server's built-in types (pg_type.oid), as libpq reports them.
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Prepared statements kept per connection; past this many they are dropped and prepared anew.
constexpr int kMaxPrepared = 512;

// Truth values count as numbers too. run uses this so that a blank text bound where the server
// expects one of these types goes as SQL NULL rather than failing to parse.
bool IsNumber(Oid type)
{
    return type == kInt8 || type == kInt2 || type == kInt4 || type == kOid || type == kFloat4 || type == kFloat8 ||
           type == kNumeric || type == kBool;
}

// One row into the result, each value as the file would hand it back: whole numbers as integers,
// other numbers as reals, bytes as bytes, everything else as text.
void AddRow(QueryResult &result, const PGresult *rows, int row, const QList<Oid> &types)
{
    // The column count comes from types, which FieldsOf fills one entry per column, in step with
    // the field names the result was opened with.
    for (int c = 0; c < types.size(); ++c) {
        if (PQgetisnull(rows, row, c)) {
            result.addNull();
            continue;
        }
        const char *text = PQgetvalue(rows, row, c);
        const int length = PQgetlength(rows, row, c);
        switch (types.at(c)) {
        case kBool:
            // In text format the server sends truth values as 't' or 'f'; they become 1 or 0, like
            // the file's integers.
            result.addInteger(text[0] == 't' ? 1 : 0);
            break;
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            result.addInteger(std::strtoll(text, nullptr, 10));
            break;
        case kFloat4:
        case kFloat8:
            result.addReal(std::strtod(text, nullptr));
            break;
        case kNumeric:
            // Stored as written: 300 reads back as a whole number, 880.5 as a real.
            if (std::strpbrk(text, ".eEN") != nullptr) {
                // A decimal point, an exponent or an 'N' (as in NaN) makes the value a real, so
                // "1e5" and "NaN" both go through strtod.
                result.addReal(std::strtod(text, nullptr));
            } else {
                char *end = nullptr;
                const long long whole = std::strtoll(text, &end, 10);
                // Only when strtoll consumed the whole text is the value an integer; any leftover
                // character makes it a real.
                if (end != nullptr && *end == '\0')
                    result.addInteger(whole);
                else
                    result.addReal(std::strtod(text, nullptr));
            }
            break;
        case kBytea: {
            size_t size = 0;
            // Results come in text format, so bytea arrives escaped. The buffer libpq returns is
            // released with PQfreemem once addBlob has returned.
            unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &size);
            result.addBlob(bytes, static_cast<int>(size));
            PQfreemem(bytes);
            break;
        }
        default:
            // The text is passed with its length from PQgetlength, not read up to a terminator.
            result.addText(text, length);
            break;
        }
    }
}

QStringList FieldsOf(const PGresult *rows, QList<Oid> *types)
{
    // types is filled in step with fields, so index c in both describes the same column.
    const int columns = PQnfields(rows);
    QStringList fields;
    fields.reserve(columns);
    types->reserve(columns);
    for (int c = 0; c < columns; ++c) {
        fields.append(PgDialect::ProgramSpelling(QString::fromUtf8(PQfname(rows, c))));
        types->append(PQftype(rows, c));
    }
    return fields;
}

// Rows of a finished query, handed over a part at a time.
class ResultSource : public SqlCursor::Source
{
public:
    // Takes ownership of rows: the destructor clears it, so the result lives exactly as long as
    // the cursor's source.
    ResultSource(PGresult *rows, QList<Oid> types)
        : m_rows(rows)
        , m_types(std::move(types))
    {}
    ~ResultSource() override { PQclear(m_rows); }

    bool fetch(QueryResult &result, int maxRows, bool *done, SqlError *) override
    {
        const int total = PQntuples(m_rows);
        // A negative maxRows takes nothing. With 250 rows and maxRows 100, three calls yield rows
        // 0–99, 100–199 and 200–249, and the last one sets done.
        const int last = std::min(total, m_next + std::max(0, maxRows));
        for (; m_next < last; ++m_next)
            AddRow(result, m_rows, m_next, m_types);
        *done = m_next >= total;
        return true;
    }

private:
    PGresult *m_rows;
    QList<Oid> m_types;
    // Index of the next row to hand out; it carries over from one fetch to the next.
    int m_next = 0;
};

} // namespace

// Lets Result, a unique_ptr, free a PGresult with PQclear on every return path.
void PgConnection::ResultDeleter::operator()(pg_result *result) const
{
    PQclear(result);
}

PgConnection::~PgConnection()
{
    close();
}

// A fixed message for a dropped connection. usable and failure both return it, and usable appends
// libpq's own message when a reconnect fails.
QString PgConnection::ConnectionLostText()
{
    return QStringLiteral("与数据库服务器的连接已中断（服务器重启、网络断开或切换了服务器）。"
                          "刚才的操作没有完成，也没有写入任何内容；下一次操作会自动重新连接。");
}

bool PgConnection::open(const QString &conninfo, SqlError *error)
{
    // Reopening drops any previous connection and its prepared-statement cache first.
    close();
    // Kept so openAnother can open a second session with the same settings.
    m_conninfo = conninfo.toUtf8();
    QString missing;
    // Checked before the first libpq call, because every forwarder aborts the program when the
    // library is missing.
    if (!LibpqAvailable(&missing)) {
        if (error != nullptr)
            *error = {kConnectionLost,
                      QStringLiteral("找不到 PostgreSQL 客户端库 libpq.so.5（请安装 libpq5）：") + missing};
        return false;
    }
    PGconn *conn = PQconnectdb(m_conninfo.constData());
    // A non-null PGconn can still be in a failed state; its message is read before PQfinish
    // releases it.
    if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
        if (error != nullptr)
            *error = {kConnectionLost,
                      QString::fromUtf8(conn != nullptr ? PQerrorMessage(conn) : "out of memory").trimmed()};
        PQfinish(conn);
        return false;
    }
    m_conn = conn;
    // The server's notices ("already exists, skipping") are for a console, not for a desk.
    PQsetNoticeProcessor(
        m_conn, [](void *, const char *) {}, nullptr);
    // Texts travel as UTF-8 whatever the server's or the client's locale.
    PQsetClientEncoding(m_conn, "UTF8");
    // The connection counts as opened only if this setting also succeeds.
    return runPlain("SET standard_conforming_strings = on", error);
}

void PgConnection::close()
{
    // Prepared statement names belong to the server session, so the cache goes with the
    // connection.
    m_prepared.clear();
    m_openTransaction = false;
    if (m_conn != nullptr) {
        PQfinish(m_conn);
        m_conn = nullptr;
    }
}

// Opens a separate session from the stored connection string; it shares neither prepared
// statements nor transaction state with this one.
std::unique_ptr<DbConnection> PgConnection::openAnother(SqlError *error) const
{
    if (m_conn == nullptr) {
        if (error != nullptr)
            *error = {kConnectionLost, QStringLiteral("no connection")};
        return nullptr;
    }
    auto another = std::make_unique<PgConnection>();
    if (!another->open(QString::fromUtf8(m_conninfo), error))
        return nullptr;
    return another;
}

QString PgConnection::place() const
{
    if (m_conn == nullptr)
        return {};
    // An empty host, or one starting with '/' (a socket directory), is shown as localhost, giving
    // text such as host/database.
    const char *host = PQhost(m_conn);
    const QString where =
        host != nullptr && host[0] != '\0' && host[0] != '/' ? QString::fromUtf8(host) : QStringLiteral("localhost");
    return where + QLatin1Char('/') + QString::fromUtf8(PQdb(m_conn));
}

bool PgConnection::encrypted() const
{
    return m_conn != nullptr && PQsslInUse(m_conn) != 0;
}

bool PgConnection::usable(SqlError *error)
{
    if (m_conn == nullptr) {
        if (error != nullptr)
            *error = {kConnectionLost, QStringLiteral("no connection")};
        return false;
    }
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    // A broken session has lost its prepared statements, so the cache must no longer name them.
    m_prepared.clear();
    // Reconnecting now would carry on outside the open transaction, losing its earlier statements
    // unnoticed. So the loss is reported, and only a rollback clears the flag.
    if (m_openTransaction) {
        if (error != nullptr)
            *error = {kConnectionLost, ConnectionLostText()};
        return false;
    }
    // Lost since the last statement: connect again (a fail-over finds the writable server).
    PQreset(m_conn);
    if (PQstatus(m_conn) == CONNECTION_OK) {
        // The reset session starts fresh, so the client encoding is set again.
        PQsetClientEncoding(m_conn, "UTF8");
        return true;
    }
    if (error != nullptr)
        *error = {kConnectionLost, ConnectionLostText() + QStringLiteral("\n(") +
                                       QString::fromUtf8(PQerrorMessage(m_conn)).trimmed() + QLatin1Char(')')};
    return false;
}

SqlError PgConnection::failure(pg_result *result) const
{
    // On a dropped connection the fixed lost-connection error is returned, whatever the result
    // holds.
    if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK)
        return {kConnectionLost, ConnectionLostText()};
    const char *message = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char *state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    SqlError error;
    // The five-character SQLSTATE read as a base-36 number gives each state its own int. For
    // example, 23505 becomes 2·36⁴+3·36³+5·36²+0·36+5 = 3505685. When the server sent no state,
    // the code is -1.
    error.code = state != nullptr ? static_cast<int>(std::strtol(state, nullptr, 36)) : -1;
    // Falls back to the connection's message when there is no result or it carries no primary
    // message.
    error.message = QString::fromUtf8(message != nullptr ? message : PQerrorMessage(m_conn)).trimmed();
    return error;
}

void PgConnection::noteTransactionState()
{
    // Only a live connection is asked. After a drop the last recorded value stays, and usable and
    // inTransaction rely on that.
    if (m_conn != nullptr && PQstatus(m_conn) == CONNECTION_OK)
        m_openTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
}

bool PgConnection::runPlain(const char *sql, SqlError *error)
{
    if (!usable(error))
        return false;
    // No parameters are passed, so only fixed statement texts go through here.
    Result result(PQexec(m_conn, sql));
    // Recorded before the status is checked, since a failed statement can leave a transaction
    // aborted but still open.
    noteTransactionState();
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (error != nullptr)
            *error = failure(result.get());
        return false;
    }
    return true;
}

const PgConnection::Prepared *PgConnection::prepare(const QString &statement, SqlError *error)
{
    // Keyed by the program's text before translation, so the same text always reuses its
    // server-side statement.
    const auto known = m_prepared.constFind(statement);
    if (known != m_prepared.constEnd())
        return &*known;
    // At the limit every server-side statement is deallocated and the cache starts empty.
    // m_nextName keeps counting, so new names never repeat old ones.
    if (m_prepared.size() >= kMaxPrepared) {
        if (!runPlain("DEALLOCATE ALL", error))
            return nullptr;
        m_prepared.clear();
    }
    const PgDialect::Statement translated = PgDialect::Translate(statement);
    Prepared prepared;
    // Names run q1, q2, … over the connection's life.
    prepared.name = "q" + QByteArray::number(++m_nextName);
    prepared.parameters = translated.parameters;
    const QByteArray sql = translated.sql.toUtf8();
    // No parameter types are supplied, so the server infers each one from the statement.
    Result made(PQprepare(m_conn, prepared.name.constData(), sql.constData(), 0, nullptr));
    if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
        if (error != nullptr)
            *error = failure(made.get());
        return nullptr;
    }
    // The types the server settled on for each value: an empty text bound where a number goes
    // stands for "no value", as the file keeps it.
    Result described(PQdescribePrepared(m_conn, prepared.name.constData()));
    if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        if (error != nullptr)
            *error = failure(described.get());
        return nullptr;
    }
    for (int i = 0; i < PQnparams(described.get()); ++i)
        prepared.types.append(PQparamtype(described.get(), i));
    // An entry is cached only after both prepare and describe succeeded, so a cached statement
    // always has its types.
    return &*m_prepared.insert(statement, std::move(prepared));
}

PgConnection::Result PgConnection::run(const QString &statement, const SqlArgs &args, int &nextPositional,
                                       SqlError *error)
{
    if (!usable(error))
        return nullptr;
    const Prepared *prepared = prepare(statement, error);
    if (prepared == nullptr)
        return nullptr;
    // One slot per entry in the translated statement's parameter list, filled in that order.
    const int count = static_cast<int>(prepared->parameters.size());
    QList<QByteArray> storage;
    storage.reserve(count);
    QVarLengthArray<const char *, 32> values(count);
    QVarLengthArray<int, 32> lengths(count);
    QVarLengthArray<int, 32> formats(count);
    for (int i = 0; i < count; ++i) {
        const PgDialect::Parameter &parameter = prepared->parameters.at(i);
        QVariant value;
        // A named parameter is looked up in args.named. A positional one takes the next
        // args.positional value, using a counter the caller may share across statements.
        if (parameter.named) {
            const auto it = args.named.constFind(parameter.name);
            if (it == args.named.constEnd()) {
                if (error != nullptr)
                    *error = {-1, QStringLiteral("no value for parameter :") + parameter.name};
                return nullptr;
            }
            value = *it;
        } else {
            if (nextPositional >= args.positional.size()) {
                if (error != nullptr)
                    *error = {-1, QStringLiteral("too few values for the statement's parameters")};
                return nullptr;
            }
            value = args.positional.at(nextPositional++);
        }
        // A parameter the describe step did not cover gets type 0, so it is treated neither as
        // numeric nor as bytea.
        const Oid type = i < prepared->types.size() ? prepared->types.at(i) : 0;
        formats[i] = 0;
        // A null value goes as SQL NULL, and so does a blank text such as " " bound to an int4
        // parameter.
        if (value.isNull() ||
            (IsNumber(type) && value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())) {
            values[i] = nullptr;
            lengths[i] = 0;
            continue;
        }
        switch (value.typeId()) {
        case QMetaType::QByteArray:
            storage.append(value.toByteArray());
            // Bytes are sent in binary format only for a bytea parameter; elsewhere the same bytes
            // are sent as text.
            formats[i] = type == kBytea ? 1 : 0;
            break;
        case QMetaType::Bool:
            storage.append(value.toBool() ? "1" : "0");
            break;
        case QMetaType::Double:
            // 17 significant digits are enough for the server to parse back exactly the same
            // double.
            storage.append(QByteArray::number(value.toDouble(), 'g', 17));
            break;
        default:
            storage.append(value.toString().toUtf8());
            break;
        }
        // Points into the entry just appended to storage, which lives until PQexecPrepared has
        // run.
        values[i] = storage.constLast().constData();
        lengths[i] = static_cast<int>(storage.constLast().size());
    }
    // resultFormat 0 asks for text results, which AddRow and scan parse.
    Result result(PQexecPrepared(m_conn, prepared->name.constData(), count, values.constData(), lengths.constData(),
                                 formats.constData(), 0));
    noteTransactionState();
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (error != nullptr)
            *error = failure(result.get());
        // A dropped connection took its prepared statements with it, so the cache is emptied for
        // the next session.
        if (PQstatus(m_conn) != CONNECTION_OK)
            m_prepared.clear();
        return nullptr;
    }
    return result;
}

PgConnection::Result PgConnection::runFirst(const QString &sql, const SqlArgs &args, bool *empty, SqlError *error)
{
    // One query: a text holding several statements runs its first, as the file's engine does.
    const QStringList statements = PgDialect::SplitStatements(sql);
    *empty = statements.isEmpty();
    if (*empty)
        return nullptr;
    int nextPositional = 0;
    return run(statements.constFirst(), args, nextPositional, error);
}

bool PgConnection::query(const QString &sql, const SqlArgs &args, QueryResult &result, SqlError *error)
{
    result.close();
    bool empty = false;
    Result rows = runFirst(sql, args, &empty, error);
    // A text with no statement succeeds, with an empty result of no columns.
    if (empty) {
        result.open({});
        return true;
    }
    if (!rows)
        return false;
    QList<Oid> types;
    result.open(FieldsOf(rows.get(), &types));
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row)
        AddRow(result, rows.get(), row, types);
    return true;
}

bool PgConnection::openCursor(const QString &sql, const SqlArgs &args, SqlCursor &cursor, SqlError *error)
{
    cursor.reset();
    bool empty = false;
    Result rows = runFirst(sql, args, &empty, error);
    // With no statement the cursor stays reset, and the call still succeeds.
    if (empty)
        return true;
    if (!rows)
        return false;
    QList<Oid> types;
    QStringList fields = FieldsOf(rows.get(), &types);
    // release hands the PGresult to ResultSource, which clears it from then on, so Result must no
    // longer hold it.
    cursor.start(std::make_unique<ResultSource>(rows.release(), std::move(types)), std::move(fields));
    return true;
}

bool PgConnection::scan(const QString &sql, const SqlArgs &args, const SqlRowVisitor &visit, SqlError *error)
{
    bool empty = false;
    Result rows = runFirst(sql, args, &empty, error);
    if (empty)
        return true;
    if (!rows)
        return false;
    const int columns = PQnfields(rows.get());
    std::vector<Oid> types(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c)
        types[static_cast<std::size_t>(c)] = PQftype(rows.get(), c);
    std::vector<const char *> data(static_cast<std::size_t>(columns));
    std::vector<qsizetype> sizes(static_cast<std::size_t>(columns));
    // Holds the current row's unescaped bytea values. A column's buffer is replaced on the next
    // row, so pointers passed to visit are valid only during that call.
    std::vector<QByteArray> unescaped(static_cast<std::size_t>(columns));
    // The row view is built once over data and sizes; each row only rewrites those arrays.
    const SqlRow row(data.data(), sizes.data(), columns);
    const int count = PQntuples(rows.get());
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c) {
            const auto column = static_cast<std::size_t>(c);
            if (PQgetisnull(rows.get(), r, c)) {
                data[column] = nullptr;
                sizes[column] = 0;
                continue;
            }
            const char *text = PQgetvalue(rows.get(), r, c);
            qsizetype size = PQgetlength(rows.get(), r, c);
            // Values as the file hands them over: a truth value as 1 or 0, bytes unescaped.
            if (types[column] == kBool) {
                // Points at a string literal, so truth values need no storage.
                text = text[0] == 't' ? "1" : "0";
                size = 1;
            } else if (types[column] == kBytea) {
                size_t length = 0;
                unsigned char *bytes = PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &length);
                unescaped[column] = QByteArray(reinterpret_cast<const char *>(bytes), static_cast<qsizetype>(length));
                PQfreemem(bytes);
                text = unescaped[column].constData();
                size = unescaped[column].size();
            }
            data[column] = text;
            sizes[column] = size;
        }
        // A visitor returning false stops the scan early, and that still counts as success.
        if (!visit(row))
            return true;
    }
    return true;
}

bool PgConnection::exec(const QString &sql, const SqlArgs &args, qint64 *changes, SqlError *error)
{
    if (changes != nullptr)
        *changes = 0;
    const QStringList statements = PgDialect::SplitStatements(sql);
    // With nothing to run, only the connection is checked, and reconnected when allowed.
    if (statements.isEmpty())
        return usable(error);
    static const QStringList control = {QStringLiteral("begin"),     QStringLiteral("commit"),
                                        QStringLiteral("end"),       QStringLiteral("rollback"),
                                        QStringLiteral("savepoint"), QStringLiteral("release")};
    // Several statements run as one unit unless the text manages its own transaction.
    const bool unit = statements.size() > 1 && !control.contains(PgDialect::FirstKeyword(statements.constFirst()));
    // Inside the caller's transaction the unit uses a savepoint, so a failure undoes only this
    // exec's statements.
    const bool nested = inTransaction();
    if (unit && !runPlain(nested ? "SAVEPOINT qelvaro_exec" : "BEGIN", error))
        return false;
    // Shared by all statements, so positional values are used in order: a first statement with two
    // markers takes values 0 and 1, and the next starts at 2.
    int nextPositional = 0;
    qint64 total = 0;
    for (const QString &statement : statements) {
        Result result = run(statement, args, nextPositional, error);
        if (!result) {
            // The rollback is sent only while the connection lives.
            if (unit && PQstatus(m_conn) == CONNECTION_OK) {
                if (nested) {
                    runPlain("ROLLBACK TO SAVEPOINT qelvaro_exec", nullptr);
                    // After rolling back, the savepoint is released, so the caller's transaction
                    // carries on as it was before exec.
                    runPlain("RELEASE SAVEPOINT qelvaro_exec", nullptr);
                } else {
                    runPlain("ROLLBACK", nullptr);
                }
            }
            return false;
        }
        // Adds up each statement's affected-row count: an UPDATE of 3 rows and then an INSERT of 1
        // give 4. A statement without a count adds nothing.
        const char *tuples = PQcmdTuples(result.get());
        if (tuples != nullptr && tuples[0] != '\0')
            total += std::strtoll(tuples, nullptr, 10);
    }
    if (unit && !runPlain(nested ? "RELEASE SAVEPOINT qelvaro_exec" : "COMMIT", error))
        return false;
    // changes is set only after every statement and the commit succeeded; on failure it stays 0.
    if (changes != nullptr)
        *changes = total;
    return true;
}

bool PgConnection::inTransaction() const
{
    if (m_conn == nullptr)
        return false;
    // With the link down libpq cannot tell, so the state recorded after the last statement
    // answers.
    if (PQstatus(m_conn) != CONNECTION_OK)
        return m_openTransaction;
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A transaction in error still counts as open: it stays open until rolled back.
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

void PgConnection::rollbackAll()
{
    if (inTransaction())
        transactionStep(TransactionStep::Rollback, nullptr);
}

// Zero or several statements never count as a single query, and neither does one that starts with
// any other keyword.
bool PgConnection::isSingleQuery(const QString &sql)
{
    const QStringList statements = PgDialect::SplitStatements(sql);
    if (statements.size() != 1)
        return false;
    const QString first = PgDialect::FirstKeyword(statements.constFirst());
    return first == QLatin1String("select") || first == QLatin1String("values") || first == QLatin1String("table") ||
           first == QLatin1String("show") || first == QLatin1String("explain");
}

bool PgConnection::transactionStep(TransactionStep step, SqlError *error)
{
    switch (step) {
    case TransactionStep::Begin:
        return runPlain("BEGIN", error);
    case TransactionStep::Commit:
        return runPlain("COMMIT", error);
    case TransactionStep::Rollback:
        if (m_conn == nullptr || PQstatus(m_conn) != CONNECTION_OK) {
            m_openTransaction = false; // gone with the connection; the next statement connects again
            return true;
        }
        return runPlain("ROLLBACK", error);
    case TransactionStep::Savepoint:
        // These steps share one savepoint name, distinct from the one exec uses for its units, so
        // the two do not overwrite each other.
        return runPlain("SAVEPOINT qelvaro_tx", error);
    case TransactionStep::Release:
        return runPlain("RELEASE SAVEPOINT qelvaro_tx", error);
    case TransactionStep::RollbackToSavepoint:
        return runPlain("ROLLBACK TO SAVEPOINT qelvaro_tx", error);
    }
    return false;
}
