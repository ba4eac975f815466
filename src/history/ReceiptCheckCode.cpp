/*
 * Computes and checks receipt check codes and builds and reads QR texts. FromStored turns a stored
 * row's text into ReceiptCheckValues; CanonicalMessage frames those values, Code keys an
 * HMAC-SHA256 over them with libsodium and keeps the first kLength base32 characters, and Matches
 * recomputes that code to compare it with a typed one. QrText and ParseQrText carry the same
 * values through AmountText and ParseAmount, so a QR text reads back to the values it was made
 * from.
 */
#include "history/ReceiptCheckCode.h"

#include <QDate>
#include <QRegularExpression>
#include <QStringList>

#include <sodium.h>

#include <cmath>

namespace ReceiptCheckCode {

namespace {

const QByteArray kDomain = QByteArrayLiteral("QELVARO-RECEIPT-CHECK-1");

void AppendField(QByteArray &message, const QByteArray &field)
{
    // A 3-byte field gets the prefix 00 00 00 03; with lengths in front, "AB" then "C" and "A"
    // then "BC" frame differently.
    const quint32 length = static_cast<quint32>(field.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        message.append(static_cast<char>((length >> shift) & 0xFF));
    message.append(field);
}

bool IsDate(const QString &text)
{
    // Empty counts as a date so a receipt without one can still be coded.
    return text.isEmpty() || (text.size() == 10 && QDate::fromString(text, QStringLiteral("yyyy-MM-dd")).isValid());
}

// The amount in fen, rounded half away from zero as on paper. Decimal text is read digit by digit, so
// that 0.285 is 29 fen although the nearest double is below 0.285.
qint64 FenOf(const QString &amount)
{
    static const QRegularExpression decimal(QStringLiteral("^([-+]?)(\\d{1,15})(?:\\.(\\d*))?$"));
    // Example "-1.005": fraction "005000" gives 100 + 0 fen, the third digit '5' rounds up to 101,
    // then the sign gives -101. At most 15 integer digits keep the fen within qint64.
    if (const QRegularExpressionMatch match = decimal.match(amount); match.hasMatch()) {
        const QString fraction = match.captured(3) + QStringLiteral("000");
        qint64 fen = match.captured(2).toLongLong() * 100 + fraction.left(2).toLongLong();
        if (fraction.at(2) >= QLatin1Char('5'))
            ++fen;
        return match.captured(1) == QStringLiteral("-") ? -fen : fen;
    }
    bool ok = false;
    const double value = amount.toDouble(&ok);
    // Text the pattern rejects, such as "1e3", falls back to a double (100000 fen); unparsable,
    // infinite or too large text gives 0.
    return ok && std::isfinite(value) && std::abs(value) < 1e15 ? std::llround(value * 100.0) : 0;
}

} // namespace

ReceiptCheckValues FromStored(const QString &number, const QString &receiptDate, const QString &realTotal)
{
    ReceiptCheckValues values;
    values.number = number;
    const QString day = receiptDate.trimmed().left(10);
    // An invalid day becomes an empty date and is coded like a receipt without one.
    values.date = IsDate(day) ? day : QString();
    values.fen = FenOf(realTotal.trimmed());
    return values;
}

QByteArray CanonicalMessage(const ReceiptCheckValues &values)
{
    QByteArray message = kDomain;
    AppendField(message, values.number.toUtf8());
    AppendField(message, values.date.toUtf8());
    AppendField(message, QByteArray::number(values.fen));
    return message;
}

QString Code(const QByteArray &secret, const ReceiptCheckValues &values)
{
    // A failed sodium_init yields an empty code, which Matches treats as no match.
    if (secret.isEmpty() || sodium_init() < 0)
        return {};
    const QByteArray message = CanonicalMessage(values);
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(secret.constData()),
                                static_cast<size_t>(secret.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(message.constData()),
                                  static_cast<unsigned long long>(message.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    // 32 MAC bytes give 52 base32 characters; the first 10 carry 50 bits of the MAC.
    return Base32(QByteArray(reinterpret_cast<const char *>(mac), sizeof mac)).left(kLength);
}

QString Normalized(const QString &code)
{
    QString text = code.toUpper();
    // Example: "abcd-efgh 12" becomes "ABCDEFGH12".
    text.remove(QRegularExpression(QStringLiteral("[\\s\\-]")));
    return text;
}

bool Matches(const QByteArray &secret, const ReceiptCheckValues &values, const QString &code)
{
    const QByteArray expected = Code(secret, values).toLatin1();
    const QByteArray given = Normalized(code).toUtf8();
    // The size test comes first because sodium_memcmp compares a fixed length, taking the same
    // time wherever the bytes differ.
    if (expected.isEmpty() || given.size() != expected.size())
        return false;
    return sodium_memcmp(expected.constData(), given.constData(), static_cast<size_t>(expected.size())) == 0;
}

QString AmountText(qint64 fen)
{
    // Negating as unsigned keeps the most negative qint64 from overflowing; -305 gives "-3.05".
    const quint64 magnitude = fen < 0 ? 0 - static_cast<quint64>(fen) : static_cast<quint64>(fen);
    return (fen < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

bool ParseAmount(const QString &text, qint64 *fen)
{
    // Exactly two decimals and no plus sign, as AmountText writes them: "3.5" and "+3.00" are
    // rejected.
    static const QRegularExpression pattern(QStringLiteral("^(-?)(\\d{1,15})\\.(\\d{2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    const qint64 value = match.captured(2).toLongLong() * 100 + match.captured(3).toLongLong();
    *fen = match.captured(1).isEmpty() ? value : -value;
    return true;
}

QString QrText(const ReceiptCheckValues &values, const QString &code)
{
    return QStringList{kQrPrefix, values.number, values.date, AmountText(values.fen), code}.join(QLatin1Char('|'));
}

bool ParseQrText(const QString &text, ReceiptCheckValues *values, QString *code)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('|'));
    if (parts.size() < 5 || parts.first().compare(kQrPrefix, Qt::CaseInsensitive) != 0)
        return false;
    ReceiptCheckValues read;
    // Everything between the prefix and the last three fields is the number:
    // "<prefix>|a|b|<date>|<amount>|<code>" gives "a|b".
    read.number = parts.mid(1, parts.size() - 4).join(QLatin1Char('|'));
    read.date = parts.at(parts.size() - 3);
    if (read.number.isEmpty() || !IsDate(read.date) || !ParseAmount(parts.at(parts.size() - 2), &read.fen))
        return false;
    *values = read;
    *code = parts.last();
    return true;
}

QString Base32(const QByteArray &bytes)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    QString text;
    quint32 buffer = 0;
    int bits = 0;
    for (const char byte : bytes) {
        buffer = (buffer << 8) | static_cast<unsigned char>(byte);
        bits += 8;
        while (bits >= 5) {
            text.append(QLatin1Char(alphabet[(buffer >> (bits - 5)) & 31]));
            bits -= 5;
        }
    }
    // Leftover bits are padded with zeros on the right to make a last character.
    if (bits > 0)
        text.append(QLatin1Char(alphabet[(buffer << (5 - bits)) & 31]));
    return text;
}

} // namespace ReceiptCheckCode
