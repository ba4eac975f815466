#pragma once

#include <QByteArray>
#include <QString>

// The check code printed on a receipt, and the text of the receipt's QR code.
//
// The code is the first 10 characters of the RFC 4648 base32 form (upper case, no padding) of
// HMAC-SHA256, keyed with the database's secret, over the receipt number, its date and the amount
// received. The HMAC's message is the canonical encoding below, so that no two different receipts
// can share it:
//
//   "QELVARO-RECEIPT-CHECK-1", then for each of number, date, amount: its length in bytes as 4 bytes
//   (big-endian), then its UTF-8 bytes. The number as stored; the date "yyyy-MM-dd" (empty when the
//   receipt has none); the amount in fen as a whole number in decimal ("123450" for 1234.50).
//
// The QR code holds "QELVARO1|<number>|<yyyy-MM-dd>|<amount>|<code>", the amount with two decimals
// ("1234.50"). The number may itself hold "|": date, amount and code are the last three fields.
struct ReceiptCheckValues
{
    QString number;
    QString date;   // yyyy-MM-dd, or empty
    qint64 fen = 0; // the amount received, in hundredths

    bool operator==(const ReceiptCheckValues &other) const = default;
};

namespace ReceiptCheckCode {

inline constexpr int kLength = 10;
inline const QString kQrPrefix = QStringLiteral("QELVARO1");

// The values of a stored receipt: its ReceiptDate ("yyyy-MM-dd HH:mm:ss") and RealTotal as read.
ReceiptCheckValues FromStored(const QString &number, const QString &receiptDate, const QString &realTotal);

QByteArray CanonicalMessage(const ReceiptCheckValues &values);
// Empty when there is no secret.
QString Code(const QByteArray &secret, const ReceiptCheckValues &values);
// Whether `code` (as typed: any letter case, blanks and hyphens ignored) is the code of `values`.
bool Matches(const QByteArray &secret, const ReceiptCheckValues &values, const QString &code);
// A typed code in the printed form: upper case, without blanks and hyphens.
QString Normalized(const QString &code);

QString AmountText(qint64 fen);
// "1234.50", "-3.00": false for anything else.
bool ParseAmount(const QString &text, qint64 *fen);

QString QrText(const ReceiptCheckValues &values, const QString &code);
// Reads a QR text back; false when it is not one.
bool ParseQrText(const QString &text, ReceiptCheckValues *values, QString *code);

// RFC 4648 base32, upper case, without padding.
QString Base32(const QByteArray &bytes);

} // namespace ReceiptCheckCode
