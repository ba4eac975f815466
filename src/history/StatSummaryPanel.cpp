/*
 * Builds the panel beside the statistics grid: a totals label above a vertical splitter that holds
 * the per-dimension tables in tabs and, when the chart module loads, the bar chart below them.
 * setSummary keeps its own copy of the result, refills every table from that copy's groups and
 * redraws the chart for the tab in front. Switching tabs redraws the chart from the same stored
 * copy through showChart. clear is setSummary with a default result, and the constructor calls it
 * so the totals line is filled before the first run.
 */
#include "history/StatSummaryPanel.h"

#include "history/DayClose.h"
#include "history/SummaryBars.h"
#include "history/SummaryChart.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A display-only cell: its flags are only enabled and selectable, so it cannot be edited. Vertical
// centring is added to whatever horizontal alignment is passed.
QTableWidgetItem *Cell(const QString &text, Qt::Alignment align)
{
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(align | Qt::AlignVCenter);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

StatSummaryPanel::StatSummaryPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSummary"));
    lblTotals = new QLabel(this);
    lblTotals->setObjectName(QStringLiteral("lblSummaryTotals"));
    lblTotals->setWordWrap(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("pcSummary"));
    for (int d = 0; d < ReceiptSummary::DimensionCount; ++d) {
        auto *table = new QTableWidget(0, 3, m_tabs);
        table->setObjectName(QStringLiteral("sgSummary%1").arg(d));
        table->setHorizontalHeaderLabels(
            {ReceiptSummary::DimensionCaption(d).mid(1), QStringLiteral("张数"), QStringLiteral("实收金额")});
        table->verticalHeader()->hide();
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
        table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
        m_tabs->addTab(table, ReceiptSummary::DimensionCaption(d));
        m_tables[d] = table;
    }

    auto *split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_tabs);
    // LoadSummaryChart may return null; the splitter then holds only the tabs, and showChart does
    // nothing.
    m_chart = LoadSummaryChart(split);
    if (m_chart != nullptr) {
        QWidget *view = m_chart->widget();
        view->setObjectName(QStringLiteral("chtSummary"));
        view->setMinimumHeight(240);
        split->addWidget(view);
        // With a chart, both splitter panes get stretch 1 and share extra height; without one,
        // only the tabs stretch.
        split->setStretchFactor(1, 1);
    }
    split->setStretchFactor(0, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblTotals);
    layout->addWidget(split, 1);

    // The tab index doubles as the dimension index because the tabs are added in dimension order,
    // 0 upward.
    connect(m_tabs, &QTabWidget::currentChanged, this, &StatSummaryPanel::showChart);
    clear();
}

QString StatSummaryPanel::TotalsText(const ReceiptSummary::Result &summary)
{
    return QStringLiteral("应收 %1：列出的全部 %2 张单据（作废的也计入）\n实收 %3：只计有效的 %4 张（作废 %5 张不计）")
        .arg(DayClose::MoneyText(summary.listedTotal))
        .arg(summary.listedCount)
        .arg(DayClose::MoneyText(summary.validTotal))
        .arg(summary.validCount)
        .arg(summary.voidCount);
}

void StatSummaryPanel::clear()
{
    setSummary(ReceiptSummary::Result());
}

void StatSummaryPanel::setSummary(const ReceiptSummary::Result &summary)
{
    m_summary = summary;
    lblTotals->setText(TotalsText(summary));
    for (int d = 0; d < ReceiptSummary::DimensionCount; ++d) {
        QTableWidget *table = m_tables[d];
        const QList<ReceiptSummary::Group> &groups = summary.groups[d];
        // Rows are resized to this summary's group count, so rows left from a longer earlier
        // summary disappear, and setItem replaces the cells in the rows that remain.
        table->setRowCount(static_cast<int>(groups.size()));
        for (int r = 0; r < groups.size(); ++r) {
            const ReceiptSummary::Group &group = groups.at(r);
            table->setItem(r, 0, Cell(SummaryKeyText(d, group.key), Qt::AlignLeft));
            table->setItem(r, 1, Cell(QString::number(group.count), Qt::AlignRight));
            table->setItem(r, 2, Cell(DayClose::MoneyText(group.total), Qt::AlignRight));
        }
    }
    // Redraws the chart for the tab already in front, because no tab change will fire for new
    // data.
    showChart(m_tabs->currentIndex());
}

void StatSummaryPanel::showChart(int dimension)
{
    if (m_chart != nullptr)
        m_chart->setBars(BarsFor(m_summary, dimension));
}
