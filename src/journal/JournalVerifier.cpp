#include "journal/JournalVerifier.h"

#include "journal/JournalRow.h"
#include "storage/DbConnection.h"

#include <deque>
#include <future>
#include <memory>
#include <vector>

namespace JournalVerifier {

namespace {

constexpr int kRowsPerPart = 4096;
// Parts read ahead and hashed on other threads while this one reads the next from the database.
constexpr std::size_t kPartsInFlight = 3;

struct StoredRow
{
    JournalRow row;
    QByteArray previousHash; // as stored, raw
    QByteArray hash;         // as stored, raw
    // Whether the stored hash is the hash of the row's content and its stored previous hash: the
    // row follows a hash h exactly when previousHash == h and this holds.
    bool selfConsistent = false;
};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The stored hex text as bytes; text that is not an even run of hex digits gives bytes no hash
// equals (a marker byte first), so it is reported as altered rather than read leniently.
QByteArray FromHex(const QString &hex)
{
    const qsizetype n = hex.size();
    QByteArray bytes((n + 1) / 2 + ((n % 2) != 0 ? 1 : 0), Qt::Uninitialized);
    if (n % 2 != 0) {
        bytes.fill('\xff');
        return bytes;
    }
    const QChar *text = hex.constData();
    for (qsizetype i = 0; i < n / 2; ++i) {
        const int high = text[2 * i].unicode() < 128 ? HexDigit(static_cast<char>(text[2 * i].unicode())) : -1;
        const int low = text[2 * i + 1].unicode() < 128 ? HexDigit(static_cast<char>(text[2 * i + 1].unicode())) : -1;
        if (high < 0 || low < 0)
            return QByteArray(1, '\xff') + hex.toUtf8();
        bytes[i] = static_cast<char>((high << 4) | low);
    }
    return bytes;
}

using Part = std::vector<StoredRow>;

// Reads the rows of a part and hashes each one; runs on a thread of its own.
Part Hashed(const QueryResult &rows)
{
    Part part(static_cast<std::size_t>(rows.recordCount()));
    QByteArray bytes;
    for (int index = 0; index < rows.recordCount(); ++index) {
        StoredRow &stored = part[static_cast<std::size_t>(index)];
        JournalRow &row = stored.row;
        row.seq = rows.value(index, 0).toLongLong();
        row.eventTime = rows.text(index, 1);
        row.user = rows.text(index, 2);
        row.desk = rows.text(index, 3);
        row.event = rows.text(index, 4);
        row.receiptNo = rows.text(index, 5);
        row.details = rows.text(index, 6);
        stored.previousHash = FromHex(rows.text(index, 7));
        stored.hash = FromHex(rows.text(index, 8));
        bytes.clear();
        JournalHash::AppendContent(bytes, row);
        bytes.append(stored.previousHash);
        stored.selfConsistent = JournalHash::Sha256(bytes) == stored.hash;
    }
    return part;
}

// The journal in order, one row at a time, with a look at the row after. Parts are read on this
// thread (the connection's) and hashed ahead on others.
class RowStream
{
public:
    ~RowStream()
    {
        for (std::future<Part> &pending : m_pending)
            pending.wait();
    }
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
        *row = m_index < m_part.size() ? &m_part[m_index++] : nullptr;
        return true;
    }
    // The row after the one `next` gave, without moving on; null after the last.
    bool peek(const StoredRow **row, SqlError *error)
    {
        if (!fill(error))
            return false;
        *row = m_index < m_part.size() ? &m_part[m_index] : nullptr;
        return true;
    }

private:
    bool fill(SqlError *error)
    {
        if (m_index < m_part.size())
            return true;
        while (m_pending.size() < kPartsInFlight && m_cursor.isOpen()) {
            auto rows = std::make_shared<QueryResult>();
            rows->open(m_cursor.fieldNames());
            if (!m_cursor.fetch(*rows, kRowsPerPart, error))
                return false;
            if (rows->recordCount() == 0)
                break;
            m_pending.push_back(std::async(std::launch::async, [rows] { return Hashed(*rows); }));
        }
        if (m_pending.empty()) {
            m_part.clear();
            m_index = 0;
            return true;
        }
        m_part = m_pending.front().get();
        m_pending.pop_front();
        m_index = 0;
        return true;
    }

    SqlCursor m_cursor;
    std::deque<std::future<Part>> m_pending;
    Part m_part;
    std::size_t m_index = 0;
};

bool Follows(const StoredRow &stored, const QByteArray &previousHash)
{
    return stored.previousHash == previousHash && stored.selfConsistent;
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
        if (stored->previousHash != running && stored->selfConsistent) {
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
