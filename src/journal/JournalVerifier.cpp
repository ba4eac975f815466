#include "journal/JournalVerifier.h"

#include "journal/JournalRow.h"
#include "storage/DbConnection.h"

namespace JournalVerifier {

namespace {

constexpr int kRowsPerPart = 4096;

struct StoredRow
{
    JournalRow row;
    QByteArray previousHash; // as stored, raw
    QByteArray hash;         // as stored, raw
};

// The journal in order, one row at a time, with a look at the row after.
class RowStream
{
public:
    bool open(DbConnection &connection, SqlError *error)
    {
        return connection.openCursor(QStringLiteral("select Seq, EventTime, UserName, Desk, Event, ReceiptNO, "
                                                    "Details, PrevHash, Hash from tb_Journal order by Seq"),
                                     {}, m_cursor, error);
    }
    // The next row, or null after the last; false on a failure to read.
    bool next(const StoredRow **row, SqlError *error)
    {
        if (!fill(error))
            return false;
        if (m_index >= m_part.recordCount()) {
            *row = nullptr;
            return true;
        }
        read(m_index++, m_current);
        *row = &m_current;
        return true;
    }
    // The row after the one `next` gave, without moving on; null after the last.
    bool peek(const StoredRow **row, SqlError *error)
    {
        if (!fill(error))
            return false;
        if (m_index >= m_part.recordCount()) {
            *row = nullptr;
            return true;
        }
        read(m_index, m_peeked);
        *row = &m_peeked;
        return true;
    }

private:
    bool fill(SqlError *error)
    {
        if (m_index < m_part.recordCount() || !m_cursor.isOpen())
            return true;
        m_part.open(m_cursor.fieldNames());
        m_index = 0;
        return m_cursor.fetch(m_part, kRowsPerPart, error);
    }
    void read(int index, StoredRow &stored) const
    {
        JournalRow &row = stored.row;
        row.seq = m_part.value(index, 0).toLongLong();
        row.eventTime = m_part.text(index, 1);
        row.user = m_part.text(index, 2);
        row.desk = m_part.text(index, 3);
        row.event = m_part.text(index, 4);
        row.receiptNo = m_part.text(index, 5);
        row.details = m_part.text(index, 6);
        stored.previousHash = QByteArray::fromHex(m_part.text(index, 7).toLatin1());
        stored.hash = QByteArray::fromHex(m_part.text(index, 8).toLatin1());
    }

    SqlCursor m_cursor;
    QueryResult m_part;
    int m_index = 0;
    StoredRow m_current;
    StoredRow m_peeked;
};

bool Follows(const StoredRow &stored, const QByteArray &previousHash)
{
    return stored.previousHash == previousHash && JournalHash::RowHash(stored.row, previousHash) == stored.hash;
}

QString Describe(const JournalRow &row)
{
    QString text = row.eventTime + QLatin1Char(' ') + row.user + QLatin1Char(' ') + row.event;
    if (!row.receiptNo.isEmpty())
        text += QLatin1Char(' ') + row.receiptNo;
    return text;
}

Result Unreadable(const SqlError &error)
{
    Result result;
    result.outcome = Result::Outcome::Unreadable;
    result.message = QStringLiteral("无法读取操作日志：") + error.message;
    return result;
}

Result Bad(Result::Outcome outcome, qint64 rows, qint64 seq, const QString &message)
{
    Result result;
    result.outcome = outcome;
    result.rows = rows;
    result.badSeq = seq;
    result.message = QStringLiteral("操作日志核验失败：") + message;
    return result;
}

} // namespace

Result Verify(DbConnection &connection)
{
    SqlError error;
    QueryResult headRow;
    if (!connection.query(QStringLiteral("select Seq, Hash from tb_JournalHead where Id = 1"), {}, headRow, &error))
        return Unreadable(error);
    const qint64 headSeq = headRow.recordCount() > 0 ? headRow.value(0, 0).toLongLong() : 0;
    const QByteArray headHash =
        headRow.recordCount() > 0 ? QByteArray::fromHex(headRow.text(0, 1).toLatin1()) : QByteArray();

    RowStream stream;
    if (!stream.open(connection, &error))
        return Unreadable(error);
    QByteArray running;       // the hash of the last row found in order
    QByteArray beforeRunning; // the hash before it
    qint64 lastSeq = 0;
    qint64 rows = 0;
    JournalRow last;
    for (;;) {
        const StoredRow *stored = nullptr;
        if (!stream.next(&stored, &error))
            return Unreadable(error);
        if (stored == nullptr)
            break;
        const JournalRow &row = stored->row;
        // Rows after the newest one the program wrote were put there by someone else.
        if (rows > 0 && lastSeq == headSeq && running == headHash)
            return Bad(Result::Outcome::Inserted, rows, row.seq,
                       QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(row.seq).arg(Describe(row)));
        if (Follows(*stored, running)) {
            beforeRunning = running;
            running = stored->hash;
            lastSeq = row.seq;
            last = row;
            ++rows;
            continue;
        }
        // This row does not continue the chain: find out which row broke it.
        const StoredRow *after = nullptr;
        if (!stream.peek(&after, &error))
            return Unreadable(error);
        if (after != nullptr && Follows(*after, running))
            return Bad(Result::Outcome::Inserted, rows, row.seq,
                       QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(row.seq).arg(Describe(row)));
        if (rows > 0 && Follows(*stored, beforeRunning))
            return Bad(Result::Outcome::Inserted, rows - 1, lastSeq,
                       QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(lastSeq).arg(Describe(last)));
        const bool selfConsistent = JournalHash::RowHash(row, stored->previousHash) == stored->hash;
        if (stored->previousHash != running && selfConsistent) {
            if (row.seq > lastSeq + 1)
                return Bad(Result::Outcome::Removed, rows, lastSeq + 1,
                           QStringLiteral("第 %1 条记录被删除").arg(lastSeq + 1));
            if (rows > 0)
                return Bad(Result::Outcome::Altered, rows - 1, lastSeq,
                           QStringLiteral("第 %1 条记录（%2）被修改过").arg(lastSeq).arg(Describe(last)));
            return Bad(Result::Outcome::Removed, rows, row.seq,
                       QStringLiteral("第 %1 条记录之前的记录被删除").arg(row.seq));
        }
        return Bad(Result::Outcome::Altered, rows, row.seq,
                   QStringLiteral("第 %1 条记录（%2）被修改过").arg(row.seq).arg(Describe(row)));
    }
    if (running != headHash || lastSeq != headSeq) {
        if (headSeq > lastSeq)
            return Bad(Result::Outcome::Removed, rows, lastSeq + 1,
                       QStringLiteral("第 %1 条记录被删除").arg(lastSeq + 1));
        if (rows > 0)
            return Bad(Result::Outcome::Altered, rows - 1, lastSeq,
                       QStringLiteral("第 %1 条记录（%2）被修改过").arg(lastSeq).arg(Describe(last)));
        return Bad(Result::Outcome::Altered, 0, 0, QStringLiteral("日志头与记录不符"));
    }
    Result result;
    result.outcome = Result::Outcome::Intact;
    result.rows = rows;
    result.head = QString::fromLatin1(running.toHex().left(16));
    result.message = QStringLiteral("操作日志核验通过：共 %1 条记录，日志头 %2")
                         .arg(rows)
                         .arg(result.head.isEmpty() ? QStringLiteral("（空）") : result.head);
    return result;
}

} // namespace JournalVerifier
