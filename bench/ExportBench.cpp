// Cost of exporting the receipt list: 100,000 rows of the list's 25 columns written by our .xls
// writer, against an established .xlsx writer given the same cells. Ours should take at most half
// its time; the reporter prints the ratio and the memory each needs.

#include "BenchSupport.h"
#include "RatioReporter.h"
#include "history/ListFrm.h"
#include "platform/grid/GridColumn.h"
#include "platform/xls/XlsWriter.h"

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

constexpr int kRows = 100000;

// Maps each list column, in the list's order, to an export column: Money stays Money, Number
// becomes Integer and every other kind becomes Text.
QList<XlsColumn> ExportColumns()
{
    QList<XlsColumn> columns;
    for (const GridColumn &grid : TfrmList::ListColumns()) {
        XlsColumn column;
        column.caption = grid.caption;
        // The pixel width is carried over unchanged; the reference writer converts it below.
        column.widthPixels = grid.width;
        column.kind = grid.kind == GridColumn::Kind::Money    ? XlsColumn::Kind::Money
                      : grid.kind == GridColumn::Kind::Number ? XlsColumn::Kind::Integer
                                                              : XlsColumn::Kind::Text;
        columns.append(column);
    }
    return columns;
}

// The rows as the list holds them after a query: text, qlonglong and double cells, dates as text
// and null where a receipt leaves a field empty. Made once per run.
const QVector<QVector<QVariant>> &Rows()
{
    static const QVector<QVector<QVariant>> rows = [] {
        // The bound names take the vocabulary's fields in declaration order, so this order must
        // match ReceiptVocabulary.
        const auto &[destinations, buses, groupTypes, surnames, givenNames, payTypes, clerks, remarks, prices] =
            SampleVocabulary();
        const QDateTime first(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC); // UTC: no time-zone look-up per value
        const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");
        // Wraps the index by the list's size, so any non-negative i picks an entry: with six
        // prices, i = 7 gives prices[1], 198.
        auto pick = [](const auto &list, int i) { return list[static_cast<std::size_t>(i) % list.size()]; };
        // An absent field becomes a null QVariant, which the reference writer leaves as a blank
        // cell.
        auto orNull = [](bool present, const QString &value) { return present ? QVariant(value) : QVariant(); };

        // One maker per list field, so the rows follow the list's column order whatever it is.
        using Maker = std::function<QVariant(int)>;
        // A list field with no maker here still gets a column, filled with nulls by the default
        // below.
        const QHash<QString, Maker> makers = {
            {QStringLiteral("Status"),
             [](int i) { return QVariant(i % 50 == 0 ? QStringLiteral("作废") : QStringLiteral("有效")); }},
            {QStringLiteral("ReceiptNO"),
             [&](int i) {
                 // Receipt i is dated i × 1523 seconds after the first; i = 1 gives 2019-01-01
                 // 08:25:23, so the number is "20190101000001".
                 return QVariant(first.addSecs(i * 1523LL).toString(QStringLiteral("yyyyMMdd")) +
                                 QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')));
             }},
            {QStringLiteral("ReceiptDate"), [&](int i) { return QVariant(first.addSecs(i * 1523LL).toString(stamp)); }},
            {QStringLiteral("Total"),
             [&](int i) {
                 const int adult = pick(prices, i);
                 // Adults at the picked price plus children at half of it, with 0.5 more on every
                 // third row: i = 1 gives 2 × 198 + 1 × 99 = 495.
                 return QVariant((1 + i % 5) * adult + (i % 4) * (adult / 2.0 + (i % 3 == 0 ? 0.5 : 0.0)));
             }},
            {QStringLiteral("RealTotal"),
             [&](int i) {
                 const int adult = pick(prices, i);
                 // Same total as the Total column, but every seventh row is 20 lower, so i = 7
                 // gives 3 × 198 + 3 × 99 = 891, then 871.
                 const double total = (1 + i % 5) * adult + (i % 4) * (adult / 2.0 + (i % 3 == 0 ? 0.5 : 0.0));
                 return QVariant(i % 7 == 0 ? total - 20 : total);
             }},
            {QStringLiteral("Destination"), [&](int i) { return QVariant(pick(destinations, i)); }},
            {QStringLiteral("StartDate"),
             [&](int i) {
                 // The departure falls 3 to 22 days after the receipt; the 07:30 in the format is
                 // literal, so every departure shows that time.
                 return QVariant(
                     first.addSecs(i * 1523LL).addDays(3 + i % 20).toString(QStringLiteral("yyyy-MM-dd 07:30")));
             }},
            {QStringLiteral("Bus"), [&](int i) { return QVariant(pick(buses, i)); }},
            {QStringLiteral("Grouptype"), [&](int i) { return QVariant(pick(groupTypes, i)); }},
            {QStringLiteral("MainName"), [&](int i) { return QVariant(pick(surnames, i) + pick(givenNames, i / 8)); }},
            {QStringLiteral("MainPhone"),
             [](int i) { return QVariant(QStringLiteral("1%1").arg(3800000000LL + i * 7919LL)); }},
            {QStringLiteral("MainIDCard"),
             [](int i) {
                 // Eighteen characters: the fixed prefix, two digits from 10 to 99, a birth date
                 // and four digits; i = 1 gives "440111195001020001".
                 return QVariant(QStringLiteral("4401%1%2%3")
                                     .arg(10 + i % 90)
                                     .arg(QDate(1950, 1, 1).addDays(i % 20000).toString(QStringLiteral("yyyyMMdd")))
                                     .arg(i % 10000, 4, 10, QLatin1Char('0')));
             }},
            {QStringLiteral("HeadCount"), [](int i) { return QVariant(static_cast<qlonglong>(1 + i % 5 + i % 4)); }},
            {QStringLiteral("AdultCount"), [](int i) { return QVariant(static_cast<qlonglong>(1 + i % 5)); }},
            {QStringLiteral("ChildCount"), [](int i) { return QVariant(static_cast<qlonglong>(i % 4)); }},
            {QStringLiteral("AdultPrice"), [&](int i) { return QVariant(static_cast<qlonglong>(pick(prices, i))); }},
            {QStringLiteral("ChildPrice"),
             [&](int i) { return QVariant(pick(prices, i) / 2.0 + (i % 3 == 0 ? 0.5 : 0.0)); }},
            {QStringLiteral("Paytype"), [&](int i) { return QVariant(pick(payTypes, i)); }},
            {QStringLiteral("Creator"), [&](int i) { return QVariant(pick(clerks, i)); }},
            {QStringLiteral("PrintTimes"), [](int i) { return QVariant(static_cast<qlonglong>(i % 3)); }},
            {QStringLiteral("LastPrint"),
             [&](int i) { return orNull(i % 3 > 0, first.addSecs(i * 1523LL + 300).toString(stamp)); }},
            {QStringLiteral("Remark"), [&](int i) { return orNull(i % 4 > 0, pick(remarks, i)); }},
            {QStringLiteral("LastEditor"), [&](int i) { return orNull(i % 5 == 0, clerks[0]); }},
            {QStringLiteral("LastEditTime"),
             [&](int i) { return orNull(i % 5 == 0, first.addSecs(i * 1523LL + 3600).toString(stamp)); }},
            {QStringLiteral("VoidDate"),
             [&](int i) { return orNull(i % 50 == 0, first.addSecs(i * 1523LL).addDays(1).toString(stamp)); }},
        };
        QList<Maker> byColumn;
        for (const GridColumn &column : TfrmList::ListColumns())
            byColumn.append(makers.value(column.field, [](int) { return QVariant(); }));

        QVector<QVector<QVariant>> made;
        made.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            QVector<QVariant> row;
            row.reserve(byColumn.size());
            for (const Maker &maker : byColumn)
                row.append(maker(i));
            // Moved, so the finished row is not copied into the table.
            made.append(std::move(row));
        }
        return made;
    }();
    return rows;
}

void BM_OurXls(benchmark::State &state)
{
    const QList<XlsColumn> columns = ExportColumns();
    // Built once; the same cells feed both writers.
    const QVector<QVector<QVariant>> &rows = Rows();
    // Removed with its file when the function returns, after the file size below has been read.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xls"));
    // Measured on the first run only: later runs reuse the memory the previous one freed.
    static long peakKb = -1;
    const bool measure = peakKb < 0;
    // Clears the peak first, so VmHWM measures from here, above the rows already resident.
    ResetPeak();
    const long rssBefore = StatusKb("VmRSS");
    for (auto _ : state) {
        // A fresh writer per iteration, so each timed pass builds and saves the whole file.
        XlsWriter writer(columns);
        for (const QVector<QVariant> &row : rows)
            writer.addRow(row);
        QString error;
        if (!writer.save(path, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::abort();
        }
    }
    if (measure)
        peakKb = StatusKb("VmHWM") - rssBefore;
    state.counters["peak_over_start_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OurXls)->Unit(benchmark::kMillisecond)->MinTime(3);

// The same cells through the established writer with its defaults (whole sheet kept in memory);
// text goes in as UTF-8, which is part of what using it from this program costs.
void BM_ReferenceXlsx(benchmark::State &state)
{
    const QList<XlsColumn> columns = ExportColumns();
    const QVector<QVector<QVariant>> &rows = Rows();
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("list.xlsx")).toLocal8Bit();
    // A separate static, so this writer's first-run peak is kept apart from BM_OurXls's.
    static long peakKb = -1;
    const bool measure = peakKb < 0;
    ResetPeak();
    const long rssBefore = StatusKb("VmRSS");
    for (auto _ : state) {
        // One workbook per iteration; workbook_close writes the file and frees the workbook and
        // its formats.
        lxw_workbook *workbook = workbook_new(path.constData());
        lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
        lxw_format *money = workbook_add_format(workbook);
        format_set_num_format(money, "#,##0.00");
        lxw_format *integer = workbook_add_format(workbook);
        format_set_num_format(integer, "0");
        lxw_format *header = workbook_add_format(workbook);
        format_set_bold(header);
        for (int c = 0; c < columns.size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            // The writer takes widths in character units, so pixels are divided by 7: a 140-pixel
            // column becomes 20.
            worksheet_set_column(sheet, col, col, columns.at(c).widthPixels / 7.0, nullptr);
            // The UTF-8 temporary lives to the end of the call's full expression, so its pointer
            // stays valid for the write; captions go in bold in row 0.
            worksheet_write_string(sheet, 0, col, columns.at(c).caption.toUtf8().constData(), header);
        }
        // Data rows start under the caption row.
        lxw_row_t r = 1;
        for (const QVector<QVariant> &row : rows) {
            // Bounded by both the column count and the row's length, so a short row leaves its
            // last cells empty.
            for (int c = 0; c < columns.size() && c < row.size(); ++c) {
                const QVariant &value = row.at(c);
                // Null cells are skipped, so fields a receipt leaves empty stay blank in the
                // sheet.
                if (value.isNull())
                    continue;
                const auto col = static_cast<lxw_col_t>(c);
                // Money and Integer cells both go in as doubles and differ only by number format:
                // "#,##0.00" against "0".
                switch (columns.at(c).kind) {
                case XlsColumn::Kind::Money:
                    worksheet_write_number(sheet, r, col, value.toDouble(), money);
                    break;
                case XlsColumn::Kind::Integer:
                    worksheet_write_number(sheet, r, col, value.toDouble(), integer);
                    break;
                case XlsColumn::Kind::Number:
                    worksheet_write_number(sheet, r, col, value.toDouble(), nullptr);
                    break;
                case XlsColumn::Kind::Text:
                    worksheet_write_string(sheet, r, col, value.toString().toUtf8().constData(), nullptr);
                    break;
                }
            }
            ++r;
        }
        // Any error from writing the file stops the run, as every failure here does.
        if (workbook_close(workbook) != LXW_NO_ERROR)
            std::abort();
    }
    if (measure)
        peakKb = StatusKb("VmHWM") - rssBefore;
    state.counters["peak_over_start_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(QFile(QString::fromLocal8Bit(path)).size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReferenceXlsx)->Unit(benchmark::kMillisecond)->MinTime(3);

// Kilobytes, set once in main from the resident-size change that building the rows causes.
long g_rowsKb = 0; // the memory of the rows themselves, told apart from the writers'

void PrintRatios(const RatioReporter &r)
{
    r.printRatio("Our .xls / reference .xlsx", "BM_OurXls", "BM_ReferenceXlsx", "0.5", false);
    // Null when the reporter holds no result under that name; the peak then prints as 0.
    const Measured *ours = r.find("BM_OurXls");
    const Measured *reference = r.find("BM_ReferenceXlsx");
    std::printf("Peak memory above the start: ours %.1f MB, reference %.1f MB; rows in memory: %.1f MB\n",
                ours != nullptr ? ours->counters.at("peak_over_start_MB") : 0.0,
                reference != nullptr ? reference->counters.at("peak_over_start_MB") : 0.0,
                static_cast<double>(g_rowsKb) / 1024.0);
}

} // namespace

int main(int argc, char **argv)
{
    // The rows are made before any timing, and their own memory is told apart from the writers'.
    const long before = StatusKb("VmRSS");
    Rows();
    // Resident growth in kB from building the rows, printed later next to the writers' peaks.
    g_rowsKb = StatusKb("VmRSS") - before;
    RatioReporter reporter(PrintRatios);
    return RunBenchmarks(argc, argv, reporter);
}
