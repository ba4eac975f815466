/*
 * Resolves the chart module's exported entry point and makes a chart with it; returns null if
 * resolution fails.
 */
#include "history/SummaryChart.h"

#include "platform/modules/ProgramModule.h"

SummaryChart *LoadSummaryChart(QWidget *parent)
{
    const auto create = reinterpret_cast<CreateSummaryChartFunction>(
        ProgramModule::Resolve(QStringLiteral("qelvaro_barchart"), kCreateSummaryChartSymbol));
    return create != nullptr ? create(parent) : nullptr;
}
