#pragma once

#include "history/ReceiptSummary.h"
#include "platform/report/ReportLayout.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

class ADOHelper;
class AppPaths;
class ReportData;

// The day close ("日结"): what one day's receipts add up to, for the clerk who hands over the cash.
// Receipts in the recycle bin are left out of the figures, as everywhere in statistics, and listed
// apart by number. A number between the day's first and last is missing only when no receipt of any
// date holds it (a receipt dated another day by hand fills its place).
class DayClose
{
public:
    struct Figures
    {
        QDate day;
        qint64 issued = 0;                      // every receipt dated that day
        qint64 voided = 0;                      // of those, status "作废"
        qint64 reprinted = 0;                   // of those, printed more than once
        qint64 validCount = 0;                  // status "有效"
        double validTotal = 0;                  // their RealTotal
        QList<ReceiptSummary::Group> byPaytype; // valid receipts only
        QList<ReceiptSummary::Group> byCreator;
        QString firstNo; // the lowest and highest number of the day
        QString lastNo;
        QStringList gaps;     // missing numbers between them: "0003" or "0005 至 0007"
        QStringList recycled; // numbers in the recycle bin: the day's own, and any between first and last
        QString journalHead;  // the operation journal's head (first 16 hex digits of its newest hash)
    };

    // Reads the figures of `day`. False (after the database access reported it) on a failed query.
    static bool Compute(ADOHelper &db, const QDate &day, Figures *figures);

    // The numbers missing between the lowest and highest of `numbers`. Numbers end in a counter; those
    // that share what comes before their last digits (and the counter's width) form one run. A missing
    // stretch of more than one number reads "first 至 last".
    static QStringList Gaps(QStringList numbers);
    // The same, leaving out the numbers in `held` (receipts of other dates) and `recycled` (receipts
    // in the recycle bin), which are accounted for.
    static QStringList Gaps(const QStringList &numbers, const QStringList &held, const QStringList &recycled);

    // The data sets the day-close template prints from: "s" (the settings row, for the heading),
    // "h" (one row of day figures) and "l" (the lines of the payment and clerk tables).
    static void LoadData(ADOHelper &db, const Figures &figures, const QDateTime &printedAt, ReportData *data);

    // Data/Template/日结/日结.fr3: kept in a folder of its own so the receipt template menu, which lists
    // only the files directly in Data/Template, never offers it for receipts.
    static QString TemplatePath(const AppPaths &paths);
    static QString FolderName() { return QStringLiteral("日结"); }

    enum class Outcome { Prepared, NoTemplate, BadTemplate, QueryFailed };
    static Outcome Prepare(ADOHelper &db, const AppPaths &paths, const QDate &day, const QDateTime &printedAt,
                           Report::PreparedReport *prepared, QString *error = nullptr);
    static QString NoTemplateText();
    // The file name the preview proposes for the day's PDF: "日结_yyyy-MM-dd.pdf".
    static QString PdfFileName(const QDate &day);
    // The payment group without a method, as the day close prints it.
    static QString NoPaytypeText();

    // Money as the reports show it: thousands separators and two decimals.
    static QString MoneyText(double amount);
};
