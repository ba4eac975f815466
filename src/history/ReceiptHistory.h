#pragma once

#include "storage/SqliteConnection.h"
#include "users/Permissions.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class ADOHelper;
struct AppState;
struct TReceiptMain;

// The rules of the receipt history list, without the window: which receipts are listed, and
// voiding, revalidating and moving receipts to the recycle bin, each with its permission check.
class ReceiptHistory
{
public:
    using Clock = std::function<QDateTime()>;

    enum QuickSelectIndex { AllDates = 0, Today = 1, ThisMonth = 2, LastMonth = 3 };
    enum StatusIndex { AllStatuses = 0, Valid = 1, Void = 2 };
    static const QStringList &QuickSelectEntries(); // "全部日期", "今天", "本月", "上月"
    static const QStringList &StatusEntries();      // "全部状态", "有效", "作废"

    struct DateRange
    {
        QDate begin;
        QDate end;
    };
    // The dates a quick selection stands for (entries 1 to 3; "上月" in January is last December).
    static DateRange QuickDateRange(int index, const QDate &today);

    struct Filter
    {
        int quickSelect = AllDates;
        QDate begin;
        QDate end;
        int status = AllStatuses;
        QString statusText; // the status box's displayed text
    };
    // The list statement: receipts outside the recycle bin, newest first, narrowed by the filter.
    // Records the bounds (as SQL literals) and the status in `current`, as the other windows expect.
    static QString ListStatement(const Filter &filter, TReceiptMain &current, SqlArgs *args);

    // A stored index outside its list falls back to entry 0.
    static int ValidIndex(int stored, int entries) { return stored >= 0 && stored < entries ? stored : 0; }

    enum class Outcome {
        Done,
        NoReceipt,    // no receipt was clicked: "请先选择单据"
        NotPermitted, // "只有管理员权限才能删除单据"
        Unchanged,    // the statement changed no row (or failed, already reported)
    };

    ReceiptHistory(ADOHelper &db, AppState &state, Clock clock = &QDateTime::currentDateTime);

    // Makes the current receipt valid again (VoidDate cleared) or void (VoidDate now).
    Outcome SetStatus(bool effective);
    // Moves the current receipt to the recycle bin.
    Outcome DeleteReceiptBySelect();
    // Moves every receipt to the recycle bin, including ones already there (stamped again).
    Outcome DeleteAllReceipt();
    // Deletes the guest rows of the current receipt before an edit writes them again.
    Outcome DeleteReceiptDetailForEdit();

    // True when `number` is a receipt outside the recycle bin (listed or only filtered out).
    bool IsOutsideRecycleBin(const QString &number);

    static QString NoReceiptText() { return QStringLiteral("请先选择单据"); }
    static QString DeleteNotPermittedText() { return QStringLiteral("只有管理员权限才能删除单据"); }
    static QString EditNotPermittedText() { return Permissions::ModifyReceiptsRefusedText(); }
    static QString ConfirmDeleteSelectedText();
    static QString ConfirmDeleteAllText();

private:
    ADOHelper &m_db;
    AppState &m_state;
    Clock m_clock;
};
