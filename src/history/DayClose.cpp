/*
 * Computes one day's closing figures from the receipts table and turns them into data for the
 * day-close report. Compute runs the count and total query, the grouped sums by pay type and
 * creator, the ordered receipt numbers, and a query for numbers already accounted for, then
 * derives missing numbers with Gaps. LoadData lays the Figures out as three named tables, "s", "h"
 * and "l", and Prepare reads the template before any query runs.
 */
#include "history/DayClose.h"

#include "journal/JournalHead.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

#include <QLocale>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace {

// One day's receipts outside the recycle bin; the day's bounds are the first two bound values.
const QString kDayReceipts = QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1\n"
                                            "and ReceiptDate >= ? and ReceiptDate <= ?");

// A number split into what precedes its counter and the counter.
struct SplitNumber
{
    // Everything before the counter digits, kept verbatim.
    QString prefix;
    // The counter's digit count, leading zeros included, which Join pads back to.
    int width = 0;
    qulonglong counter = 0;
};

bool Split(const QString &number, SplitNumber *split)
{
    // Walks back over trailing digits. For "A0012", start stops at 1, giving prefix "A", width 4
    // and counter 12.
    int start = static_cast<int>(number.size());
    while (start > 0 && number.at(start - 1).isDigit())
        --start;
    // Dates in a scheme ("20190301") run into the counter; 18 digits still fit the arithmetic.
    start = std::max(start, static_cast<int>(number.size()) - 18);
    // A number with no trailing digit cannot be split and is left out of every run.
    if (start == number.size())
        return false;
    bool ok = false;
    split->counter = number.mid(start).toULongLong(&ok);
    split->prefix = number.left(start);
    split->width = static_cast<int>(number.size()) - start;
    // A failed conversion returns false even though prefix and width were already written.
    return ok;
}

QString Join(const SplitNumber &run, qulonglong counter)
{
    // Pads with zeros to the run's width: prefix "A", width 4 and counter 13 give "A0013". A
    // counter with more digits is not cut.
    return run.prefix + QStringLiteral("%1").arg(counter, run.width, 10, QLatin1Char('0'));
}

} // namespace

QString DayClose::MoneyText(double amount)
{
    // The English locale fixes the decimal point and grouping whatever the system locale is. For
    // example, 1234.5 becomes "1,234.50".
    QLocale locale(QLocale::English);
    return locale.toString(amount, 'f', 2);
}

QString DayClose::NoTemplateText()
{
    return QStringLiteral("没有找到日结模板（Data/Template/日结/日结.fr3）");
}

QString DayClose::PdfFileName(const QDate &day)
{
    return QStringLiteral("日结_") + RegionalFormats::DateText(day) + QStringLiteral(".pdf");
}

QString DayClose::NoPaytypeText()
{
    return ReceiptSummary::NoPaytypeText();
}

QString DayClose::TemplatePath(const AppPaths &paths)
{
    // The folder and the file share FolderName, giving templateDir/FolderName/FolderName.fr3.
    return paths.templateDir() + QLatin1Char('/') + FolderName() + QLatin1Char('/') + FolderName() +
           QStringLiteral(".fr3");
}

QStringList DayClose::Gaps(QStringList numbers)
{
    // With nothing held or recycled, every missing counter between two issued numbers is reported.
    return Gaps(numbers, {}, {});
}

QStringList DayClose::Gaps(const QStringList &numbers, const QStringList &held, const QStringList &recycled)
{
    // Runs keyed by prefix and width, each a sorted list of counters.
    using RunKey = QPair<QString, int>;
    // Keying by both prefix and width keeps "A01" and "A001" in separate runs. The map also orders
    // the result by prefix, then by width.
    QMap<RunKey, QList<qulonglong>> runs;
    for (const QString &number : numbers) {
        SplitNumber split;
        if (Split(number.trimmed(), &split))
            runs[{split.prefix, split.width}].append(split.counter);
    }
    QMap<RunKey, QSet<qulonglong>> accounted;
    // Held and recycled numbers play the same part: each one only marks a counter as accounted
    // for.
    for (const QStringList *list : {&held, &recycled}) {
        for (const QString &number : *list) {
            SplitNumber split;
            if (Split(number.trimmed(), &split))
                accounted[{split.prefix, split.width}].insert(split.counter);
        }
    }
    QStringList gaps;
    for (auto it = runs.begin(); it != runs.end(); ++it) {
        QList<qulonglong> &counters = it.value();
        // Sorting makes the run independent of the order of the input list.
        std::sort(counters.begin(), counters.end());
        const SplitNumber run{it.key().first, it.key().second, 0};
        const QSet<qulonglong> taken = accounted.value(it.key());
        // Counters already accounted for inside a gap split it into stretches.
        const auto addStretch = [&](qulonglong first, qulonglong last) {
            if (first == last)
                gaps.append(Join(run, first));
            else
                gaps.append(Join(run, first) + QStringLiteral(" 至 ") + Join(run, last));
        };
        for (int i = 1; i < counters.size(); ++i) {
            const qulonglong previous = counters.at(i - 1);
            const qulonglong next = counters.at(i);
            // Equal or consecutive counters leave no gap, so duplicate numbers are harmless.
            if (next <= previous + 1)
                continue;
            QList<qulonglong> inside;
            // Only accounted counters strictly inside the gap matter. The day's own numbers are
            // among the held ones, yet they never fall inside a gap.
            for (qulonglong counter : taken) {
                if (counter > previous && counter < next)
                    inside.append(counter);
            }
            std::sort(inside.begin(), inside.end());
            qulonglong from = previous + 1;
            // For previous 5, next 10 and accounted {7}, this adds 6 alone, then sets from to 8;
            // the check below then adds 8 to 9.
            for (qulonglong counter : inside) {
                if (counter > from)
                    addStretch(from, counter - 1);
                from = counter + 1;
            }
            // When an accounted counter sits at next - 1, from reaches next and no last stretch is
            // added.
            if (from < next)
                addStretch(from, next - 1);
        }
    }
    return gaps;
}

bool DayClose::Compute(ADOHelper &db, const QDate &day, Figures *figures)
{
    *figures = Figures();
    figures->day = day;
    const QString date = RegionalFormats::DateText(day);
    // These two values fill the date placeholders of kDayReceipts and cover the whole day from
    // 00:00:00 to 23:59:59.
    const SqlArgs bounds{{date + QStringLiteral(" 00:00:00"), date + QStringLiteral(" 23:59:59")}, {}};

    QueryResult counts;
    // Positional values follow placeholder order in the text: the three status values of the
    // select list come first, then the two bounds of the inner query. The count columns give void
    // receipts, valid receipts, the valid total, and those printed more than once.
    if (!db.GetQuery(counts,
                     QStringLiteral("select count(*),\n"
                                    "coalesce(sum(case when Status = ? then 1 else 0 end), 0),\n"
                                    "coalesce(sum(case when Status = ? then 1 else 0 end), 0),\n"
                                    "coalesce(sum(case when Status = ? then RealTotal else 0 end), 0),\n"
                                    "coalesce(sum(case when IfNull(PrintTimes,0) > 1 then 1 else 0 end), 0)\n"
                                    "from (\n%1\n) day")
                         .arg(kDayReceipts),
                     {{StoredText::StatusVoid, StoredText::StatusValid, StoredText::StatusValid,
                       bounds.positional.at(0), bounds.positional.at(1)},
                      {}}))
        return false;
    // An empty result leaves every count and the total at zero.
    if (counts.recordCount() > 0) {
        figures->issued = counts.value(0, 0).toLongLong();
        figures->voided = counts.value(0, 1).toLongLong();
        figures->validCount = counts.value(0, 2).toLongLong();
        figures->validTotal = counts.value(0, 3).toDouble();
        figures->reprinted = counts.value(0, 4).toLongLong();
    }

    SqlArgs grouped = bounds;
    // The valid status is bound after the two day bounds, so the grouped statement must place its
    // placeholders in that order.
    grouped.positional << StoredText::StatusValid;
    for (const auto &[dimension, target] : {std::pair{int(ReceiptSummary::ByPaytype), &figures->byPaytype},
                                            std::pair{int(ReceiptSummary::ByCreator), &figures->byCreator}}) {
        QueryResult rows;
        if (!db.GetQuery(rows, ReceiptSummary::GroupStatement(kDayReceipts, dimension), grouped))
            return false;
        *target = ReceiptSummary::ReadGroups(rows, dimension);
    }

    // The numbers are ordered as text, so firstNo and lastNo are the lowest and highest in that
    // ordering.
    const QStringList numbers = db.GetFirstColumn(
        QStringLiteral("select ReceiptNO from (\n%1\n) day\norder by ReceiptNO").arg(kDayReceipts), bounds);
    if (!numbers.isEmpty()) {
        figures->firstNo = numbers.constFirst();
        figures->lastNo = numbers.constLast();
    }

    // The day's own receipts in the recycle bin, and every receipt of any date whose number lies
    // between the day's first and last: those account for numbers that would otherwise look missing.
    QueryResult others;
    if (!db.GetQuery(others,
                     QStringLiteral("select ReceiptNO, IfNull(IsDeleted,0) as InBin\nfrom tb_ReceiptMain\n"
                                    "where (IfNull(IsDeleted,0) = 1 and ReceiptDate >= ? and ReceiptDate <= ?)\n"
                                    "or (ReceiptNO >= ? and ReceiptNO <= ?)\norder by ReceiptNO"),
                     {{bounds.positional.at(0), bounds.positional.at(1), figures->firstNo, figures->lastNo}, {}}))
        return false;
    QStringList held;
    for (int r = 0; r < others.recordCount(); ++r) {
        const QString number = others.text(r, 0);
        // Recycled numbers are kept once each. Everything else goes to held, including the day's
        // own receipts that fall in the number range.
        if (others.value(r, 1).toInt() == 1) {
            if (!figures->recycled.contains(number))
                figures->recycled.append(number);
        } else {
            held.append(number);
        }
    }
    figures->gaps = Gaps(numbers, held, figures->recycled);
    // The paper copy of the day pins the journal as it stands when it is printed.
    figures->journalHead = JournalHead(db);
    return true;
}

void DayClose::LoadData(ADOHelper &db, const Figures &figures, const QDateTime &printedAt, ReportData *data)
{
    data->clear();
    QueryResult settings;
    db.GetQuery(settings, QStringLiteral("select * from tb_Setting where id = 1"));
    data->add(QStringLiteral("s"), std::move(settings));

    QueryResult header;
    header.open({QStringLiteral("Day"), QStringLiteral("PrintedAt"), QStringLiteral("Issued"), QStringLiteral("Voided"),
                 QStringLiteral("Reprinted"), QStringLiteral("ValidCount"), QStringLiteral("ValidTotal"),
                 QStringLiteral("FirstNo"), QStringLiteral("LastNo"), QStringLiteral("Gaps"),
                 QStringLiteral("Recycled"), QStringLiteral("JournalHead")});
    // The values must follow the columns opened above one for one. Empty numbers print as a dash,
    // and empty lists print as the "none" word.
    header.appendRow({RegionalFormats::DateText(figures.day), RegionalFormats::DateTimeText(printedAt), figures.issued,
                      figures.voided, figures.reprinted, figures.validCount, MoneyText(figures.validTotal),
                      figures.firstNo.isEmpty() ? QStringLiteral("—") : figures.firstNo,
                      figures.lastNo.isEmpty() ? QStringLiteral("—") : figures.lastNo,
                      figures.gaps.isEmpty() ? QStringLiteral("无") : figures.gaps.join(QStringLiteral("、")),
                      figures.recycled.isEmpty() ? QStringLiteral("无") : figures.recycled.join(QStringLiteral("、")),
                      figures.journalHead.isEmpty() ? QStringLiteral("—") : figures.journalHead});
    data->add(QStringLiteral("h"), std::move(header));

    // One table of lines: a heading line per section, then its groups. The template prints a heading
    // line (Kind "H") bold and a group line (Kind "G") with its count and total.
    QueryResult lines;
    lines.open({QStringLiteral("Kind"), QStringLiteral("Name"), QStringLiteral("Count"), QStringLiteral("Total")});
    // Each section adds a heading line, then one line per group. A group with an empty key takes
    // emptyName, and a section with no groups gets a single placeholder line.
    const auto section = [&lines](const QString &title, const QList<ReceiptSummary::Group> &groups,
                                  const QString &emptyName) {
        lines.appendRow({QStringLiteral("H"), title, QStringLiteral("张数"), QStringLiteral("实收金额")});
        for (const ReceiptSummary::Group &group : groups) {
            lines.appendRow({QStringLiteral("G"), group.key.isEmpty() ? emptyName : group.key,
                             QString::number(group.count), MoneyText(group.total)});
        }
        if (groups.isEmpty())
            lines.appendRow({QStringLiteral("G"), QStringLiteral("（无）"), QString(), QString()});
    };
    section(QStringLiteral("按收款方式"), figures.byPaytype, NoPaytypeText());
    section(QStringLiteral("按开单人"), figures.byCreator, QStringLiteral("（未填开单人）"));
    data->add(QStringLiteral("l"), std::move(lines));
}

DayClose::Outcome DayClose::Prepare(ADOHelper &db, const AppPaths &paths, const QDate &day, const QDateTime &printedAt,
                                    Report::PreparedReport *prepared, QString *error)
{
    const QString path = TemplatePath(paths);
    const Report::ReadResult read = Report::ReadTemplate(path);
    // A missing template returns NoTemplate without touching error or prepared, and runs no query.
    if (!read.exists)
        return Outcome::NoTemplate;
    if (!read.error.isEmpty() || read.report.isEmpty()) {
        // The error pointer may be null. An empty report with no reader error falls back to
        // NoTemplateText.
        if (error != nullptr)
            *error = read.error.isEmpty() ? NoTemplateText() : read.error;
        return Outcome::BadTemplate;
    }
    Figures figures;
    if (!Compute(db, day, &figures))
        return Outcome::QueryFailed;
    ReportData data;
    LoadData(db, figures, printedAt, &data);
    *prepared = Report::Prepare(read.report, data);
    return Outcome::Prepared;
}
