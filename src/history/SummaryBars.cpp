/*
 * Turns one dimension of a receipt summary into chart bars, with one bar per group showing its
 * amount received.
 */
#include "history/SummaryBars.h"

#include <algorithm>

namespace {

constexpr int kMaxBars = 12;

} // namespace

QString SummaryKeyText(int dimension, const QString &key)
{
    return ReceiptSummary::KeyText(dimension, key);
}

SummaryBars BarsFor(const ReceiptSummary::Result &summary, int dimension)
{
    SummaryBars bars;
    // Out-of-range dimensions return empty bars, which the chart shows as an empty chart.
    if (dimension < 0 || dimension >= ReceiptSummary::DimensionCount)
        return bars;
    bars.title = ReceiptSummary::DimensionCaption(dimension) + QStringLiteral("（实收金额）");

    QList<ReceiptSummary::Group> groups = summary.groups[dimension];
    // Example: with 15 groups, a stable sort orders them by total, largest first. Groups 11 to 14
    // are then summed into "其他", and the result is 11 bars plus that one, 12 in all. Twelve or
    // fewer groups keep the summary's order.
    if (groups.size() > kMaxBars) {
        std::stable_sort(
            groups.begin(), groups.end(),
            [](const ReceiptSummary::Group &a, const ReceiptSummary::Group &b) { return a.total > b.total; });
        ReceiptSummary::Group rest{QStringLiteral("其他"), 0, 0};
        for (qsizetype i = kMaxBars - 1; i < groups.size(); ++i) {
            rest.count += groups.at(i).count;
            rest.total += groups.at(i).total;
        }
        groups.resize(kMaxBars - 1);
        groups.append(rest);
    }

    for (const ReceiptSummary::Group &group : groups) {
        bars.values << group.total;
        QString label = SummaryKeyText(dimension, group.key);
        // A 10-character day label keeps only its last five characters. Any other label longer
        // than 7 is cut to 6 characters plus "…".
        if (dimension == ReceiptSummary::ByDay && label.size() == 10)
            label = label.mid(5);
        else if (label.size() > 7)
            label = label.left(6) + QStringLiteral("…");
        bars.labels << label;
    }
    bars.labelAngle = bars.labels.size() > 8 ? -45 : 0;
    return bars;
}
