#include "platform/xls/XlsSharedStrings.h"

#include "platform/xls/XlsBytes.h"

#include <algorithm>

namespace {

constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kExtSst = 0x00FF;

// Builds a run of SST/CONTINUE records in `out`, opening the next CONTINUE when one is full.
class RecordRun
{
public:
    explicit RecordRun(QByteArray &out)
        : m_out(out)
    {}

    void begin(quint16 type)
    {
        m_start = m_out.size();
        XlsBytes::u16(m_out, type);
        XlsBytes::u16(m_out, 0); // size, set by end()
    }
    void end() { XlsBytes::putU16(m_out.data() + m_start + 2, static_cast<quint16>(m_out.size() - m_start - 4)); }
    void next()
    {
        end();
        begin(kContinue);
    }
    qsizetype room() const { return XlsBytes::kMaxRecordData - (m_out.size() - m_start - 4); }
    // Offset of the next byte from the start of the current record, its 4-byte header included.
    qsizetype offsetInRecord() const { return m_out.size() - m_start; }

private:
    QByteArray &m_out;
    qsizetype m_start = 0;
};

} // namespace

quint32 XlsSharedStrings::add(const QString &text)
{
    Q_ASSERT(!text.isEmpty() && text.size() <= kMaxLength);
    const qsizetype before = m_index.size();
    quint32 &slot = m_index[text]; // one lookup for both the hit and the miss
    if (m_index.size() != before) {
        slot = static_cast<quint32>(m_strings.size());
        m_strings.append(text);
    }
    return slot;
}

void XlsSharedStrings::write(QByteArray &out, qint64 streamOffset, quint32 references) const
{
    const auto count = static_cast<quint32>(m_strings.size());
    // Strings per EXTSST bucket: the ratio Excel itself uses, which keeps the table at 128 buckets or
    // fewer. The field is 16 bits, so astronomically many strings get fewer, larger buckets.
    const quint32 perBucket = std::min<quint32>(count < 1024 ? 8 : 1 + count / 128, 0xFFFF);
    struct Bucket
    {
        quint32 streamPosition;
        quint16 offsetInRecord;
    };
    QList<Bucket> buckets;
    buckets.reserve((count + perBucket - 1) / perBucket);

    RecordRun run(out);
    run.begin(kSst);
    XlsBytes::u32(out, references);
    XlsBytes::u32(out, count);
    for (quint32 i = 0; i < count; ++i) {
        const QString &text = m_strings.at(i);
        const bool wide = !XlsBytes::fitsLatin1(text);
        const qsizetype unit = wide ? 2 : 1;
        // A string's 3-byte header must share its record with the first character (both halves of it,
        // when that character is a surrogate pair); otherwise the string starts in the next record,
        // with no flags byte in front.
        const qsizetype firstChar = (wide && text.size() > 1 && text.at(0).isHighSurrogate()) ? 4 : unit;
        if (run.room() < 3 + firstChar)
            run.next();
        if (i % perBucket == 0)
            buckets.append(
                {static_cast<quint32>(streamOffset + out.size()), static_cast<quint16>(run.offsetInRecord())});
        XlsBytes::u16(out, static_cast<quint16>(text.size()));
        XlsBytes::u8(out, wide ? 0x01 : 0x00);

        qsizetype done = 0;
        for (;;) {
            qsizetype n = std::min(text.size() - done, run.room() / unit);
            // Readers decode each record's piece on its own, so a surrogate pair must not be cut in two.
            if (wide && done + n < text.size() && n > 1 && text.at(done + n - 1).isHighSurrogate())
                --n;
            const QStringView piece = QStringView(text).mid(done, n);
            if (wide)
                XlsBytes::utf16(out, piece);
            else
                XlsBytes::latin1(out, piece);
            done += n;
            if (done == text.size())
                break;
            // The rest of the characters continue in a new record that starts with their flags byte.
            run.next();
            XlsBytes::u8(out, wide ? 0x01 : 0x00);
        }
    }
    run.end();

    // The body holds at most 1,027 buckets; beyond that (tens of millions of strings) the list is cut
    // short, which only costs a reader its look-up shortcut.
    const qsizetype listed = std::min<qsizetype>(buckets.size(), (XlsBytes::kMaxRecordData - 2) / 8);
    QByteArray body;
    body.reserve(2 + listed * 8);
    XlsBytes::u16(body, static_cast<quint16>(perBucket));
    for (qsizetype b = 0; b < listed; ++b) {
        XlsBytes::u32(body, buckets.at(b).streamPosition);
        XlsBytes::u16(body, buckets.at(b).offsetInRecord);
        XlsBytes::u16(body, 0);
    }
    XlsBytes::record(out, kExtSst, body);
}
