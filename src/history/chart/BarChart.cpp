// The module with the statistics' bar chart: the only code linked with the charting library.

#include "history/SummaryChart.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QValueAxis>

#include <algorithm>

namespace {

class BarChart : public QChartView, public SummaryChart
{
public:
    explicit BarChart(QWidget *parent)
        : QChartView(new QChart, parent)
    {
        chart()->legend()->hide();
        chart()->setMargins(QMargins(2, 2, 2, 2));
        setRenderHint(QPainter::Antialiasing);
    }

    QWidget *widget() override { return this; }

    void setBars(const SummaryBars &bars) override
    {
        QChart *c = chart();
        c->removeAllSeries();
        for (QAbstractAxis *axis : c->axes()) {
            c->removeAxis(axis);
            delete axis;
        }
        m_barCount = 0;
        m_axis = nullptr;
        m_labels.clear();
        c->setTitle(bars.title);
        if (bars.labels.isEmpty())
            return;

        auto *set = new QBarSet(QStringLiteral("实收金额"));
        double highest = 0;
        for (double value : bars.values) {
            *set << value;
            highest = std::max(highest, value);
        }
        auto *series = new QBarSeries;
        series->append(set);
        c->addSeries(series);
        auto *categoryAxis = new QBarCategoryAxis;
        categoryAxis->append(bars.labels);
        categoryAxis->setLabelsAngle(bars.labelAngle);
        // The labels are already short; cut again to the bar's width they would read "…".
        categoryAxis->setTruncateLabels(false);
        m_axis = categoryAxis;
        m_labels = bars.labels;
        c->addAxis(categoryAxis, Qt::AlignBottom);
        series->attachAxis(categoryAxis);
        auto *valueAxis = new QValueAxis;
        valueAxis->setRange(0, highest > 0 ? highest * 1.1 : 100);
        valueAxis->setTickCount(5);
        valueAxis->applyNiceNumbers();
        valueAxis->setLabelFormat(QStringLiteral("%.0f"));
        c->addAxis(valueAxis, Qt::AlignLeft);
        series->attachAxis(valueAxis);
        m_barCount = set->count();
        fitLabels();
    }

    int labelAngle() const override { return m_axis != nullptr ? static_cast<int>(m_axis->labelsAngle()) : 0; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QChartView::resizeEvent(event);
        fitLabels();
    }

    qsizetype barCount() const override { return m_barCount; }

private:
    // Slants the labels as far as their length and the bars' width need, so neighbours never overlap.
    void fitLabels()
    {
        if (m_axis == nullptr || m_labels.isEmpty())
            return;
        const QFontMetricsF metrics(m_axis->labelsFont());
        QList<double> widths;
        for (const QString &label : m_labels)
            widths << metrics.horizontalAdvance(label);
        // The value axis and margins take the left of the view; what remains is shared by the bars.
        const QRectF plot = chart()->plotArea();
        const double plotWidth = plot.width() > 0 ? plot.width() : width() - 80.0;
        const double slot = plotWidth / static_cast<double>(m_labels.size());
        m_axis->setLabelsAngle(ReadableLabelAngle(widths, metrics.height(), slot));
    }

    QBarCategoryAxis *m_axis = nullptr;
    QStringList m_labels;
    qsizetype m_barCount = 0;
};

} // namespace

extern "C" Q_DECL_EXPORT SummaryChart *QelvaroCreateSummaryChart_2(QWidget *parent)
{
    return new BarChart(parent);
}
