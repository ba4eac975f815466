#pragma once

#include "platform/report/ReportLayout.h"
#include "storage/SqliteConnection.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class ADOHelper;
class AppPaths;
class ReportData;

// "出团名单": who travels on one route on one departure day. Every guest of the valid receipts
// outside the recycle bin, the lead guest of each receipt (the name on the receipt) marked, and the
// adults and children listed set against the counts the receipts were written for.
//
// A receipt's guests are its guest rows; its lead guest is the row with the receipt's guest name.
// A receipt written with the lead guest only (no rows), or whose lead guest is not among its rows,
// lists the lead guest first, as an adult, as the receipt saves them into the guest list.
class DepartureList
{
public:
    struct Guest
    {
        int seq = 0; // 1, 2, … down the list
        QString name;
        QString years; // age group
        QString phone;
        QString idCard;
        QString bus; // pick-up place
        QString receiptNo;
        double realTotal = 0; // the receipt's amount received, on its first row only
        bool firstOfReceipt = false;
        bool lead = false;
    };
    struct Totals
    {
        qint64 receipts = 0;
        qint64 listedAdults = 0;
        qint64 listedChildren = 0;
        qint64 listedOthers = 0;  // rows of another age group
        qint64 receiptAdults = 0; // AdultCount summed over the receipts
        qint64 receiptChildren = 0;
        double realTotal = 0;
        QStringList mismatched; // receipts whose rows do not match their own counts
        bool mismatch() const
        {
            return listedAdults != receiptAdults || listedChildren != receiptChildren || !mismatched.isEmpty();
        }
    };
    struct Result
    {
        QString route;
        QDate day;
        QList<Guest> guests;
        Totals totals;
    };

    // Reads the list. False (after the database access reported it) when the query failed.
    static bool Load(ADOHelper &db, const QString &route, const QDate &day, Result *result);

    // The one statement the list is read with (receipts joined with their guest rows), and its bound
    // values: exposed so a benchmark can step exactly the same text through the raw C API.
    static QString Statement();
    static SqlArgs Arguments(const QString &route, const QDate &day);
    // Builds the list from the statement's rows (in its column order).
    static void Build(const QueryResult &rows, Result *result);

    // The rows as the grid, the export and the template show them: fields Seq, Name, Years, Phone,
    // IDCard, Bus, ReceiptNO, RealTotal (empty but on a receipt's first row) and Lead ("★" or empty).
    static QueryResult Rows(const Result &result);
    // "成人 12 人（单据 12 人）  儿童 3 人（单据 4 人）  共 5 张单据，实收 2,300.00", then the mismatch.
    static QString TotalsText(const Totals &totals);
    static QString LeadMark() { return QStringLiteral("★"); }

    // Data/Template/出团名单/出团名单.fr3, in a folder of its own like the day close.
    static QString FolderName() { return QStringLiteral("出团名单"); }
    static QString TemplatePath(const AppPaths &paths);
    static QString NoTemplateText();
    // The data sets the template prints: "s" (settings row), "h" (route, day, totals) and "g" (guests).
    static void LoadData(ADOHelper &db, const Result &result, const QDateTime &printedAt, ReportData *data);

    enum class Outcome { Prepared, NoTemplate, BadTemplate };
    static Outcome Prepare(ADOHelper &db, const AppPaths &paths, const Result &result, const QDateTime &printedAt,
                           Report::PreparedReport *prepared, QString *error = nullptr);
};
