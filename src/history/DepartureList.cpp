/*
 * Reads one route's departure day with a single statement that left-joins each valid receipt
 * outside the recycle bin to its guest rows. Build then walks the rows receipt by receipt into one
 * numbered guest list and running totals. Rows and LoadData turn that Result into the grid's rows
 * or the template's data sets. Prepare reads the template file, fills the data and hands both to
 * the report engine. The other calls only read the Result that Load or Build fills.
 */
#include "history/DepartureList.h"

#include "history/DayClose.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

namespace {

// The statement's columns, in order.
enum Column {
    // The values are the statement's column positions. Changing the select list without this enum
    // shifts every field Build reads.
    ReceiptNo,
    MainName,
    MainPhone,
    MainIDCard,
    Bus,
    RealTotal,
    AdultCount,
    ChildCount,
    RowIndex,
    Years,
    Name,
    Phone,
    IDCard
};

} // namespace

QString DepartureList::Statement()
{
    // The left join keeps a receipt without guest rows as one row whose detail columns are null,
    // which Build skips. Ordering by receipt number within each start date keeps a receipt's rows
    // adjacent, as Build requires.
    return QStringLiteral(
        "select m.ReceiptNO, m.MainName, m.MainPhone, m.MainIDCard, m.Bus, m.RealTotal, m.AdultCount, m.ChildCount,\n"
        "d.[index], d.Years, d.Name, d.Phone, d.IDCard\n"
        "from tb_ReceiptMain m\n"
        "left join tb_ReceiptDetail d on d.ReceiptNO = m.ReceiptNO\n"
        "where IfNull(m.IsDeleted,0) <> 1 and m.Status = ? and m.Destination = ?\n"
        "and m.StartDate >= ? and m.StartDate <= ?\n"
        "order by m.StartDate, m.ReceiptNO, d.[index], d.ID");
}

SqlArgs DepartureList::Arguments(const QString &route, const QDate &day)
{
    // Bound in the statement's order: status, trimmed route, then the day's text with " 00:00:00"
    // and " 23:59:59" appended for the StartDate range. The second list is empty.
    const QString date = RegionalFormats::DateText(day);
    return {{StoredText::StatusValid, route.trimmed(), date + QStringLiteral(" 00:00:00"),
             date + QStringLiteral(" 23:59:59")},
            {}};
}

bool DepartureList::Load(ADOHelper &db, const QString &route, const QDate &day, Result *result)
{
    *result = Result();
    result->route = route.trimmed();
    result->day = day;
    QueryResult rows;
    if (!db.GetQuery(rows, Statement(), Arguments(route, day)))
        return false;
    Build(rows, result);
    return true;
}

void DepartureList::Build(const QueryResult &rows, Result *result)
{
    result->guests.clear();
    result->totals = Totals();
    Totals &totals = result->totals;
    // Tallies one guest into the receipt's adults or children. Any other age group goes directly
    // into the list-wide listedOthers, since no receipt count exists for it.
    const auto count = [&totals](const QString &years, qint64 *adults, qint64 *children) {
        if (years == StoredText::Adult)
            ++*adults;
        else if (years == StoredText::Child)
            ++*children;
        else
            ++totals.listedOthers;
    };

    int r = 0;
    while (r < rows.recordCount()) {
        // One receipt: its rows lie together.
        const QString number = rows.text(r, ReceiptNo);
        // The rows from r up to end form one receipt. Row r also supplies the receipt's own
        // columns: lead name, phone, bus and counts.
        int end = r;
        while (end < rows.recordCount() && rows.text(end, ReceiptNo) == number)
            ++end;

        const QString leadName = rows.text(r, MainName).trimmed();
        QList<Guest> guests;
        bool leadFound = false;
        for (int g = r; g < end; ++g) {
            if (rows.value(g, RowIndex).isNull() && rows.text(g, Name).isEmpty() && rows.text(g, Years).isEmpty())
                continue; // the receipt has no guest rows
            Guest guest;
            guest.name = rows.text(g, Name).trimmed();
            guest.years = rows.text(g, Years).trimmed();
            guest.phone = rows.text(g, Phone).trimmed();
            guest.idCard = rows.text(g, IDCard).trimmed();
            // Only the first row whose trimmed name equals the receipt's lead name is marked. A
            // later guest with the same name stays unmarked.
            if (!leadFound && !leadName.isEmpty() && guest.name == leadName) {
                guest.lead = true;
                leadFound = true;
            }
            guests.append(guest);
        }
        // If no row matched, or there were no rows, the lead is built from the receipt's own name,
        // phone and ID and put first as an adult. An empty lead name adds nobody.
        if (!leadFound && !leadName.isEmpty()) {
            Guest lead;
            lead.name = leadName;
            lead.years = StoredText::Adult;
            lead.phone = rows.text(r, MainPhone).trimmed();
            lead.idCard = rows.text(r, MainIDCard).trimmed();
            lead.lead = true;
            guests.prepend(lead);
        }

        qint64 adults = 0;
        qint64 children = 0;
        for (Guest &guest : guests) {
            // The pick-up place and number come from the receipt's first row, so all guests of one
            // receipt share them.
            guest.bus = rows.text(r, Bus);
            guest.receiptNo = number;
            count(guest.years, &adults, &children);
        }
        const qint64 receiptAdults = rows.value(r, AdultCount).toLongLong();
        const qint64 receiptChildren = rows.value(r, ChildCount).toLongLong();
        const double received = rows.value(r, RealTotal).toDouble();
        // Only the first guest carries the amount, so summing the column counts each receipt once.
        // A receipt with no guests at all still adds its amount to the totals.
        if (!guests.isEmpty()) {
            guests.first().firstOfReceipt = true;
            guests.first().realTotal = received;
        }
        // Example: the rows list 2 adults and 1 child, but the receipt says 2 and 2, so its number
        // goes into mismatched. An added lead counts as an adult here.
        if (adults != receiptAdults || children != receiptChildren)
            totals.mismatched.append(number);

        ++totals.receipts;
        totals.listedAdults += adults;
        totals.listedChildren += children;
        totals.receiptAdults += receiptAdults;
        totals.receiptChildren += receiptChildren;
        totals.realTotal += received;
        for (Guest &guest : guests) {
            // seq continues across receipts, numbering the whole list from 1.
            guest.seq = static_cast<int>(result->guests.size()) + 1;
            result->guests.append(guest);
        }
        r = end;
    }
}

namespace {

// The list's rows; for print the amount is text as the reports print money.
QueryResult MakeRows(const DepartureList::Result &result, bool forPrint)
{
    QueryResult rows;
    rows.open({QStringLiteral("Seq"), QStringLiteral("Name"), QStringLiteral("Years"), QStringLiteral("Phone"),
               QStringLiteral("IDCard"), QStringLiteral("Bus"), QStringLiteral("ReceiptNO"),
               QStringLiteral("RealTotal"), QStringLiteral("Lead")});
    for (const DepartureList::Guest &guest : result.guests) {
        QVariant amount;
        // Other rows leave the amount null. For print it becomes money text; for the grid it stays
        // a number.
        if (guest.firstOfReceipt)
            amount = forPrint ? QVariant(DayClose::MoneyText(guest.realTotal)) : QVariant(guest.realTotal);
        rows.appendRow({guest.seq, guest.name, guest.years, guest.phone, guest.idCard, guest.bus, guest.receiptNo,
                        amount, guest.lead ? DepartureList::LeadMark() : QString()});
    }
    return rows;
}

} // namespace

QueryResult DepartureList::Rows(const Result &result)
{
    return MakeRows(result, false);
}

QString DepartureList::TotalsText(const Totals &totals)
{
    QString text = QStringLiteral("成人 %1 人（单据 %2 人）  儿童 %3 人（单据 %4 人）")
                       .arg(totals.listedAdults)
                       .arg(totals.receiptAdults)
                       .arg(totals.listedChildren)
                       .arg(totals.receiptChildren);
    if (totals.listedOthers > 0)
        text += QStringLiteral("  其他年龄段 %1 人").arg(totals.listedOthers);
    text += QStringLiteral("  共 %1 张单据，实收 %2").arg(totals.receipts).arg(DayClose::MoneyText(totals.realTotal));
    // Totals can only differ when some single receipt differs, so in practice the receipt numbers
    // always follow the mismatch line.
    if (totals.mismatch()) {
        text += QStringLiteral("\n人数不符：名单与单据上的人数不一致");
        if (!totals.mismatched.isEmpty())
            text += QStringLiteral("（单据 %1）").arg(totals.mismatched.join(QStringLiteral("、")));
    }
    return text;
}

QString DepartureList::TemplatePath(const AppPaths &paths)
{
    // The folder name is used twice: the file sits in a subfolder named like itself, under the
    // template folder.
    return paths.templateDir() + QLatin1Char('/') + FolderName() + QLatin1Char('/') + FolderName() +
           QStringLiteral(".fr3");
}

QString DepartureList::NoTemplateText()
{
    return QStringLiteral("没有找到出团名单模板（Data/Template/出团名单/出团名单.fr3）");
}

void DepartureList::LoadData(ADOHelper &db, const Result &result, const QDateTime &printedAt, ReportData *data)
{
    data->clear();
    QueryResult settings;
    db.GetQuery(settings, QStringLiteral("select * from tb_Setting where id = 1"));
    data->add(QStringLiteral("s"), std::move(settings));

    QueryResult header;
    // The header is one row. Guests counts the listed guests, including any lead added from a
    // receipt.
    header.open({QStringLiteral("Route"), QStringLiteral("Day"), QStringLiteral("PrintedAt"), QStringLiteral("Guests"),
                 QStringLiteral("Totals")});
    header.appendRow({result.route, RegionalFormats::DateText(result.day), RegionalFormats::DateTimeText(printedAt),
                      static_cast<qint64>(result.guests.size()), TotalsText(result.totals)});
    data->add(QStringLiteral("h"), std::move(header));

    data->add(QStringLiteral("g"), MakeRows(result, true));
}

DepartureList::Outcome DepartureList::Prepare(ADOHelper &db, const AppPaths &paths, const Result &result,
                                              const QDateTime &printedAt, Report::PreparedReport *prepared,
                                              QString *error)
{
    // A missing file gives NoTemplate without touching error. An unreadable or empty one gives
    // BadTemplate with the reader's error, or with the no-template text when the reader gave none.
    const Report::ReadResult read = Report::ReadTemplate(TemplatePath(paths));
    if (!read.exists)
        return Outcome::NoTemplate;
    if (!read.error.isEmpty() || read.report.isEmpty()) {
        if (error != nullptr)
            *error = read.error.isEmpty() ? NoTemplateText() : read.error;
        return Outcome::BadTemplate;
    }
    // The database is read for the settings only after the template has been read successfully.
    ReportData data;
    LoadData(db, result, printedAt, &data);
    *prepared = Report::Prepare(read.report, data);
    return Outcome::Prepared;
}
