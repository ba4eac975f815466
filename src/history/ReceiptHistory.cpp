/*
 * Backs the receipt history list with static helpers that turn the window's quick-select and
 * status choices into a date range and a parameterised list statement, and with an instance bound
 * to the database, the shared application state and a clock. The instance acts on AppState's
 * current receipt and current user: SetStatus voids or revalidates it, the two delete methods move
 * receipts to the recycle bin by setting IsDeleted, and DeleteReceiptDetailForEdit removes the
 * guest rows outright. Every change except the detail delete goes through JournaledWrite, so its
 * journal row is written with it, and each reports an Outcome the window turns into a message.
 */
#include "history/ReceiptHistory.h"

#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"
#include "storage/SqlText.h"
#include "users/Permissions.h"

const QStringList &ReceiptHistory::QuickSelectEntries()
{
    // Positions match QuickSelectIndex, so a combo box index can be passed straight to
    // QuickDateRange and Filter::quickSelect.
    static const QStringList entries = {QStringLiteral("全部日期"), QStringLiteral("今天"), QStringLiteral("本月"),
                                        QStringLiteral("上月")};
    return entries;
}

const QStringList &ReceiptHistory::StatusEntries()
{
    // Entries 1 and 2 are the stored status texts themselves, so the displayed text can be bound
    // as the Status value in ListStatement.
    static const QStringList entries = {QStringLiteral("全部状态"), StoredText::StatusValid, StoredText::StatusVoid};
    return entries;
}

ReceiptHistory::DateRange ReceiptHistory::QuickDateRange(int index, const QDate &today)
{
    // AllDates and any unknown index fall to default and give today to today; ListStatement
    // ignores the range for AllDates anyway.
    switch (index) {
    case Today:
        return {today, today};
    case ThisMonth: {
        const QDate first(today.year(), today.month(), 1);
        // The last day is found by going to the first of the next month and back one day, so month
        // lengths and leap years come from QDate; in February of a leap year this gives the 29th.
        return {first, first.addMonths(1).addDays(-1)};
    }
    case LastMonth: {
        // addMonths(-1) on the first of January rolls the year back, giving the first of December
        // of the previous year.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return {first, first.addMonths(1).addDays(-1)};
    }
    default:
        return {today, today};
    }
}

QString ReceiptHistory::ListStatement(const Filter &filter, TReceiptMain &current, SqlArgs *args)
{
    // IfNull counts rows whose IsDeleted was never set as outside the recycle bin.
    QString sql = QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1");
    if (filter.quickSelect != AllDates) {
        // The bounds span whole days, from midnight of the begin date to 23:59:59 of the end date,
        // so a one-day range still matches every time in it.
        const QString begin = RegionalFormats::DateText(filter.begin) + QStringLiteral(" 00:00:00");
        const QString end = RegionalFormats::DateText(filter.end) + QStringLiteral(" 23:59:59");
        current.BeginDate = QuotedStr(begin);
        current.EndDate = QuotedStr(end);
        sql += QStringLiteral("\nand ReceiptDate between ? and ?");
        // Values are appended in placeholder order, date bounds before status, so args must be
        // non-null whenever a filter is active; with no filter it is not touched.
        args->positional << begin << end;
    }
    if (filter.status != AllStatuses) {
        current.Status = filter.statusText;
        sql += QStringLiteral("\nand Status = ?");
        args->positional << filter.statusText;
    }
    return sql + QStringLiteral("\norder by id desc");
}

QString ReceiptHistory::ConfirmDeleteSelectedText()
{
    return QStringLiteral("确定要删除吗？\r\r选【是】继续删除，选【否】取消操作");
}

QString ReceiptHistory::ConfirmDeleteAllText()
{
    return QStringLiteral("将删除全部单据，删除后不能恢复\r\r选【是】继续删除，选【否】取消操作");
}

ReceiptHistory::ReceiptHistory(ADOHelper &db, AppState &state, Clock clock)
    : m_db(db)
    , m_state(state)
    , m_clock(std::move(clock))
{}

ReceiptHistory::Outcome ReceiptHistory::SetStatus(bool effective)
{
    // A blank or whitespace-only number means nothing is selected, and no statement runs.
    const QString number = m_state.CurrentReceipt.ReceiptNO;
    if (number.trimmed().isEmpty())
        return Outcome::NoReceipt;
    const QString user = m_state.CurrentUser.Realname;
    // Revalidating clears VoidDate; voiding stamps it with the injected clock. Each update and its
    // journal event go through one JournaledWrite::Exec call.
    const bool changed =
        effective
            ? JournaledWrite::Exec(m_db,
                                   QStringLiteral("update tb_ReceiptMain\nset Status = ?,\nVoidDate = null\n"
                                                  "where ReceiptNO = ?"),
                                   {{StoredText::StatusValid, number}, {}},
                                   {{user, JournalEvent::ReceiptMadeValid, number, QString()}})
            : JournaledWrite::Exec(m_db,
                                   QStringLiteral("update tb_ReceiptMain\nset Status = ?,\nVoidDate = ?\n"
                                                  "where ReceiptNO = ?"),
                                   {{StoredText::StatusVoid, RegionalFormats::DateTimeText(m_clock()), number}, {}},
                                   {{user, JournalEvent::ReceiptVoided, number, QString()}});
    return changed ? Outcome::Done : Outcome::Unchanged;
}

ReceiptHistory::Outcome ReceiptHistory::DeleteReceiptBySelect()
{
    if (!Permissions::CanModifyReceipts(m_state.CurrentUser))
        return Outcome::NotPermitted;
    const bool changed = JournaledWrite::Exec(
        m_db,
        QStringLiteral("update tb_ReceiptMain\nset IsDeleted = 1,\nDeleteTime = ?,\nDeleter = ?\nwhere ReceiptNo = ?"),
        {{RegionalFormats::DateTimeText(m_clock()), m_state.CurrentUser.Realname, m_state.CurrentReceipt.ReceiptNO},
         {}},
        {{m_state.CurrentUser.Realname, JournalEvent::ReceiptToRecycleBin, m_state.CurrentReceipt.ReceiptNO,
          QString()}});
    return changed ? Outcome::Done : Outcome::Unchanged;
}

ReceiptHistory::Outcome ReceiptHistory::DeleteAllReceipt()
{
    if (!Permissions::CanModifyReceipts(m_state.CurrentUser))
        return Outcome::NotPermitted;
    // One journal row for each receipt that moves (those already in the bin are only stamped again).
    bool changed = false;
    JournaledWrite::Run(m_db, [&](DbConnection &connection, SqlError *error) {
        QueryResult moving;
        qint64 rows = 0;
        // The numbers are read before the update, so the list holds exactly the receipts that were
        // outside the bin; the update has no where clause, so rows == 0 means the table holds no
        // receipt and the unit returns false with nothing journaled.
        if (!connection.query(QStringLiteral("select ReceiptNO\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1\n"
                                             "order by id"),
                              {}, moving, error) ||
            !connection.exec(QStringLiteral("update tb_ReceiptMain\nset IsDeleted = 1,\nDeleteTime = ?,\nDeleter = ?"),
                             {{RegionalFormats::DateTimeText(m_clock()), m_state.CurrentUser.Realname}, {}}, &rows,
                             error) ||
            rows == 0)
            return false;
        // A failed append returns false and leaves changed false, so the caller gets Unchanged.
        for (int row = 0; row < moving.recordCount(); ++row) {
            if (!JournaledWrite::Append(
                    connection,
                    {m_state.CurrentUser.Realname, JournalEvent::ReceiptToRecycleBin, moving.text(row, 0), QString()},
                    error))
                return false;
        }
        changed = true;
        return true;
    });
    return changed ? Outcome::Done : Outcome::Unchanged;
}

ReceiptHistory::Outcome ReceiptHistory::DeleteReceiptDetailForEdit()
{
    if (!Permissions::CanModifyReceipts(m_state.CurrentUser))
        return Outcome::NotPermitted;
    // A plain delete with no journal row, unlike the recycle-bin moves above.
    const bool changed = m_db.DeleteSQL(QStringLiteral("delete from tb_ReceiptDetail\nwhere ReceiptNO = ?"),
                                        {{m_state.CurrentReceipt.ReceiptNO}, {}});
    return changed ? Outcome::Done : Outcome::Unchanged;
}

bool ReceiptHistory::IsOutsideRecycleBin(const QString &number)
{
    QueryResult query;
    // An empty number short-circuits to false without a query; a failed query also gives false.
    return !number.isEmpty() &&
           m_db.GetQuery(
               query,
               QStringLiteral("select 1\nfrom tb_ReceiptMain\nwhere ReceiptNO = ?\nand IfNull(IsDeleted,0) <> 1"),
               {{number}, {}}) &&
           !query.isEmpty();
}
