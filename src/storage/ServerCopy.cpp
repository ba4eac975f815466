/*
 * Copies every program table from a source connection onto an empty server database inside one
 * server transaction and checks the copy before committing. Copy refuses a server that already
 * holds tables, creates the PostgreSQL schema, then streams each table's rows through a cursor
 * into batched multi-row inserts and moves the server's id counter past the copied keys. It then
 * compares row counts and receipt amount sums in cents, adds the server's starting rows and
 * commits. Any failure returns early with its text in Result and ok left false.
 */
#include "storage/ServerCopy.h"

#include "storage/DbConnection.h"
#include "storage/Schema.h"

#include <QStringList>

#include <cmath>

namespace ServerCopy {

namespace {

// Rows per insert statement: fewer round trips to the server, still a modest statement.
constexpr int kRowsPerInsert = 200;

// The program's tables the source has (a file from an older version may lack the newest ones).
QStringList TablesToCopy(DbConnection &source)
{
    // Starts from the required tables. The four newer ones are added only when the source is an
    // SQLite file whose sqlite_master lists them, so a missing one is simply not copied.
    QStringList tables = Schema::RequiredTables();
    for (const QString &table : {Table::MaintenanceAttempts, Table::Journal, Table::JournalHead, Table::Secret}) {
        QueryResult found;
        if (source.engine() == DbConnection::Engine::SqliteFile &&
            source.query(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = ?"),
                         {{table}, {}}, found, nullptr) &&
            found.value(0, 0).toLongLong() > 0)
            tables.append(table);
    }
    return tables;
}

// The caller's text, then the database message in parentheses on a line of its own.
QString Failed(const QString &what, const SqlError &error)
{
    return what + QStringLiteral("\n(") + error.message + QLatin1Char(')');
}

bool Count(DbConnection &connection, const QString &table, qint64 *count, SqlError *error)
{
    QueryResult result;
    if (!connection.query(QStringLiteral("select count(*) from ") + table, {}, result, error))
        return false;
    *count = result.value(0, 0).toLongLong();
    return true;
}

// Sums both amount columns over all receipts, an empty sum counting as 0, and rounds to whole
// cents: 12.5 and 3.25 give 15.75, which becomes 1575. Comparing whole cents keeps tiny floating
// differences from failing the check.
bool AmountCents(DbConnection &connection, qint64 *cents, SqlError *error)
{
    QueryResult result;
    if (!connection.query(
            QStringLiteral("select IfNull(sum(Total), 0) + IfNull(sum(RealTotal), 0) from tb_ReceiptMain"), {}, result,
            error))
        return false;
    *cents = std::llround(result.value(0, 0).toDouble() * 100);
    return true;
}

bool CopyTable(DbConnection &source, DbConnection &server, const QString &table, qint64 *copied, SqlError *error)
{
    SqlCursor cursor;
    if (!source.openCursor(QStringLiteral("select * from ") + table, {}, cursor, error))
        return false;
    // Column names come from the source's select, in its order, so each batch's values line up
    // with them position by position.
    QStringList columns;
    for (const QString &field : cursor.fieldNames())
        columns.append(QLatin1Char('[') + field + QLatin1Char(']'));
    const QString head = QStringLiteral("insert into ") + table + QStringLiteral(" (") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(") values ");
    const QString rowMarks =
        QLatin1Char('(') + QStringList(columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')');
    *copied = 0;
    while (cursor.isOpen()) {
        QueryResult part;
        part.open(cursor.fieldNames());
        if (!cursor.fetch(part, kRowsPerInsert, error))
            return false;
        // A fetch that brings no rows ends the copy, as after a last batch that used up the table
        // exactly.
        if (part.recordCount() == 0)
            break;
        SqlArgs args;
        args.positional.reserve(part.recordCount() * columns.size());
        for (int row = 0; row < part.recordCount(); ++row) {
            for (int column = 0; column < columns.size(); ++column)
                args.positional.append(part.value(row, column));
        }
        // One statement per batch: with 3 columns and 2 rows it ends in (?,?,?),(?,?,?), and args
        // holds the 6 values row by row in that order.
        const QString sql = head + QStringList(part.recordCount(), rowMarks).join(QLatin1Char(','));
        if (!server.exec(sql, args, nullptr, error))
            return false;
        *copied += part.recordCount();
    }
    // Keys given by the source: the server's counters continue after the highest of them.
    const QString key = columns.isEmpty() ? QString() : cursor.fieldNames().constFirst();
    // Only when the first column is named id, in any letter case. The server names the sequence
    // behind it from the lowercased table and column; an empty answer means there is none and
    // nothing is set.
    if (key.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0) {
        QueryResult identity;
        const QString sequence = QStringLiteral("select pg_get_serial_sequence('") + table.toLower() +
                                 QStringLiteral("', '") + key.toLower() + QStringLiteral("')");
        if (!server.query(sequence, {}, identity, error))
            return false;
        // setval with false makes the next generated key exactly the value given: with 57 as the
        // highest copied id the next insert gets 58, and on an empty table it gets 1.
        if (!identity.text(0, 0).isEmpty() &&
            !server.query(QStringLiteral("select setval('") + identity.text(0, 0) +
                              QStringLiteral("', (select IfNull(max(") + key + QStringLiteral("), 0) + 1 from ") +
                              table + QStringLiteral("), false)"),
                          {}, identity, error))
            return false;
    }
    return true;
}

} // namespace

bool ServerIsEmpty(DbConnection &server, bool *empty, QString *error)
{
    QueryResult tables;
    SqlError failure;
    // Any table in the current schema, even one not of this program, makes the server count as not
    // empty.
    if (!server.query(QStringLiteral("select count(*) from information_schema.tables "
                                     "where table_schema = current_schema()"),
                      {}, tables, &failure)) {
        if (error != nullptr)
            *error = Failed(QStringLiteral("无法读取数据库服务器的表"), failure);
        return false;
    }
    *empty = tables.value(0, 0).toLongLong() == 0;
    return true;
}

Result Copy(DbConnection &source, DbConnection &server)
{
    Result result;
    bool empty = false;
    if (!ServerIsEmpty(server, &empty, &result.error))
        return result;
    if (!empty) {
        result.error = QStringLiteral("目标数据库不是空的，没有复制任何数据。请使用一个新建的空数据库。");
        return result;
    }
    // Everything up to commit runs in this one server transaction, and every early return below
    // comes before commit.
    SqlTransaction transaction(server);
    SqlError error;
    if (!transaction.isActive()) {
        result.error = Failed(QStringLiteral("无法开始写入数据库服务器"), transaction.error());
        return result;
    }
    for (const QString &statement : Schema::CreateStatements(DbConnection::Engine::PostgreSQL)) {
        if (!server.exec(statement, {}, nullptr, &error)) {
            result.error = Failed(QStringLiteral("无法在数据库服务器上建表"), error);
            return result;
        }
    }
    const QStringList tables = TablesToCopy(source);
    for (const QString &table : tables) {
        qint64 copied = 0;
        if (!CopyTable(source, server, table, &copied, &error)) {
            result.error = Failed(QStringLiteral("复制表 ") + table + QStringLiteral(" 失败，没有复制任何数据"), error);
            return result;
        }
        result.rows.insert(table, copied);
    }
    // The proof, read back from the server inside the same transaction.
    for (const QString &table : tables) {
        qint64 atSource = 0;
        qint64 onServer = 0;
        if (!Count(source, table, &atSource, &error) || !Count(server, table, &onServer, &error)) {
            result.error = Failed(QStringLiteral("无法核对表 ") + table, error);
            return result;
        }
        // Three numbers must agree: the source's rows, the server's rows and the rows this copy
        // counted while inserting.
        if (atSource != onServer || onServer != result.rows.value(table)) {
            result.error = QStringLiteral("核对失败：表 %1 原有 %2 行，服务器上 %3 行，没有复制任何数据")
                               .arg(table)
                               .arg(atSource)
                               .arg(onServer);
            return result;
        }
    }
    qint64 sourceCents = 0;
    if (!AmountCents(source, &sourceCents, &error) || !AmountCents(server, &result.amountCents, &error)) {
        result.error = Failed(QStringLiteral("无法核对金额合计"), error);
        return result;
    }
    if (sourceCents != result.amountCents) {
        result.error = QStringLiteral("核对失败：金额合计不符（原有 %1 分，服务器上 %2 分），没有复制任何数据")
                           .arg(sourceCents)
                           .arg(result.amountCents);
        return result;
    }
    // A file from an older version brings no journal head and no secret: the server starts its own.
    if (!Schema::AddStartingRows(server, &error)) {
        result.error = Failed(QStringLiteral("无法在数据库服务器上建立操作日志和密钥"), error);
        return result;
    }
    if (!transaction.commit()) {
        result.error = Failed(QStringLiteral("无法提交到数据库服务器，没有复制任何数据"), transaction.error());
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace ServerCopy
