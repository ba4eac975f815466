#pragma once

#include "history/SummaryBars.h"

class QWidget;

// The bar chart beside the statistics. The charting library is large and costs every start when the
// program is linked with it, so the chart lives in a module beside the program that is loaded the
// first time the statistics window is built.
class SummaryChart
{
public:
    virtual ~SummaryChart() = default;
    // The chart's widget, owned by the parent given when it was made.
    virtual QWidget *widget() = 0;
    // Replaces what the chart shows; no labels shows an empty chart.
    virtual void setBars(const SummaryBars &bars) = 0;
    virtual qsizetype barCount() const = 0;
    // The angle of the category labels now shown (0: across).
    virtual int labelAngle() const = 0;
};

// The entry point the module exports.
extern "C" {
using CreateSummaryChartFunction = SummaryChart *(*)(QWidget *parent);
}
inline constexpr char kCreateSummaryChartSymbol[] = "QelvaroCreateSummaryChart_2";

// Loads the module from the program's folder and makes a chart owned by `parent`; null when the
// module is missing or broken (the statistics then show their tables without a chart).
SummaryChart *LoadSummaryChart(QWidget *parent);
