#include "history/SummaryChart.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

CreateSummaryChartFunction ResolveModule()
{
    // Loaded once and never unloaded (a QLibrary's end does not unload it): the charts it made live
    // as long as their windows.
    static QLibrary module(QCoreApplication::applicationDirPath() + QStringLiteral("/qelvaro_barchart"));
    static const CreateSummaryChartFunction create =
        reinterpret_cast<CreateSummaryChartFunction>(module.resolve(kCreateSummaryChartSymbol));
    return create;
}

} // namespace

SummaryChart *LoadSummaryChart(QWidget *parent)
{
    const CreateSummaryChartFunction create = ResolveModule();
    return create != nullptr ? create(parent) : nullptr;
}
