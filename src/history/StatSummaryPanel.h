#pragma once

#include "history/ReceiptSummary.h"

class SummaryChart;

#include <QWidget>

class QLabel;
class QTabWidget;
class QTableWidget;

// The summary beside the statistics grid: one small table per dimension (day, route, payment
// method, clerk) with count and amount received, a bar chart of the table in front, and a line
// with the valid and void counts.
class StatSummaryPanel : public QWidget
{
    Q_OBJECT
public:
    explicit StatSummaryPanel(QWidget *parent = nullptr);

    void setSummary(const ReceiptSummary::Result &summary);
    void clear();
    // The totals line: 应收 over every listed receipt, 实收 over the valid ones only.
    static QString TotalsText(const ReceiptSummary::Result &summary);

    QTableWidget *table(int dimension) const { return m_tables[dimension]; }
    QTabWidget *tabs() const { return m_tabs; }
    QLabel *totals() const { return lblTotals; }
    // Null when the chart module could not be loaded.
    SummaryChart *chart() const { return m_chart; }

private:
    void showChart(int dimension);

    ReceiptSummary::Result m_summary;
    QTabWidget *m_tabs = nullptr;
    QTableWidget *m_tables[ReceiptSummary::DimensionCount] = {};
    QLabel *lblTotals = nullptr;
    SummaryChart *m_chart = nullptr;
};
