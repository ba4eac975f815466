#include "journal/JournalRow.h"

#include <sodium.h>

#include <QtEndian>

namespace JournalHash {

namespace {

constexpr char kVersionMark[] = {'Q', 'J', '1', '\0'};

void AppendText(QByteArray &bytes, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const quint32 length = qToBigEndian(static_cast<quint32>(utf8.size()));
    bytes.append(reinterpret_cast<const char *>(&length), sizeof length);
    bytes.append(utf8);
}

} // namespace

void AppendContent(QByteArray &bytes, const JournalRow &row)
{
    bytes.append(kVersionMark, sizeof kVersionMark);
    for (const QString *text : {&row.eventTime, &row.user, &row.desk, &row.event, &row.receiptNo, &row.details})
        AppendText(bytes, *text);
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
    thread_local QByteArray bytes;
    bytes.clear();
    AppendContent(bytes, row);
    bytes.append(previousHash);
    return Sha256(bytes);
}

} // namespace JournalHash
