#pragma once

#include "storage/Records.h"

#include <QDateTime>
#include <QString>

#include <functional>

class ADOHelper;

// Receipt numbers: the configured prefix, the moment of the draw in the configured date pattern,
// and a running counter padded with zeros. The scheme and the counter live in the one row of
// tb_ReceiptNO. A number is only proposed here; it is taken once a receipt is saved under it.
class ReceiptNumbering
{
public:
    using Clock = std::function<QDateTime()>;

    // `record` is the program-wide numbering record, refilled from the table at every draw.
    ReceiptNumbering(ADOHelper &db, TReceiptNo &record, Clock clock = &QDateTime::currentDateTime);

    // Draws the next free number and stores NumLong, CurrDay and CurrNum. Shows no message of its
    // own; failures are reported by the database access, and a failed store still returns the number.
    QString GetNewReceiptNO();

    // True when a receipt (valid, void or in the recycle bin) already has `number`.
    bool ReceiptNOExists(const QString &number);

    // Reads the table's row into the record; false when it cannot be read.
    bool LoadScheme();

    QDateTime now() const { return m_clock(); }

    // prefix + date part + counter padded to `width` (never cut). A pattern of only blanks gives
    // no date part; otherwise it is applied exactly as stored, blanks included.
    static QString BuildNumber(const QString &prefix, const QString &pattern, qint64 counter, int width,
                               const QDateTime &moment);

    // The moment in a date pattern: yyyy/yy year, MM month, dd day, HH hour, mm minutes when it
    // follows an hour (month elsewhere), nn minutes, ss seconds, ZZZ milliseconds; letters in
    // either case; text in quotes and every other character is copied.
    static QString FormatDatePattern(const QString &pattern, const QDateTime &moment);

private:
    ADOHelper &m_db;
    TReceiptNo &m_record;
    Clock m_clock;
};
