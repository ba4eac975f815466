#pragma once

#include "storage/SqliteConnection.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

struct AppState;

// The rules of the statistics window, without the window: the nine filters with their switches and
// configuration keys, the values collected from the inputs, and the statements that list the
// matching receipts and their guests.
class ReceiptStatistics
{
public:
    // The filters, in the order their conditions join the statement.
    enum FilterId { ReceiptDate, ReceiptNO, Destination, StartDate, Grouptype, Paytype, Creator, Remark, Status };
    static constexpr int FilterCount = 9;
    using Switches = std::array<bool, FilterCount>;

    // The configuration key (section "Main", Boolean, default true) remembering whether a filter is on.
    static const QString &FilterKey(int filter);
    static const QStringList &StatusEntries(); // "全部", "有效", "作废"
    static QString AllStatusesText() { return StatusEntries().constFirst(); }
    // What the payment box shows, and a receipt saved without a method holds, when nothing is ticked.
    static QString NoPaytypeText() { return QStringLiteral("请选择"); }

    // What the filter inputs hold when "统计" is pressed, as the window reads them.
    struct Inputs
    {
        QDate begin;
        QDate end;
        QString receiptNo;
        QString destination;
        QDate startDate;
        bool joinGroup = true;    // "散客随团" checked (otherwise "独立成团")
        QString joinGroupCaption; // the captions as shown (they may be renamed)
        QString ownGroupCaption;
        QString paytype; // the payment box's displayed text
        QString creator;
        QString remark;
        QString status; // the status list's displayed entry
    };

    // The values B, E, N, D, S, G, P, C, R and T the conditions compare with.
    struct Values
    {
        QString begin;       // B: "yyyy-MM-dd 00:00:00"
        QString end;         // E: "yyyy-MM-dd 23:59:59"
        QString receiptNo;   // N: blanks around removed
        QString destination; // D: blanks around removed
        QString startDate;   // S: "yyyy-MM-dd"
        QString grouptype;   // G: the caption of the checked group type
        QString paytype;     // P: unchanged
        QString creator;     // C: blanks around removed
        QString remark;      // R: blanks around removed
        QString status;      // T
    };
    static Values Collect(const Inputs &inputs);

    // Copies the values into the shared records, whether or not their filters are on. The receipt
    // number becomes the current receipt, so printing from the history list afterwards prints it.
    static void Remember(const Values &values, AppState &state);

    // The receipt statement: the receipts outside the recycle bin, with the condition of every
    // switched-on filter in filter order. Values are bound (in `args`, in order), never written in.
    static QString Statement(const Switches &on, const Values &values, SqlArgs *args);
    // All guest rows, by receipt number and position; the grid shows them under their receipts.
    static QString DetailStatement();

    // Said when a run finds nothing: which filters were on (by their captions as shown, an empty
    // text box named as such), so a clerk sees why, above all on first use when every filter is on.
    // Empty when no filter was on.
    static QString NothingFoundText(const Switches &on, const Values &values, const QStringList &captions);
};
