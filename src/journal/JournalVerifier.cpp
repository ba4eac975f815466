#include "journal/JournalVerifier.h"

#include "journal/JournalHash.h"
#include "storage/DbConnection.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace JournalVerifier {

namespace {

// Parts (none empty) kept after they were walked: a row that breaks the chain is told apart with the
// two rows found in order before it and the row after it, which lie at most two parts before it
// and one after it.
constexpr std::size_t kPartsKept = 4;

constexpr int kSeqColumn = 0;
constexpr int kFirstTextColumn = 1;
constexpr int kPreviousHashColumn = 7;
constexpr int kHashColumn = 8;

// The value of each byte as a hex digit; bytes that are none have the high bit set.
struct HexDigits
{
    unsigned char value[256];
    constexpr HexDigits()
        : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = 0x80;
        for (int c = '0'; c <= '9'; ++c)
            value[c] = static_cast<unsigned char>(c - '0');
        for (int c = 'a'; c <= 'f'; ++c)
            value[c] = static_cast<unsigned char>(c - 'a' + 10);
        for (int c = 'A'; c <= 'F'; ++c)
            value[c] = static_cast<unsigned char>(c - 'A' + 10);
    }
};
constexpr HexDigits kHexDigits;

// Appends the stored hex text as bytes; text that is not an even run of hex digits gives bytes no
// hash equals (a marker byte first), so it is reported as altered rather than read leniently.
void AppendFromHex(QByteArray &bytes, QByteArrayView hex)
{
    const qsizetype n = hex.size();
    const qsizetype at = bytes.size();
    if (n % 2 != 0) {
        bytes.append((n + 1) / 2 + 1, '\xff');
        return;
    }
    bytes.resize(at + n / 2);
    const auto *from = reinterpret_cast<const unsigned char *>(hex.data());
    char *to = bytes.data() + at;
    unsigned int invalid = 0;
    for (qsizetype i = 0; i < n / 2; ++i) {
        const unsigned int high = kHexDigits.value[from[2 * i]];
        const unsigned int low = kHexDigits.value[from[2 * i + 1]];
        invalid |= high | low;
        to[i] = static_cast<char>((high << 4) | (low & 0x0f));
    }
    if ((invalid & 0x80) != 0) {
        bytes.resize(at);
        bytes.append('\xff');
        bytes.append(hex);
    }
}

qint64 SeqOf(QByteArrayView text)
{
    qint64 seq = 0;
    std::from_chars(text.data(), text.data() + text.size(), seq);
    return seq;
}

// Rows as read, a part at a time: each one's hashed form, its stored previous hash and its stored
// hash, one after the other in one buffer.
struct Part
{
    struct Row
    {
        qint64 seq = 0;
        qsizetype begin = 0;
        qsizetype contentEnd = 0;  // the hashed form of the texts ends here, the previous hash begins
        qsizetype previousEnd = 0; // the previous hash (as stored, raw) ends here, the hash begins
        qsizetype hashEnd = 0;
        // Whether the stored hash is the hash of the row's content and its stored previous hash: the
        // row follows a hash h exactly when its previous hash is h and this holds.
        bool selfConsistent = false;
    };
    QByteArray bytes;
    std::vector<Row> rows;

    void add(const SqlRow &stored)
    {
        Row row;
        row.seq = SeqOf(stored.bytes(kSeqColumn));
        row.begin = bytes.size();
        std::array<QByteArrayView, JournalHash::kTexts> texts;
        for (int t = 0; t < JournalHash::kTexts; ++t)
            texts[static_cast<std::size_t>(t)] = stored.bytes(kFirstTextColumn + t);
        JournalHash::AppendContentUtf8(bytes, texts);
        row.contentEnd = bytes.size();
        AppendFromHex(bytes, stored.bytes(kPreviousHashColumn));
        row.previousEnd = bytes.size();
        AppendFromHex(bytes, stored.bytes(kHashColumn));
        row.hashEnd = bytes.size();
        rows.push_back(row);
    }
    // Runs on a thread of its own.
    void hash()
    {
        const QByteArrayView all(bytes);
        for (Row &row : rows)
            row.selfConsistent = JournalHash::IsSha256Of(all.sliced(row.previousEnd, row.hashEnd - row.previousEnd),
                                                         all.sliced(row.begin, row.previousEnd - row.begin));
    }
    QByteArrayView previousHash(const Row &row) const
    {
        return QByteArrayView(bytes).sliced(row.contentEnd, row.previousEnd - row.contentEnd);
    }
    QByteArrayView hash(const Row &row) const
    {
        return QByteArrayView(bytes).sliced(row.previousEnd, row.hashEnd - row.previousEnd);
    }
    JournalRow texts(const Row &row) const
    {
        JournalRow texts =
            JournalHash::ContentTexts(QByteArrayView(bytes).sliced(row.begin, row.contentEnd - row.begin));
        texts.seq = row.seq;
        return texts;
    }
};

// A row of a part that is still kept.
struct RowAt
{
    const Part *part = nullptr;
    const Part::Row *row = nullptr;
    explicit operator bool() const { return row != nullptr; }
    // The row's stored hash; none (the hash before the first row) for no row.
    QByteArrayView hash() const { return row != nullptr ? part->hash(*row) : QByteArrayView(); }
    JournalRow texts() const { return part->texts(*row); }
};

bool Follows(RowAt stored, QByteArrayView previousHash)
{
    return stored.part->previousHash(*stored.row) == previousHash && stored.row->selfConsistent;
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

// Follows the chain one row at a time, in order, and names the first row that breaks it.
class ChainWalk
{
public:
    ChainWalk(qint64 headSeq, QByteArray headHash)
        : m_headSeq(headSeq)
        , m_headHash(std::move(headHash))
    {}

    // Takes the next row; false once the outcome is known and no further row is needed.
    bool take(RowAt stored)
    {
        if (m_broken) {
            m_outcome = Broken(stored);
            return false;
        }
        const qint64 seq = stored.row->seq;
        // Rows after the newest one the program wrote were put there by someone else.
        if (m_rows > 0 && m_lastSeq == m_headSeq && m_last.hash() == QByteArrayView(m_headHash)) {
            m_outcome = Bad(Result::Outcome::Inserted, m_rows, seq,
                            QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(seq).arg(Describe(stored.texts())));
            return false;
        }
        if (Follows(stored, m_last.hash())) {
            m_beforeLast = m_last;
            m_last = stored;
            m_lastSeq = seq;
            ++m_rows;
            return true;
        }
        // This row does not continue the chain: the row after it tells which row broke it.
        m_broken = stored;
        return true;
    }

    // After the last row, or once take() said the outcome is known.
    Result finish()
    {
        if (m_outcome)
            return *m_outcome;
        if (m_broken)
            return Broken(RowAt());
        const QByteArrayView running = m_last.hash();
        if (running != QByteArrayView(m_headHash) || m_lastSeq != m_headSeq) {
            if (m_headSeq > m_lastSeq)
                return Bad(Result::Outcome::Removed, m_rows, m_lastSeq + 1,
                           QStringLiteral("第 %1 条记录被删除").arg(m_lastSeq + 1));
            if (m_rows > 0)
                return Bad(Result::Outcome::Altered, m_rows - 1, m_lastSeq,
                           QStringLiteral("第 %1 条记录（%2）被修改过").arg(m_lastSeq).arg(Describe(m_last.texts())));
            return Bad(Result::Outcome::Altered, 0, 0, QStringLiteral("日志头与记录不符"));
        }
        Result result;
        result.outcome = Result::Outcome::Intact;
        result.rows = m_rows;
        result.head = QString::fromLatin1(running.toByteArray().toHex().left(16));
        result.message = QStringLiteral("操作日志核验通过：共 %1 条记录，日志头 %2")
                             .arg(m_rows)
                             .arg(result.head.isEmpty() ? QStringLiteral("（空）") : result.head);
        return result;
    }

private:
    // Which row broke the chain at m_broken, with the row after it (none after the last).
    Result Broken(RowAt after) const
    {
        const RowAt stored = m_broken;
        const qint64 seq = stored.row->seq;
        const QByteArrayView running = m_last.hash();
        if (after && Follows(after, running))
            return Bad(Result::Outcome::Inserted, m_rows, seq,
                       QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(seq).arg(Describe(stored.texts())));
        if (m_rows > 0 && Follows(stored, m_beforeLast.hash()))
            return Bad(Result::Outcome::Inserted, m_rows - 1, m_lastSeq,
                       QStringLiteral("第 %1 条记录（%2）是后来插入的").arg(m_lastSeq).arg(Describe(m_last.texts())));
        if (stored.part->previousHash(*stored.row) != running && stored.row->selfConsistent) {
            if (seq > m_lastSeq + 1)
                return Bad(Result::Outcome::Removed, m_rows, m_lastSeq + 1,
                           QStringLiteral("第 %1 条记录被删除").arg(m_lastSeq + 1));
            if (m_rows > 0)
                return Bad(Result::Outcome::Altered, m_rows - 1, m_lastSeq,
                           QStringLiteral("第 %1 条记录（%2）被修改过").arg(m_lastSeq).arg(Describe(m_last.texts())));
            return Bad(Result::Outcome::Removed, m_rows, seq, QStringLiteral("第 %1 条记录之前的记录被删除").arg(seq));
        }
        return Bad(Result::Outcome::Altered, m_rows, seq,
                   QStringLiteral("第 %1 条记录（%2）被修改过").arg(seq).arg(Describe(stored.texts())));
    }

    const qint64 m_headSeq;
    const QByteArray m_headHash;
    std::optional<Result> m_outcome;
    RowAt m_last;       // the last row found in order
    RowAt m_beforeLast; // the one before it
    RowAt m_broken;     // a row that does not continue the chain, waiting for the row after it
    qint64 m_lastSeq = 0;
    qint64 m_rows = 0;
};

// The journal is read in stripes of consecutive numbers (序号), each in order, by this connection
// and (a long journal) by another one on a thread of its own, so reading the file (decrypting and
// checking its pages costs more than hashing the rows) runs on two processors. Each stripe is hashed by the
// thread that read it and walked here in order. The first stripe (from the lowest number) and the
// last (to the highest) are read here once the stripes before them are walked, and walked as they
// are read: rows numbered outside the head's range make no long stripe held in memory.
class StripedReading
{
public:
    StripedReading(DbConnection &connection, ChainWalk &walk, qint64 headSeq, const ReadingPlan &plan)
        : m_connection(connection)
        , m_walk(walk)
        , m_stripeRows(std::max(1, plan.stripeRows))
        , m_stripes(static_cast<int>(
              std::clamp<qint64>(headSeq / m_stripeRows + (headSeq % m_stripeRows > 0 ? 1 : 0), 1, kMaxStripes)))
        , m_helped(m_stripes >= std::max(3, plan.stripesForSecondConnection))
        , m_keptConnection(plan.secondConnection)
    {}

    bool run(SqlError *error)
    {
        // Another connection would not see what an open transaction on this one has written.
        std::thread helper;
        if (m_helped && !m_connection.inTransaction())
            helper = std::thread([this] { help(); });
        runHere();
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        if (helper.joinable())
            helper.join();
        if (m_failed && error != nullptr)
            *error = m_failure;
        return !m_failed;
    }

private:
    // Stripes not walked yet that may be read ahead.
    static constexpr int kStripesAhead = 4;

    SqlArgs bounds(int stripe) const
    {
        const qint64 low = stripe == 0 ? std::numeric_limits<qint64>::min() : qint64(stripe) * m_stripeRows + 1;
        const qint64 high =
            stripe == m_stripes - 1 ? std::numeric_limits<qint64>::max() : qint64(stripe + 1) * m_stripeRows;
        return {{low, high}, {}};
    }

    static const QString &StripeSql()
    {
        static const QString sql = QStringLiteral("select Seq, EventTime, UserName, Desk, Event, ReceiptNO, Details, "
                                                  "PrevHash, Hash from tb_Journal where Seq >= ? and Seq <= ? "
                                                  "order by Seq");
        return sql;
    }

    // A middle stripe, read and hashed whole.
    bool readStripe(DbConnection &connection, int stripe, Part &part, SqlError *error) const
    {
        part.rows.reserve(static_cast<std::size_t>(m_stripeRows));
        const bool read = connection.scan(
            StripeSql(), bounds(stripe),
            [&part](const SqlRow &row) {
                part.add(row);
                return true;
            },
            error);
        if (read)
            part.hash();
        return read;
    }

    // A stripe after the last one walked, walked a part at a time as it is read.
    bool walkStripe(int stripe, SqlError *error)
    {
        auto part = std::make_shared<Part>();
        const auto walkPart = [&] {
            part->hash();
            walkPartHere(part);
            part = std::make_shared<Part>();
        };
        const bool read = m_connection.scan(
            StripeSql(), bounds(stripe),
            [&](const SqlRow &row) {
                part->add(row);
                if (part->rows.size() == static_cast<std::size_t>(m_stripeRows))
                    walkPart();
                return !m_decided;
            },
            error);
        if (read && !m_decided && !part->rows.empty())
            walkPart();
        return read;
    }

    void walkPartHere(const std::shared_ptr<const Part> &part)
    {
        if (part->rows.empty())
            return;
        m_kept.push_back(part);
        if (m_kept.size() > kPartsKept)
            m_kept.pop_front();
        for (const Part::Row &row : part->rows) {
            if (!m_walk.take({part.get(), &row})) {
                m_decided = true;
                return;
            }
        }
    }

    void fail(const SqlError &error)
    {
        std::lock_guard lock(m_mutex);
        if (!m_failed) {
            m_failed = true;
            m_failure = error;
        }
        m_stop = true;
    }

    // This thread: walks the stripes in order, reading those the helper has not taken.
    void runHere()
    {
        std::unique_lock lock(m_mutex);
        while (!m_stop && !m_decided && m_nextToWalk < m_stripes) {
            const auto ready = m_done.find(m_nextToWalk);
            if (ready != m_done.end()) {
                std::shared_ptr<const Part> part = std::move(ready->second);
                m_done.erase(ready);
                ++m_nextToWalk;
                lock.unlock();
                m_changed.notify_all();
                walkPartHere(part);
                lock.lock();
                continue;
            }
            const bool first = m_nextStripe == 0;
            const bool last = m_nextStripe == m_stripes - 1;
            if (m_nextStripe < m_stripes &&
                (first || (last ? m_nextToWalk == m_stripes - 1 : m_nextStripe < m_nextToWalk + kStripesAhead))) {
                const int stripe = m_nextStripe++;
                lock.unlock();
                SqlError error;
                bool read = true;
                if (first || last) {
                    read = walkStripe(stripe, &error);
                    lock.lock();
                    if (read)
                        ++m_nextToWalk;
                } else {
                    auto part = std::make_shared<Part>();
                    read = readStripe(m_connection, stripe, *part, &error);
                    lock.lock();
                    if (read)
                        m_done.emplace(stripe, std::move(part));
                }
                if (!read) {
                    lock.unlock();
                    fail(error);
                    lock.lock();
                }
                m_changed.notify_all();
                continue;
            }
            // The next stripe to walk is the helper's and not read yet.
            m_changed.wait(lock);
        }
    }

    // The helper thread: reads middle stripes ahead on a connection of its own. Without one (it
    // could not be opened) this thread reads them all.
    void help()
    {
        std::unique_ptr<DbConnection> opened;
        DbConnection *connection = m_keptConnection != nullptr ? m_keptConnection->get() : nullptr;
        // A kept connection may have gone stale since the last run (a server that dropped it): a
        // failed first read on it is tried once more on a new one.
        bool mayRetry = connection != nullptr;
        const auto openNew = [&] {
            opened = m_connection.openAnother(nullptr);
            connection = opened.get();
            if (m_keptConnection != nullptr)
                *m_keptConnection = std::move(opened);
            return connection != nullptr;
        };
        if (connection == nullptr && !openNew())
            return;
        std::unique_lock lock(m_mutex);
        for (;;) {
            // The first and the last stripe are the walking thread's.
            m_changed.wait(lock, [this] {
                return m_stop || m_nextStripe >= m_stripes - 1 ||
                       (m_nextStripe > 0 && m_nextStripe < m_nextToWalk + kStripesAhead);
            });
            if (m_stop || m_nextStripe >= m_stripes - 1)
                return;
            const int stripe = m_nextStripe++;
            lock.unlock();
            auto part = std::make_shared<Part>();
            SqlError error;
            bool read = readStripe(*connection, stripe, *part, &error);
            if (!read && mayRetry && openNew()) {
                part = std::make_shared<Part>();
                read = readStripe(*connection, stripe, *part, &error);
            }
            mayRetry = false;
            lock.lock();
            if (read) {
                m_done.emplace(stripe, std::move(part));
            } else {
                lock.unlock();
                fail(error);
                lock.lock();
            }
            m_changed.notify_all();
        }
    }

    // A head numbered beyond any real journal (altered) makes no more stripes than this; the last
    // stripe takes the rest.
    static constexpr qint64 kMaxStripes = 4096;

    DbConnection &m_connection;
    ChainWalk &m_walk;
    const int m_stripeRows; // numbers per stripe, rows per part
    const int m_stripes;
    const bool m_helped;
    std::unique_ptr<DbConnection> *const m_keptConnection; // the caller's second connection, if it keeps one
    std::deque<std::shared_ptr<const Part>> m_kept;        // parts the walk may still name rows from
    bool m_decided = false;                                // this thread only

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nextStripe = 0; // the next stripe to read
    int m_nextToWalk = 0;
    std::map<int, std::shared_ptr<Part>> m_done; // read and hashed, not walked yet
    bool m_stop = false;
    bool m_failed = false;
    SqlError m_failure;
};

} // namespace

Result Verify(DbConnection &connection, const ReadingPlan &plan)
{
    SqlError error;
    QueryResult headRow;
    if (!connection.query(QStringLiteral("select Seq, Hash from tb_JournalHead where Id = 1"), {}, headRow, &error))
        return Unreadable(error);
    const qint64 headSeq = headRow.recordCount() > 0 ? headRow.value(0, 0).toLongLong() : 0;
    const QByteArray headHash =
        headRow.recordCount() > 0 ? QByteArray::fromHex(headRow.text(0, 1).toLatin1()) : QByteArray();

    ChainWalk walk(headSeq, headHash);
    StripedReading reading(connection, walk, headSeq, plan); // keeps the parts the walk names rows from
    if (!reading.run(&error))
        return Unreadable(error);
    return walk.finish();
}

} // namespace JournalVerifier
