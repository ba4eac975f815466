/*
 * Tests of the receipt check code: a base32 encoder, a code computed as an HMAC of a secret over
 * the canonical encoding of a receipt's number, date and amount in fen, matching of typed codes,
 * conversion of stored database strings into those values, and a bar-separated QR text built from
 * and parsed back into them. Every code test uses the one fixed 32-byte key from Secret() and,
 * where a typical receipt is needed, the shared kReceipt. Data-driven slots get their rows from
 * the `_data` slot of the same name through QFETCH, and each slot runs alone with no shared state.
 */
#include "history/ReceiptCheckCode.h"

#include <QTest>

namespace {

// Builds the fixed test key, bytes 0 to 31 in order, so the expected codes below can be
// reproduced; each call returns a new array that the caller may change.
QByteArray Secret()
{
    QByteArray secret;
    for (int i = 0; i < 32; ++i)
        secret.append(static_cast<char>(i));
    return secret;
}

// Number, date and amount in fen: 123450 fen is the 1234.50 that the "plain" QR row prints.
const ReceiptCheckValues kReceipt{QStringLiteral("NO20190311-0042"), QStringLiteral("2019-03-11"), 123450};

} // namespace

class ReceiptCheckCodeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void base32FollowsTheStandard_data();
    void base32FollowsTheStandard();
    void codeIsTheHmacOfTheCanonicalValues_data();
    void codeIsTheHmacOfTheCanonicalValues();
    void everyOneCharacterChangeIsRefused();
    void encodingIsUnambiguous();
    void storedValuesAreRead_data();
    void storedValuesAreRead();
    void qrTextRoundTrips_data();
    void qrTextRoundTrips();
    void malformedQrTextsAreRefused_data();
    void malformedQrTextsAreRefused();
};

void ReceiptCheckCodeTest::base32FollowsTheStandard_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // RFC 4648, section 10, without the padding.
    QTest::newRow("empty") << QByteArray() << QString();
    // One byte is 8 bits, so it gives two characters: 5 bits, then the last 3 bits filled out with
    // zeros to 5.
    QTest::newRow("f") << QByteArray("f") << QStringLiteral("MY");
    QTest::newRow("fo") << QByteArray("fo") << QStringLiteral("MZXQ");
    QTest::newRow("foo") << QByteArray("foo") << QStringLiteral("MZXW6");
    QTest::newRow("foob") << QByteArray("foob") << QStringLiteral("MZXW6YQ");
    QTest::newRow("fooba") << QByteArray("fooba") << QStringLiteral("MZXW6YTB");
    QTest::newRow("foobar") << QByteArray("foobar") << QStringLiteral("MZXW6YTBOI");
    // Five 0xff bytes are 40 bits, exactly eight 5-bit groups of all ones, and each maps to '7',
    // the alphabet's last symbol, so no partial group arises.
    QTest::newRow("high bytes") << QByteArray("\xff\xff\xff\xff\xff", 5) << QStringLiteral("77777777");
}

void ReceiptCheckCodeTest::base32FollowsTheStandard()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ReceiptCheckCode::Base32(bytes), text);
}

void ReceiptCheckCodeTest::codeIsTheHmacOfTheCanonicalValues_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("code");
    // Computed apart from the program (Python's hmac and base64 over the documented encoding).
    QTest::newRow("plain") << kReceipt.number << kReceipt.date << kReceipt.fen << QStringLiteral("TP3VJMKTGP");
    // Mixes a bar inside the number, an empty date and a negative amount, all of which the
    // canonical encoding must carry without ambiguity.
    QTest::newRow("Chinese, bar, no date, negative")
        << QStringLiteral("收据|7") << QString() << qint64(-300) << QStringLiteral("4FHYFPSJD4");
}

void ReceiptCheckCodeTest::codeIsTheHmacOfTheCanonicalValues()
{
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(qint64, fen);
    QFETCH(QString, code);
    const ReceiptCheckValues values{number, date, fen};
    QCOMPARE(ReceiptCheckCode::Code(Secret(), values), code);
    QVERIFY(ReceiptCheckCode::Matches(Secret(), values, code));
    // Another database's secret gives another code; no secret gives none and matches nothing.
    QByteArray other = Secret();
    // Changing only the first key byte must change the code, so every byte of the key counts.
    other[0] = 'x';
    QVERIFY(ReceiptCheckCode::Code(other, values) != code);
    QVERIFY(!ReceiptCheckCode::Matches(other, values, code));
    // An empty key yields an empty code rather than a code computed over an empty key.
    QVERIFY(ReceiptCheckCode::Code(QByteArray(), values).isEmpty());
    QVERIFY(!ReceiptCheckCode::Matches(QByteArray(), values, code));
}

void ReceiptCheckCodeTest::everyOneCharacterChangeIsRefused()
{
    const QString code = ReceiptCheckCode::Code(Secret(), kReceipt);
    // The code's length is fixed; with a 10-character code, left(9) below is one too short.
    QCOMPARE(code.size(), ReceiptCheckCode::kLength);
    // As read by eye and typed: any case, in groups.
    QVERIFY(ReceiptCheckCode::Matches(Secret(), kReceipt, code.toLower()));
    // Split 5 + 5 with spaces and a hyphen, as a person might type it.
    QVERIFY(ReceiptCheckCode::Matches(Secret(), kReceipt, code.left(5) + QStringLiteral(" - ") + code.mid(5)));

    // The 32 base32 symbols plus 0, 1, 8 and 9, which lie outside that alphabet; every
    // substitution at every position must be refused.
    const QString characters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ2345670189");
    int refused = 0;
    for (int position = 0; position < code.size(); ++position) {
        for (const QChar c : characters) {
            if (c == code.at(position))
                continue;
            QString changed = code;
            changed[position] = c;
            QVERIFY2(!ReceiptCheckCode::Matches(Secret(), kReceipt, changed), qPrintable(changed));
            ++refused;
        }
    }
    // With a 10-character code and 36 candidates: 10 × 35 = 350 refusals, which shows no position
    // or character was skipped.
    QCOMPARE(refused, code.size() * (characters.size() - 1));
    // Too short, too long, empty.
    QVERIFY(!ReceiptCheckCode::Matches(Secret(), kReceipt, code.left(9)));
    QVERIFY(!ReceiptCheckCode::Matches(Secret(), kReceipt, code + QLatin1Char('A')));
    QVERIFY(!ReceiptCheckCode::Matches(Secret(), kReceipt, QString()));
}

void ReceiptCheckCodeTest::encodingIsUnambiguous()
{
    // Values that would run together in a plain concatenation give different messages and codes.
    const QList<ReceiptCheckValues> similar = {
        {QStringLiteral("12"), QString(), 3},
        {QStringLiteral("1"), QString(), 23},
        {QStringLiteral("1"), QStringLiteral("2019-03-11"), 3},
        {QStringLiteral("12019-03-11"), QString(), 3},
        {QStringLiteral("A|2019-03-11"), QStringLiteral("2019-03-11"), 3},
    };
    QSet<QByteArray> messages;
    QSet<QString> codes;
    for (const ReceiptCheckValues &values : similar) {
        messages.insert(ReceiptCheckCode::CanonicalMessage(values));
        codes.insert(ReceiptCheckCode::Code(Secret(), values));
    }
    // The sets drop duplicates, so equal sizes prove all five messages and codes distinct; for
    // example, "12" with 3 and "1" with 23 would both run together as "123".
    QCOMPARE(messages.size(), similar.size());
    QCOMPARE(codes.size(), similar.size());
    // Each value changed alone changes the code.
    ReceiptCheckValues number = kReceipt;
    number.number += QLatin1Char('1');
    ReceiptCheckValues date = kReceipt;
    date.date = QStringLiteral("2019-03-12");
    ReceiptCheckValues amount = kReceipt;
    amount.fen += 1;
    // Each variant differs from kReceipt in just one field, so the original code must match none
    // of them.
    for (const ReceiptCheckValues &changed : {number, date, amount})
        QVERIFY(!ReceiptCheckCode::Matches(Secret(), changed, ReceiptCheckCode::Code(Secret(), kReceipt)));
}

void ReceiptCheckCodeTest::storedValuesAreRead_data()
{
    QTest::addColumn<QString>("receiptDate");
    QTest::addColumn<QString>("realTotal");
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint64>("fen");
    QTest::newRow("date-time and decimals") << QStringLiteral("2019-03-11 14:05:09") << QStringLiteral("1234.5")
                                            << QStringLiteral("2019-03-11") << qint64(123450);
    QTest::newRow("whole amount") << QStringLiteral("2019-03-11") << QStringLiteral("700")
                                  << QStringLiteral("2019-03-11") << qint64(70000);
    // 0.285 has no exact binary form and 0.285 × 100 comes out just under 28.5 in a double, yet
    // the row expects 29, so the amount must not simply be truncated after scaling.
    QTest::newRow("binary fraction rounds to the fen")
        << QStringLiteral("2019-03-11 00:00:00") << QStringLiteral("0.285") << QStringLiteral("2019-03-11")
        << qint64(29);
    QTest::newRow("negative") << QStringLiteral("2019-12-31 23:59:59") << QStringLiteral("-15.05")
                              << QStringLiteral("2019-12-31") << qint64(-1505);
    // -12.345 becomes -1235, not -1234: a half fen rounds away from zero on the negative side too.
    QTest::newRow("half a fen rounds away from zero")
        << QStringLiteral("2019-03-11") << QStringLiteral("-12.345") << QStringLiteral("2019-03-11") << qint64(-1235);
    QTest::newRow("exponent form") << QStringLiteral("2019-03-11") << QStringLiteral("1.5e2")
                                   << QStringLiteral("2019-03-11") << qint64(15000);
    QTest::newRow("no date, no amount") << QString() << QString() << QString() << qint64(0);
    // An unreadable date or amount gives the same result as an empty one, an empty date and 0 fen,
    // rather than a failure.
    QTest::newRow("not a date") << QStringLiteral("yesterday") << QStringLiteral("abc") << QString() << qint64(0);
}

void ReceiptCheckCodeTest::storedValuesAreRead()
{
    QFETCH(QString, receiptDate);
    QFETCH(QString, realTotal);
    QFETCH(QString, date);
    QFETCH(qint64, fen);
    // FromStored takes the raw ReceiptDate and total strings; as the rows show, it keeps only the
    // date part of a date-time.
    const ReceiptCheckValues values = ReceiptCheckCode::FromStored(QStringLiteral("N1"), receiptDate, realTotal);
    QCOMPARE(values.number, QStringLiteral("N1"));
    QCOMPARE(values.date, date);
    QCOMPARE(values.fen, fen);
}

void ReceiptCheckCodeTest::qrTextRoundTrips_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("date");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("text");
    // Fields follow the prefix in order; the amount is printed from fen with exactly two decimals:
    // 123450 gives 1234.50, -5 gives -0.05 and 0 gives 0.00.
    QTest::newRow("plain") << kReceipt.number << kReceipt.date << kReceipt.fen
                           << QStringLiteral("QELVARO1|NO20190311-0042|2019-03-11|1234.50|TP3VJMKTGP");
    QTest::newRow("bars in the number, no date, negative")
        << QStringLiteral("收据|7|") << QString() << qint64(-5) << QStringLiteral("QELVARO1|收据|7|||-0.05|");
    QTest::newRow("zero") << QStringLiteral("0") << QStringLiteral("2000-02-29") << qint64(0)
                          << QStringLiteral("QELVARO1|0|2000-02-29|0.00|");
}

void ReceiptCheckCodeTest::qrTextRoundTrips()
{
    QFETCH(QString, number);
    QFETCH(QString, date);
    QFETCH(qint64, fen);
    QFETCH(QString, text);
    const ReceiptCheckValues values{number, date, fen};
    const QString code = ReceiptCheckCode::Code(Secret(), values);
    // Only "plain" spells out its code; rows ending in a bar leave it off, and the code computed
    // at run time is appended here.
    QCOMPARE(ReceiptCheckCode::QrText(values, code), text + (text.endsWith(QLatin1Char('|')) ? code : QString()));
    ReceiptCheckValues read;
    QString readCode;
    // The text QrText built is parsed, not the expected string, so the round trip checks the
    // builder and the parser together.
    QVERIFY(ReceiptCheckCode::ParseQrText(ReceiptCheckCode::QrText(values, code), &read, &readCode));
    QCOMPARE(read, values);
    QCOMPARE(readCode, code);
}

void ReceiptCheckCodeTest::malformedQrTextsAreRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    // Each row breaks one rule that the parser enforces: the exact prefix, five fields, a
    // non-empty number, a real calendar date without a time, and an amount with exactly two
    // decimals and no grouping or money sign.
    QTest::newRow("another prefix") << QStringLiteral("QELVARO2|N1|2019-03-11|1.00|TP3VJMKTGP");
    QTest::newRow("too few fields") << QStringLiteral("QELVARO1|N1|2019-03-11|TP3VJMKTGP");
    QTest::newRow("no number") << QStringLiteral("QELVARO1||2019-03-11|1.00|TP3VJMKTGP");
    QTest::newRow("bad date") << QStringLiteral("QELVARO1|N1|2019-02-30|1.00|TP3VJMKTGP");
    QTest::newRow("date with time") << QStringLiteral("QELVARO1|N1|2019-03-11 10:00|1.00|TP3VJMKTGP");
    QTest::newRow("one decimal") << QStringLiteral("QELVARO1|N1|2019-03-11|1.0|TP3VJMKTGP");
    QTest::newRow("no decimals") << QStringLiteral("QELVARO1|N1|2019-03-11|100|TP3VJMKTGP");
    QTest::newRow("grouped amount") << QStringLiteral("QELVARO1|N1|2019-03-11|1,000.00|TP3VJMKTGP");
    QTest::newRow("money sign") << QStringLiteral("QELVARO1|N1|2019-03-11|¥1.00|TP3VJMKTGP");
}

void ReceiptCheckCodeTest::malformedQrTextsAreRefused()
{
    QFETCH(QString, text);
    ReceiptCheckValues values;
    QString code;
    QVERIFY(!ReceiptCheckCode::ParseQrText(text, &values, &code));
}

// Runs the tests with a QCoreApplication, since no widgets are needed.
QTEST_GUILESS_MAIN(ReceiptCheckCodeTest)
#include "ReceiptCheckCodeTest.moc"
