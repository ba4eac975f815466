#pragma once

#include <QByteArray>
#include <QString>

// What one journal row says. The hash covers these texts and the previous row's hash, in a fixed
// byte form (see RowHash): the same on every engine and whatever position the row is stored at.
struct JournalRow
{
    qint64 seq = 0;
    QString eventTime; // yyyy-MM-dd HH:mm:ss
    QString user;
    QString desk; // the computer's host name
    QString event;
    QString receiptNo; // empty when the event concerns no receipt
    QString details;
};

namespace JournalHash {

// Appends the row's texts to `bytes` in the hashed form: a version mark, then each text as its
// UTF-8 length (4 bytes, big-endian) and its UTF-8 bytes, in the order of the struct.
void AppendContent(QByteArray &bytes, const JournalRow &row);

// SHA-256 over the row's content followed by the previous row's hash (32 bytes; none for the first
// row). 32 bytes.
QByteArray RowHash(const JournalRow &row, const QByteArray &previousHash);

// SHA-256 of `bytes` (the hash alone).
QByteArray Sha256(const QByteArray &bytes);

} // namespace JournalHash
