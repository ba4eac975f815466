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
    // When the scheme cannot be read, or its row is damaged, nothing is drawn or stored and the
    // result is empty; LastDrawFailure() says which.
    QString GetNewReceiptNO();

    // Why the last draw gave no number, and whether a later draw can do better by itself.
    enum class DrawFailure {
        None,
        Unreadable,    // the row could not be read (the file held by another program, ...): try again
        SchemeDamaged, // no row, or its width or counter is not a whole number that fits: save the
                       // scheme in the numbering dialog (or restore a backup)
        FileDamaged,   // the data file is damaged: restore a backup
    };
    DrawFailure LastDrawFailure() const { return m_failure; }

    // True when a receipt (valid, void or in the recycle bin) already has `number`.
    bool ReceiptNOExists(const QString &number);

    // Reads the table's row into the record; false when it cannot be read. A missing row, or a width
    // or counter that is not a whole number from 0 up that fits the record, marks the scheme damaged:
    // what can be read is loaded (the rest as 0), so the numbering dialog shows it and can be saved
    // over it, but no number is drawn from it.
    bool LoadScheme();

    QDateTime now() const { return m_clock(); }

    // prefix + date part + counter padded to `width` (never cut; a width above kMaxWidth pads to
    // kMaxWidth, so a bad stored or typed width cannot build a huge text). A pattern of only blanks gives
    // no date part; otherwise it is applied exactly as stored, blanks included.
    static QString BuildNumber(const QString &prefix, const QString &pattern, qint64 counter, int width,
                               const QDateTime &moment);

    // The moment in a date pattern: yyyy/yy year, MM month, dd day, HH hour, mm minutes when it
    // follows an hour (month elsewhere), nn minutes, ss seconds, ZZZ milliseconds; letters in
    // either case; text in quotes and every other character is copied.
    static QString FormatDatePattern(const QString &pattern, const QDateTime &moment);

    // What the numbering dialog holds when "保存" is pressed.
    struct SchemeInput
    {
        QString prefix;
        QString pattern;
        QString width;
        QString counter;
        bool overAgain = false;
    };
    enum class SchemeSave { Saved, NotPermitted, InvalidNumber, Failed };

    // Stores the scheme for `user`: ordinary users are refused; the counter is written only for the
    // super administrator (for anyone else the running counter is left as it stands, so a save never
    // sets it back), or where the stored one is damaged and there is nothing to set back. A missing
    // row is made anew. `error` names a width or counter that is not a whole number.
    SchemeSave SaveScheme(const TUser &user, const SchemeInput &input, QString *error);

    // The dialog's preview: blanks around the prefix dropped, an empty counter or width counts as 0;
    // no width growth, daily restart or existence test.
    static QString Preview(const QString &prefix, const QString &pattern, const QString &counter, const QString &width,
                           const QDateTime &moment);
    // The counter's width: at least 2 and at most kMaxWidth (a 32-bit counter has 10 digits; more
    // only pads with zeros, and a huge width would build huge numbers).
    static constexpr int kMaxWidth = 12;
    static bool IsValidWidth(const QString &width);
    // "必须填写<caption>一个大于或等于2的数字", or "<caption>不能大于12" for a width above the limit,
    // with the width field's caption as shown.
    static QString WidthMessage(const QString &caption, const QString &width = QString());
    static QString NotPermittedText() { return QStringLiteral("只有管理员才能修改单据编号"); }

private:
    struct StoredRow
    {
        bool found = false;
        bool widthSound = false;
        bool counterSound = false;
        bool damaged() const { return !found || !widthSound || !counterSound; }
    };
    // Reads the row into `scheme`; false when the query fails (already reported).
    bool ReadScheme(TReceiptNo &scheme, StoredRow &row);

    ADOHelper &m_db;
    TReceiptNo &m_record;
    Clock m_clock;
    bool m_schemeDamaged = false;
    DrawFailure m_failure = DrawFailure::None;
};
