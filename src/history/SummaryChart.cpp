#include "history/SummaryChart.h"

#include <QCoreApplication>
#include <QLibrary>

namespace {

CreateSummaryChartFunction ResolveModule()
{
    // Loaded once and never unloaded: the charts it made live as long as their windows.
    static CreateSummaryChartFunction create = [] {
        auto *module = new QLibrary(QCoreApplication::applicationDirPath() + QStringLiteral("/qelvaro_barchart"));
        return reinterpret_cast<CreateSummaryChartFunction>(module->resolve(kCreateSummaryChartSymbol));
    }();
    return create;
}

} // namespace

SummaryChart *LoadSummaryChart(QWidget *parent)
{
    const CreateSummaryChartFunction create = ResolveModule();
    return create != nullptr ? create(parent) : nullptr;
}
