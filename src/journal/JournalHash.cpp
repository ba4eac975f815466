/*
 * Builds the byte form each journal row is hashed in, hashes it with libsodium's SHA-256 and reads
 * the form back into texts. AppendContent works from strings and AppendContentUtf8 from UTF-8
 * bytes already at hand. Both lay out the same version mark followed by length-prefixed texts, so
 * a row hashes the same through either. RowHash links a row to the one before it by hashing its
 * form followed by the previous hash.
 */
#include "journal/JournalHash.h"

#include <sodium.h>

#include <QtEndian>

#include <cstring>

namespace JournalHash {

namespace {

// Four bytes including the trailing zero, all of them hashed. ContentTexts rejects content that
// does not start with them.
constexpr char kVersionMark[] = {'Q', 'J', '1', '\0'};

constexpr qsizetype kLengthBytes = 4;

// Writes one text's length (big-endian) and its UTF-8 bytes at `to`; returns the end.
char *PutText(char *to, QByteArrayView utf8)
{
    // For "ab" this writes 00 00 00 02 and then the two bytes, and returns to plus 6.
    qToBigEndian(static_cast<quint32>(utf8.size()), to);
    if (!utf8.isEmpty())
        std::memcpy(to + kLengthBytes, utf8.data(), static_cast<std::size_t>(utf8.size()));
    return to + kLengthBytes + utf8.size();
}

void AppendText(QByteArray &bytes, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const qsizetype at = bytes.size();
    bytes.resize(at + kLengthBytes + utf8.size());
    PutText(bytes.data() + at, utf8);
}

} // namespace

void AppendContent(QByteArray &bytes, const JournalRow &row)
{
    bytes.append(kVersionMark, sizeof kVersionMark);
    for (const QString *text : {&row.eventTime, &row.user, &row.desk, &row.event, &row.receiptNo, &row.details})
        AppendText(bytes, *text);
}

void AppendContentUtf8(QByteArray &bytes, const std::array<QByteArrayView, kTexts> &utf8)
{
    // The total is computed first so the buffer grows only once for the whole row.
    qsizetype size = sizeof kVersionMark;
    for (const QByteArrayView text : utf8)
        size += kLengthBytes + text.size();
    const qsizetype at = bytes.size();
    bytes.resize(at + size);
    char *to = bytes.data() + at;
    std::memcpy(to, kVersionMark, sizeof kVersionMark);
    to += sizeof kVersionMark;
    for (const QByteArrayView text : utf8)
        to = PutText(to, text);
}

JournalRow ContentTexts(QByteArrayView content)
{
    JournalRow row;
    if (!content.startsWith(QByteArrayView(kVersionMark, sizeof kVersionMark)))
        return row;
    qsizetype at = sizeof kVersionMark;
    for (QString *text : {&row.eventTime, &row.user, &row.desk, &row.event, &row.receiptNo, &row.details}) {
        // Each check compares the remaining size with what is needed, so a huge stored length
        // cannot overflow at. Any short or truncated form gives an empty row, never a partial one.
        if (content.size() - at < kLengthBytes)
            return JournalRow();
        const auto length = static_cast<qsizetype>(qFromBigEndian<quint32>(content.data() + at));
        at += kLengthBytes;
        if (content.size() - at < length)
            return JournalRow();
        *text = QString::fromUtf8(content.sliced(at, length));
        at += length;
    }
    return row;
}

bool IsSha256Of(QByteArrayView hash, QByteArrayView bytes)
{
    unsigned char made[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(made, reinterpret_cast<const unsigned char *>(bytes.data()),
                       static_cast<unsigned long long>(bytes.size()));
    // A hash of any other length, such as the marker bytes written for bad hex, never compares
    // equal.
    return hash.size() == static_cast<qsizetype>(sizeof made) && std::memcmp(hash.data(), made, sizeof made) == 0;
}

QByteArray Sha256(const QByteArray &bytes)
{
    QByteArray hash(crypto_hash_sha256_BYTES, Qt::Uninitialized);
    crypto_hash_sha256(reinterpret_cast<unsigned char *>(hash.data()),
                       reinterpret_cast<const unsigned char *>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return hash;
}

QByteArray RowHash(const JournalRow &row, const QByteArray &previousHash)
{
    // Each thread reuses its own buffer, which is cleared on every call.
    thread_local QByteArray bytes;
    bytes.clear();
    AppendContent(bytes, row);
    bytes.append(previousHash);
    return Sha256(bytes);
}

} // namespace JournalHash
