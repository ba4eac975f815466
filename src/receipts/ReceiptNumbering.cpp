/*
 * Turns the single tb_ReceiptNO row into receipt numbers. ReadScheme fills a TReceiptNo plus
 * soundness flags, and LoadScheme copies them into the shared record and remembers whether the row
 * is damaged. GetNewReceiptNO reloads, refuses a damaged scheme, applies width growth and the
 * daily restart, then skips numbers already used in tb_ReceiptMain before storing width, day and
 * counter. BuildNumber and FormatDatePattern are pure text builders shared by the draw and the
 * dialog's Preview. SaveScheme checks permission and dialog text, journals each changed field and
 * then inserts or updates the row.
 */
#include "receipts/ReceiptNumbering.h"

#include "journal/Journal.h"
#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "storage/DataFileProblem.h"
#include "storage/Schema.h"
#include "users/Permissions.h"

#include <algorithm>
#include <limits>

namespace {

// Pads on the left but never cuts: Padded(7, 4) gives "0007", Padded(12345, 4) gives "12345", and
// width 0 gives the plain number.
QString Padded(qint64 value, int width)
{
    return QString::number(value).rightJustified(width, QLatin1Char('0'));
}

// An integer that grows with each calendar day, so two days can be compared with > as
// GetNewReceiptNO does.
int DayNumber(const QDate &date)
{
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// A stored whole number from 0 up that fits the record's 32-bit field (not text, null or a fraction).
bool StoredCount(const QVariant &value, int *out)
{
    // Only a value the driver hands back as LongLong counts. Text, null, a fraction or any other
    // type marks the field unsound and leaves `out` untouched.
    if (value.typeId() != QMetaType::LongLong)
        return false;
    const qlonglong number = value.toLongLong();
    // A negative value, or one above the int maximum that the record field can hold, is rejected.
    if (number < 0 || number > std::numeric_limits<int>::max())
        return false;
    *out = static_cast<int>(number);
    return true;
}

} // namespace

ReceiptNumbering::ReceiptNumbering(ADOHelper &db, TReceiptNo &record, Clock clock)
    : m_db(db)
    , m_record(record)
    , m_clock(std::move(clock))
{}

// Walks the pattern in runs of one letter, ignoring case. For "yyyyMMddHHmm" the runs are yyyy,
// MM, dd, HH and mm, and because mm directly follows the hour it gives minutes rather than the
// month.
QString ReceiptNumbering::FormatDatePattern(const QString &pattern, const QDateTime &moment)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    QString out;
    bool afterHour = false;
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        // Quoted text is copied without its quotes. An empty pair adds nothing, and an unclosed
        // quote copies the rest of the pattern.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const int close = pattern.indexOf(c, i + 1);
            const int end = close < 0 ? pattern.size() : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        const QChar letter = c.toLower();
        int run = 1;
        while (i + run < pattern.size() && pattern.at(i + run).toLower() == letter)
            ++run;
        bool hour = false;
        switch (letter.unicode()) {
        case 'y':
            // A run of one or two gives the two-digit year. Three or more, "yyy" included, give
            // four digits.
            out += run <= 2 ? Padded(date.year() % 100, 2) : Padded(date.year(), 4);
            break;
        case 'm':
            out += afterHour ? Padded(time.minute(), run >= 2 ? 2 : 1) : Padded(date.month(), run >= 2 ? 2 : 1);
            break;
        case 'd':
            out += Padded(date.day(), run >= 2 ? 2 : 1);
            break;
        case 'h':
            out += Padded(time.hour(), run >= 2 ? 2 : 1);
            hour = true;
            break;
        case 'n':
            out += Padded(time.minute(), run >= 2 ? 2 : 1);
            break;
        case 's':
            out += Padded(time.second(), run >= 2 ? 2 : 1);
            break;
        case 'z':
            // Only three or more z give three padded digits, so "zz" prints the milliseconds
            // unpadded.
            out += Padded(time.msec(), run >= 3 ? 3 : 1);
            break;
        default:
            // Copies the whole run of a non-letter character, such as "--", unchanged.
            out += pattern.mid(i, run);
            i += run;
            continue; // literal characters do not break "mm after an hour"
        }
        // Only an hour run sets the flag, and any other letter run clears it. "HH:mm" therefore
        // gives minutes, but "HHddmm" gives the month.
        afterHour = hour;
        i += run;
    }
    return out;
}

QString ReceiptNumbering::BuildNumber(const QString &prefix, const QString &pattern, qint64 counter, int width,
                                      const QDateTime &moment)
{
    // A pattern of blanks alone adds no date part. Any other pattern is passed untrimmed, so its
    // blanks are copied as literals.
    const QString datePart = pattern.trimmed().isEmpty() ? QString() : FormatDatePattern(pattern, moment);
    // Width 20 pads to 12 digits, and a negative width pads to nothing.
    return prefix + datePart + Padded(counter, std::clamp(width, 0, kMaxWidth));
}

bool ReceiptNumbering::ReceiptNOExists(const QString &number)
{
    return m_db.Exists(Table::ReceiptMain, QStringLiteral("ReceiptNO"), number);
}

bool ReceiptNumbering::ReadScheme(TReceiptNo &scheme, StoredRow &row)
{
    QueryResult query;
    // Reads the whole table, but only row 0 is used.
    if (!m_db.GetQuery(query, QStringLiteral("select CustomText, FormatDate, NumLong, OverAgain, CurrDay, CurrNum\n"
                                             "from tb_ReceiptNO")))
        return false;
    // Both outputs are reset first, so a missing row leaves empty texts, zero numbers and found
    // false.
    scheme = TReceiptNo{};
    row = StoredRow{};
    row.found = !query.isEmpty();
    if (!row.found)
        return true;
    scheme.CustomText = query.text(0, 0);
    scheme.FormatDate = query.text(0, 1);
    row.widthSound = StoredCount(query.value(0, 2), &scheme.NumLong);
    // Any nonzero value reads as true, which covers the -1 that SaveScheme stores for "yes".
    scheme.OverAgain = query.value(0, 3).toLongLong() != 0;
    // Only the daily restart looks at the day, and every draw writes it: one that cannot be read
    // counts as no day yet.
    scheme.CurrDay = query.value(0, 4).toInt();
    row.counterSound = StoredCount(query.value(0, 5), &scheme.CurrNum);
    return true;
}

bool ReceiptNumbering::LoadScheme()
{
    StoredRow row;
    if (!ReadScheme(m_record, row))
        return false;
    // Reached only after a successful read. When the read fails, the flag keeps its last value,
    // and GetNewReceiptNO returns before looking at it.
    m_schemeDamaged = row.damaged();
    return true;
}

QString ReceiptNumbering::GetNewReceiptNO()
{
    // Without a sound stored scheme there is nothing to number with: an empty or unreadable counter
    // would give numbers like "0" and store a shrunken width or a reset counter for good.
    m_failure = DrawFailure::None;
    if (!LoadScheme()) { // the database access has already said why
        // The database access has already reported the failure. The file-problem check only
        // decides which kind of failure LastDrawFailure reports.
        m_failure =
            m_db.LastFileProblem() == DataFileProblem::Damaged ? DrawFailure::FileDamaged : DrawFailure::Unreadable;
        return {};
    }
    if (m_schemeDamaged) {
        m_failure = DrawFailure::SchemeDamaged;
        return {};
    }
    TReceiptNo &r = m_record;

    // One step of width growth per draw, judged on the counter as stored.
    if (QString::number(r.CurrNum).size() > r.NumLong)
        ++r.NumLong;
    const int today = DayNumber(m_clock().date());
    // A CurrDay of 0, which a new row holds, counts as an earlier day. A clock set back to an
    // earlier day does not restart the counter.
    if (r.OverAgain && today > r.CurrDay)
        r.CurrNum = 1;
    // The day is written on every draw, even without the daily restart.
    r.CurrDay = today;

    // The counter is used as stored, not advanced first. It names the number currently offered and
    // moves on only once that number has been taken by a saved receipt, which the loop below
    // detects.
    QString candidate = BuildNumber(r.CustomText, r.FormatDate, r.CurrNum, r.NumLong, m_clock());
    while (ReceiptNOExists(candidate)) {
        ++r.CurrNum;
        candidate = BuildNumber(r.CustomText, r.FormatDate, r.CurrNum, r.NumLong, m_clock());
    }
    // The statement has no where clause, so it rewrites every row of the table. Its result does
    // not change the returned candidate.
    m_db.UpdateSQL(QStringLiteral("update tb_ReceiptNO\nset NumLong = ?,\nCurrDay = ?,\nCurrNum = ?"),
                   {{r.NumLong, r.CurrDay, r.CurrNum}, {}});
    return candidate;
}

QString ReceiptNumbering::Preview(const QString &prefix, const QString &pattern, const QString &counter,
                                  const QString &width, const QDateTime &moment)
{
    // Texts that do not parse count as 0. For example, prefix " A ", a blank pattern, an empty
    // counter and width "3" give "A000".
    return BuildNumber(prefix.trimmed(), pattern, counter.trimmed().toLongLong(), width.trimmed().toInt(), moment);
}

bool ReceiptNumbering::IsValidWidth(const QString &width)
{
    bool ok = false;
    // Blanks around the digits are allowed, so " 5 " is a valid width.
    const int value = width.trimmed().toInt(&ok);
    return ok && value >= 2 && value <= kMaxWidth;
}

QString ReceiptNumbering::WidthMessage(const QString &caption, const QString &width)
{
    bool ok = false;
    // "13" or "99999999999" give the limit text. "1", an empty field or letters give the must-fill
    // text.
    const qint64 value = width.trimmed().toLongLong(&ok);
    if (ok && value > kMaxWidth)
        return caption + QStringLiteral("不能大于") + QString::number(kMaxWidth);
    return QStringLiteral("必须填写") + caption + QStringLiteral("一个大于或等于2的数字");
}

ReceiptNumbering::SchemeSave ReceiptNumbering::SaveScheme(const TUser &user, const SchemeInput &input, QString *error)
{
    // Permission is checked first, so a refused user never sees a parse error.
    if (!Permissions::CanChangeNumbering(user))
        return SchemeSave::NotPermitted;
    bool widthOk = false;
    bool counterOk = false;
    const int width = input.width.trimmed().toInt(&widthOk);
    const int counter = input.counter.trimmed().toInt(&counterOk);
    if (!widthOk || !counterOk) {
        *error = QStringLiteral("“") + (widthOk ? input.counter : input.width) + QStringLiteral("”不是有效的整数");
        return SchemeSave::InvalidNumber;
    }
    if (!IsValidWidth(input.width)) {
        *error = WidthMessage(QStringLiteral("递增数长度"), input.width);
        return SchemeSave::InvalidNumber;
    }
    TReceiptNo stored;
    StoredRow row;
    // The current row supplies the old values for the journal and decides between insert and
    // update. A damaged row still reads here.
    if (!ReadScheme(stored, row))
        return SchemeSave::Failed;
    // The daily restart is stored as -1 for yes and 0 for no.
    QVariantList values = {input.prefix.trimmed(), input.pattern, width, input.overAgain ? -1 : 0};
    // For example, an administrator without counter permission on a sound existing row keeps the
    // stored counter. On a missing row, or one whose counter did not read, the typed counter is
    // written.
    const bool setCounter = !row.found || Permissions::CanSetReceiptCounter(user) || !row.counterSound;
    // The journal names each part of the scheme that changed, old and new.
    const auto yesNo = [](bool value) { return value ? QStringLiteral("是") : QStringLiteral("否"); };
    QList<Journal::FieldChange> changes = {
        {QStringLiteral("自定义文字"), row.found ? stored.CustomText : QString(), input.prefix.trimmed()},
        {QStringLiteral("日期格式"), row.found ? stored.FormatDate : QString(), input.pattern},
        {QStringLiteral("递增数长度"), row.found ? QString::number(stored.NumLong) : QString(), QString::number(width)},
        {QStringLiteral("每天重新编号"), row.found ? yesNo(stored.OverAgain) : QString(), yesNo(input.overAgain)},
    };
    if (setCounter)
        changes.append({QStringLiteral("当前编号"), row.found ? QString::number(stored.CurrNum) : QString(),
                        QString::number(counter)});
    const QList<JournalEntry> entries = {
        {user.Realname, JournalEvent::NumberingChanged, QString(), Journal::ChangeDetails(changes)}};
    // A new row starts with CurrDay 0, so its first draw treats the current day as new.
    if (!row.found) {
        values.append(counter);
        return JournaledWrite::Exec(m_db,
                                    QStringLiteral("insert into tb_ReceiptNO (CustomText, FormatDate, NumLong, "
                                                   "OverAgain, CurrDay, CurrNum)\nvalues (?, ?, ?, ?, 0, ?)"),
                                    {values, {}}, entries)
                   ? SchemeSave::Saved
                   : SchemeSave::Failed;
    }
    // Like the draw's update, this has no where clause and applies to every row.
    QString sql =
        QStringLiteral("update tb_ReceiptNO\nset CustomText = ?,\nFormatDate = ?,\nNumLong = ?,\nOverAgain = ?");
    if (setCounter) {
        sql += QStringLiteral(",\nCurrNum = ?");
        values.append(counter);
    }
    return JournaledWrite::Exec(m_db, sql, {values, {}}, entries) ? SchemeSave::Saved : SchemeSave::Failed;
}
