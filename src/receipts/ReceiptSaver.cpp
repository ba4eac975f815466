/*
 * Saves the receipt editor's form as a new receipt or as changes to an existing one.
 * CollectReceipt validates counts and amounts, then copies the form into the application state's
 * current receipt and tour. SaveNew and SaveEdit each run their database steps through
 * WriteAtomically in one transaction, and on failure restore the current receipt and tour they
 * saved beforehand. A new receipt has its number checked or drawn inside the transaction, its
 * guests fed into the guest list and a journal entry written. A modification journals each changed
 * field, then replaces the guest rows and updates the header. After success both draw the next
 * number for the editor.
 */
#include "receipts/ReceiptSaver.h"

#include "journal/Journal.h"
#include "platform/prompt/Prompter.h"
#include "receipts/AmountToCapitals.h"
#include "receipts/ReceiptNumbering.h"
#include "refdata/GuestList.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"
#include "users/Permissions.h"

#include <QMap>

#include <tuple>

namespace {

QString DateTimeOf(const QDate &date, const QTime &time)
{
    // Regional date text and time text joined by one space, the form stored in ReceiptDate and
    // StartDate.
    return RegionalFormats::DateText(date) + QLatin1Char(' ') + RegionalFormats::TimeText(time);
}

bool ToInteger(const QString &text, int *value)
{
    // Blanks around the number are allowed. An empty text or "3.0" fails.
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

// The same value whether written as the clerk typed it or as the engine gives it back ("120.50", 120.5).
bool SameValue(const QString &stored, const QString &typed)
{
    // Exact text matches first. Otherwise both texts must read as numbers, so "120.50" equals
    // "120.5", while two non-numeric texts match only when identical. Only the typed side is
    // trimmed.
    if (stored == typed)
        return true;
    bool storedNumber = false;
    bool typedNumber = false;
    const double a = stored.toDouble(&storedNumber);
    const double b = typed.trimmed().toDouble(&typedNumber);
    return storedNumber && typedNumber && a == b;
}

QString GuestText(const QString &years, const QString &name, const QString &phone, const QString &idCard,
                  const QString &remark)
{
    // A row without an age group compares as empty, matching InsertReceiptDetail, which skips such
    // rows.
    if (years.isEmpty())
        return {};
    return QStringList{years, name, phone, idCard, remark}.join(QLatin1Char(' '));
}

// What a modification changes: every header field and guest row whose stored value differs from the
// form's, with both values; read inside the save's transaction, just before the row is rewritten.
bool EditChanges(DbConnection &connection, const TReceiptMain &r, const TTours &t, const ReceiptForm &form,
                 QString *details, SqlError *error)
{
    QueryResult before;
    if (!connection.query(QStringLiteral("select ReceiptDate, Destination, StartDate, Bus, Grouptype, MainName, "
                                         "MainPhone, MainIDCard, AdultCount, ChildCount, AdultPrice, ChildPrice, "
                                         "Total, RealTotal, Paytype, Remark\nfrom tb_ReceiptMain\nwhere ReceiptNO = ?"),
                          {{r.ReceiptNO}, {}}, before, error))
        return false;
    // `details` is left as the caller passed it.
    if (before.isEmpty())
        return true; // the update reports the missing receipt
    const QStringList labels = {
        QStringLiteral("开单日期"), QStringLiteral("旅游路线"), QStringLiteral("出发时间"), QStringLiteral("乘车地点"),
        QStringLiteral("组团方式"), QStringLiteral("游客姓名"), QStringLiteral("联系电话"), QStringLiteral("身份证号"),
        QStringLiteral("成人人数"), QStringLiteral("儿童人数"), QStringLiteral("大人单价"), QStringLiteral("小孩单价"),
        QStringLiteral("合计金额"), QStringLiteral("实收金额"), QStringLiteral("收款方式"), QStringLiteral("收据备注")};
    // Listed in the same order as the select's columns and the labels, matched by index. Any
    // reordering must change all three lists together.
    const QStringList after = {r.ReceiptDate, t.Destination, t.StartDate,  t.Bus,        r.Grouptype,  r.MainName,
                               r.MainPhone,   r.MainIDCard,  r.AdultCount, r.ChildCount, t.AdultPrice, t.ChildPrice,
                               r.Total,       r.RealTotal,   r.Paytype,    r.Remark};
    QList<Journal::FieldChange> changes;
    for (int i = 0; i < labels.size(); ++i) {
        const QString old = before.text(0, i);
        if (!SameValue(old, after.at(i)))
            changes.append({labels.at(i), old, after.at(i)});
    }
    QueryResult guests;
    if (!connection.query(QStringLiteral("select [index], Years, Name, Phone, IDCard, Remark\nfrom tb_ReceiptDetail\n"
                                         "where ReceiptNO = ?\norder by [index]"),
                          {{r.ReceiptNO}, {}}, guests, error))
        return false;
    QMap<int, QString> oldGuests;
    // Keyed by the stored [index], which is the grid row number 1 to 8. A row with no stored entry
    // reads as empty text through value().
    for (int row = 0; row < guests.recordCount(); ++row)
        oldGuests.insert(guests.value(row, 0).toInt(),
                         GuestText(guests.text(row, 1), guests.text(row, 2), guests.text(row, 3), guests.text(row, 4),
                                   guests.text(row, 5)));
    for (int row = 1; row <= kGuestRows; ++row) {
        const GuestRow &g = form.Guests.at(row - 1);
        // Trimmed the same way InsertReceiptDetail trims before writing, so only real edits show
        // up as changes.
        const QString now =
            GuestText(g.Years.trimmed(), g.Name.trimmed(), g.Phone.trimmed(), g.IDCard.trimmed(), g.Remark.trimmed());
        const QString old = oldGuests.value(row);
        if (old != now)
            changes.append({QStringLiteral("游客%1").arg(row), old, now});
    }
    *details = changes.isEmpty() ? QStringLiteral("（没有改动）") : Journal::ChangeDetails(changes);
    return true;
}

} // namespace

ReceiptSaver::ReceiptSaver(ADOHelper &db, AppState &state, ReceiptNumbering &numbering)
    : m_db(db)
    , m_state(state)
    , m_numbering(numbering)
{}

QString ReceiptSaver::NotIntegerText(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”不是有效的整数");
}

QString ReceiptSaver::NotNumberText(const QString &text)
{
    return QStringLiteral("“") + text + QStringLiteral("”不是有效的数字");
}

QString ReceiptSaver::OutOfRangeText(const QString &text, const QString &largest)
{
    return QStringLiteral("“") + text + QStringLiteral("”超出范围，应在0到") + largest + QStringLiteral("之间");
}

// Unreadable and None fall back to the general text from the overload without an argument.
QString ReceiptSaver::NoNumberText(ReceiptNumbering::DrawFailure failure)
{
    switch (failure) {
    case ReceiptNumbering::DrawFailure::SchemeDamaged:
        return QStringLiteral(
            "无法生成单据编号，单据没有保存：单据编号设置已损坏，稍后再试也无法解决。\n"
            "请管理员在菜单“收据编号”中重新设置并保存，或由超级管理员在“系统功能”菜单中用“从备份恢复”恢复数据。");
    case ReceiptNumbering::DrawFailure::FileDamaged:
        return QStringLiteral("无法生成单据编号，单据没有保存：数据文件已损坏，稍后再试也无法解决。\n"
                              "请超级管理员在“系统功能”菜单中用“从备份恢复”恢复数据。");
    case ReceiptNumbering::DrawFailure::None:
    case ReceiptNumbering::DrawFailure::Unreadable:
        break;
    }
    return NoNumberText();
}

// Checks prices, then adult count, child count, total and received amount, and stops at the first
// failure. The state is written only after every check passes, so a refused form leaves it
// untouched.
bool ReceiptSaver::CollectReceipt(const ReceiptForm &form, QString *error, QString *field)
{
    int adults = 0;
    int children = 0;
    double total = 0;
    double realTotal = 0;
    // The clerk is told which box to correct; the window puts the cursor there.
    auto fail = [error, field](const char *member, const QString &label, const QString &text) {
        *error = label + QStringLiteral("：") + text;
        if (field != nullptr)
            *field = QString::fromLatin1(member);
        return false;
    };
    const auto isAmount = [](double value) { return value >= 0 && value <= ReceiptLimits::MaxAmount; };
    const auto isCount = [](int value) { return value >= 0 && value <= ReceiptLimits::MaxCount; };
    const QString largestAmount = ReceiptTotals::Text(ReceiptLimits::MaxAmount);
    const QString largestCount = QString::number(ReceiptLimits::MaxCount);

    // A price may stay empty, as a route without a child price leaves it.
    for (const auto &[member, label, text] : {std::tuple{"AdultPrice", QStringLiteral("大人单价"), form.AdultPrice},
                                              std::tuple{"ChildPrice", QStringLiteral("小孩单价"), form.ChildPrice}}) {
        double price = 0;
        // Only a price with text in it is parsed and range-checked.
        if (text.trimmed().isEmpty())
            continue;
        if (!ReceiptTotals::ParseNumber(text, &price))
            return fail(member, label, NotNumberText(text));
        if (!isAmount(price))
            return fail(member, label, OutOfRangeText(text, largestAmount));
    }
    // A count must be a whole number, and an empty count fails.
    if (!ToInteger(form.AdultCount, &adults))
        return fail("AdultCount", QStringLiteral("成人人数"), NotIntegerText(form.AdultCount));
    if (!isCount(adults))
        return fail("AdultCount", QStringLiteral("成人人数"), OutOfRangeText(form.AdultCount, largestCount));
    if (!ToInteger(form.ChildCount, &children))
        return fail("ChildCount", QStringLiteral("儿童人数"), NotIntegerText(form.ChildCount));
    if (!isCount(children))
        return fail("ChildCount", QStringLiteral("儿童人数"), OutOfRangeText(form.ChildCount, largestCount));
    // The total is the editor's sum of the fields above; it can still come out too large.
    if (ReceiptTotals::ParseNumber(form.Total, &total) && !isAmount(total))
        return fail("Total", QStringLiteral("合计金额"), OutOfRangeText(form.Total, largestAmount));
    // The received amount must parse, unlike the total.
    if (!ReceiptTotals::ParseNumber(form.RealTotal, &realTotal))
        return fail("RealTotal", QStringLiteral("实收金额"), NotNumberText(form.RealTotal));
    if (!isAmount(realTotal))
        return fail("RealTotal", QStringLiteral("实收金额"), OutOfRangeText(form.RealTotal, largestAmount));

    TReceiptMain &r = m_state.CurrentReceipt;
    TTours &t = m_state.CurrentTour;
    r.Status = StoredText::StatusValid;
    r.ReceiptNO = form.ReceiptNO;
    r.ReceiptDate = DateTimeOf(form.ReceiptDate, form.ReceiptTime);
    t.Destination = form.Destination;
    t.StartDate = DateTimeOf(form.StartDate, form.StartTime);
    t.Bus = form.Bus;
    t.AdultPrice = form.AdultPrice;
    t.ChildPrice = form.ChildPrice;
    r.Grouptype = form.Grouptype;
    r.MainName = form.MainName;
    r.MainPhone = form.MainPhone;
    r.MainIDCard = form.MainIDCard;
    r.AdultCount = form.AdultCount;
    r.ChildCount = form.ChildCount;
    // Built from the parsed counts, so " 2" and "1" give "3", while AdultCount keeps the typed "
    // 2".
    r.HeadCount = QString::number(static_cast<qint64>(adults) + children);
    r.Total = form.Total;
    r.RealTotal = form.RealTotal;
    // Written in capitals from the parsed amount, not from the typed text.
    r.RealTotalBig = AmountToCapitals(realTotal);
    r.Paytype = form.Paytype;
    r.Remark = form.Remark;
    // Creator and PrintTimes feed the insert, while LastEditor and LastEditTime feed the update.
    // CollectReceipt fills all four either way.
    r.Creator = m_state.CurrentUser.Realname;
    r.LastEditor = m_state.CurrentUser.Realname;
    r.PrintTimes = QStringLiteral("0");
    r.LastEditTime = RegionalFormats::DateTimeText(m_numbering.now());
    return true;
}

bool ReceiptSaver::Run(DbConnection &connection, const QString &sql, const QVariantList &values, qint64 *changes)
{
    SqlError error;
    if (!connection.exec(sql, {values, {}}, changes, &error)) {
        // The error is reported under "ExecSQL" before false is returned, so callers only pass
        // false on.
        m_db.ReportError(QStringLiteral("ExecSQL"), error.message);
        return false;
    }
    return true;
}

bool ReceiptSaver::InsertReceiptMain(DbConnection &connection)
{
    const TReceiptMain &r = m_state.CurrentReceipt;
    const TTours &t = m_state.CurrentTour;
    return Run(connection,
               QStringLiteral("insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, "
                              "Bus, Grouptype, MainName, MainPhone, MainIDCard, HeadCount, AdultCount, ChildCount, "
                              "AdultPrice, ChildPrice, Total, RealTotal, RealTotalBig, Paytype, Remark, Creator, "
                              "PrintTimes)\nvalues (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {r.Status,     r.ReceiptNO,  r.ReceiptDate, t.Destination, t.StartDate, t.Bus,
                r.Grouptype,  r.MainName,   r.MainPhone,   r.MainIDCard,  r.HeadCount, r.AdultCount,
                r.ChildCount, t.AdultPrice, t.ChildPrice,  r.Total,       r.RealTotal, r.RealTotalBig,
                r.Paytype,    r.Remark,     r.Creator,     r.PrintTimes});
}

bool ReceiptSaver::UpdateReceiptMain(DbConnection &connection)
{
    const TReceiptMain &r = m_state.CurrentReceipt;
    const TTours &t = m_state.CurrentTour;
    qint64 changes = 0;
    if (!Run(connection,
             QStringLiteral("update tb_ReceiptMain\nset ReceiptDate = ?,\nDestination = ?,\nStartDate = ?,\nBus = ?,\n"
                            "Grouptype = ?,\nMainName = ?,\nMainPhone = ?,\nMainIDCard = ?,\nHeadCount = ?,\n"
                            "AdultCount = ?,\nChildCount = ?,\nAdultPrice = ?,\nChildPrice = ?,\nTotal = ?,\n"
                            "RealTotal = ?,\nRealTotalBig = ?,\nPaytype = ?,\nRemark = ?,\nLastEditor = ?,\n"
                            "LastEditTime = ?\nwhere ReceiptNO = ?"),
             {r.ReceiptDate, t.Destination,  t.StartDate,  t.Bus,        r.Grouptype,  r.MainName,     r.MainPhone,
              r.MainIDCard,  r.HeadCount,    r.AdultCount, r.ChildCount, t.AdultPrice, t.ChildPrice,   r.Total,
              r.RealTotal,   r.RealTotalBig, r.Paytype,    r.Remark,     r.LastEditor, r.LastEditTime, r.ReceiptNO},
             &changes))
        return false;
    // A successful update that matched no row.
    if (changes == 0) {
        // Deleted for good (from the recycle bin) since it was opened: writing guest rows now
        // would leave them without a receipt.
        m_db.ReportError(QStringLiteral("ExecSQL"),
                         QStringLiteral("单据 ") + r.ReceiptNO + QStringLiteral(" 已不存在，无法保存修改"));
        return false;
    }
    return true;
}

bool ReceiptSaver::FeedGuest(DbConnection &connection, const GuestRow &guest)
{
    QueryResult known;
    SqlError error;
    // The guest list is matched on name and ID card together. A known pair leaves the stored guest
    // as it is; only a new pair is inserted.
    if (!connection.query(GuestList::ExistsSql, {{guest.Name, guest.IDCard}, {}}, known, &error)) {
        m_db.ReportError(QStringLiteral("GetQuery"), error.message);
        return false;
    }
    if (!known.isEmpty())
        return true;
    return Run(connection, GuestList::InsertSql, {guest.Years, guest.Name, guest.Phone, guest.IDCard, guest.Remark});
}

bool ReceiptSaver::InsertReceiptDetail(DbConnection &connection, const ReceiptForm &form)
{
    // Each guest is stored under its grid row number, so gaps remain. With row 3 blank, the
    // indexes are 1, 2 and 4, which EditChanges relies on when comparing.
    for (int row = 1; row <= kGuestRows; ++row) {
        const GuestRow &cells = form.Guests.at(row - 1);
        const GuestRow guest{cells.Years.trimmed(), cells.Name.trimmed(), cells.Phone.trimmed(), cells.IDCard.trimmed(),
                             cells.Remark.trimmed()};
        if (guest.Years.isEmpty())
            continue; // a row without an age group is not a guest, whatever else it holds
        if (!FeedGuest(connection, guest))
            return false;
        if (!Run(
                connection,
                QStringLiteral("insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard, Remark)\n"
                               "values (?, ?, ?, ?, ?, ?, ?)"),
                {row, m_state.CurrentReceipt.ReceiptNO, guest.Years, guest.Name, guest.Phone, guest.IDCard,
                 guest.Remark}))
            return false;
    }
    return true;
}

bool ReceiptSaver::Record(DbConnection &connection, const QString &event, const QString &details)
{
    SqlError error;
    // Written on the same connection as the receipt, inside the same transaction.
    if (!Journal::Append(connection, m_state.CurrentUser.Realname, event, m_state.CurrentReceipt.ReceiptNO, details,
                         &error)) {
        m_db.ReportError(QStringLiteral("ExecSQL"), error.message);
        return false;
    }
    return true;
}

bool ReceiptSaver::WriteAtomically(const std::function<bool(DbConnection &)> &write)
{
    DbConnection *connection = m_db.Connection(QStringLiteral("ExecSQL"));
    // Without a connection nothing is written and false is returned.
    if (connection == nullptr)
        return false;
    SqlTransaction transaction(*connection);
    if (!transaction.isActive()) {
        m_db.ReportError(QStringLiteral("ExecSQL"), transaction.error().message);
        return false;
    }
    // Any false from the write skips the commit.
    if (!write(*connection))
        return false; // already reported; the guard rolls back
    if (!transaction.commit()) {
        m_db.ReportError(QStringLiteral("ExecSQL"), transaction.error().message);
        return false;
    }
    return true;
}

ReceiptSaver::Result ReceiptSaver::SaveNew(const ReceiptForm &form)
{
    Result result;
    // A save that fails leaves the current receipt (the one the history list highlights) as it was.
    const TReceiptMain receiptBefore = m_state.CurrentReceipt;
    const TTours tourBefore = m_state.CurrentTour;
    // A refused form has not touched the state, so nothing is restored here.
    if (!CollectReceipt(form, &result.error, &result.field)) {
        result.outcome = Outcome::InvalidInput;
        return result;
    }
    TReceiptMain &r = m_state.CurrentReceipt;
    bool numbered = true;
    const bool written = WriteAtomically([&](DbConnection &connection) {
        // On the server, desks save side by side: the numbering row is locked first, so the check of
        // the shown number, the draw and the write happen as one step for one desk at a time (the
        // file's write lock already does this).
        if (connection.engine() == DbConnection::Engine::PostgreSQL &&
            !Run(connection, QStringLiteral("select CurrNum from tb_ReceiptNO for update"), {})) {
            numbered = false; // no number can be drawn without the numbering row
            return false;
        }
        // An empty number field means the last draw failed; drawn again here, under the write lock.
        if (r.ReceiptNO.trimmed().isEmpty() || m_numbering.ReceiptNOExists(r.ReceiptNO)) {
            r.ReceiptNO = m_numbering.GetNewReceiptNO();
            numbered = !r.ReceiptNO.isEmpty();
            if (!numbered)
                return false;
        }
        // The lead guest goes in as an adult after the grid rows. If the grid already holds the
        // same name and ID card, FeedGuest finds them in this transaction and adds nothing.
        const GuestRow leadGuest{StoredText::Adult, r.MainName, r.MainPhone, r.MainIDCard, QString()};
        // Short-circuits, so the first failing step ends the write and nothing is committed.
        return InsertReceiptMain(connection) && InsertReceiptDetail(connection, form) &&
               FeedGuest(connection, leadGuest) &&
               Record(connection, JournalEvent::ReceiptIssued,
                      QStringLiteral("实收金额：") + r.RealTotal + QStringLiteral("，游客：") + r.MainName);
    });
    if (!written) {
        m_state.CurrentReceipt = receiptBefore;
        m_state.CurrentTour = tourBefore;
        // Only a failed lock or draw gets an outcome and text here. Other failures return without
        // setting the outcome, the database layer having reported them.
        if (!numbered) {
            result.outcome = Outcome::NoNumber;
            result.error = NoNumberText(m_numbering.LastDrawFailure());
        }
        return result;
    }
    result.outcome = Outcome::Saved;
    result.savedNumber = r.ReceiptNO;
    // Drawn after the commit, outside the transaction. The stored counter still names the number
    // just saved, so the draw finds it taken and moves on.
    result.nextNumber = m_numbering.GetNewReceiptNO();
    return result;
}

ReceiptSaver::Result ReceiptSaver::SaveEdit(const ReceiptForm &form, const QString &numberUnderEdit)
{
    Result result;
    // Refused before anything is read or changed, with the tip shown here rather than by the
    // caller.
    if (!Permissions::CanModifyReceipts(m_state.CurrentUser)) {
        m_db.prompter().ShowTips(Permissions::ModifyReceiptsRefusedText());
        result.outcome = Outcome::NotPermitted;
        return result;
    }
    const TReceiptMain receiptBefore = m_state.CurrentReceipt;
    const TTours tourBefore = m_state.CurrentTour;
    if (!CollectReceipt(form, &result.error, &result.field)) {
        result.outcome = Outcome::InvalidInput;
        return result;
    }
    // The number being edited replaces the form's, so the number field cannot rename a receipt.
    m_state.CurrentReceipt.ReceiptNO = numberUnderEdit;
    const bool written = WriteAtomically([&](DbConnection &connection) {
        QString details;
        SqlError error;
        // Read before the guest rows are deleted, so the old rows are still there to compare
        // against.
        if (!EditChanges(connection, m_state.CurrentReceipt, m_state.CurrentTour, form, &details, &error)) {
            m_db.ReportError(QStringLiteral("GetQuery"), error.message);
            return false;
        }
        // Guest rows are deleted first and the header is updated next. If the receipt is gone, the
        // update fails and the delete is rolled back with it. The new guest rows, also fed to the
        // guest list, and the journal entry come last.
        return Run(connection, QStringLiteral("delete from tb_ReceiptDetail\nwhere ReceiptNO = ?"),
                   {numberUnderEdit}) &&
               UpdateReceiptMain(connection) && InsertReceiptDetail(connection, form) &&
               Record(connection, JournalEvent::ReceiptModified, details);
    });
    if (!written) {
        m_state.CurrentReceipt = receiptBefore;
        m_state.CurrentTour = tourBefore;
        return result;
    }
    result.outcome = Outcome::Saved;
    result.savedNumber = numberUnderEdit;
    // The editor gets a fresh number for its next receipt even after a modification.
    result.nextNumber = m_numbering.GetNewReceiptNO();
    return result;
}
