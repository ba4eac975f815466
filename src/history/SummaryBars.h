#pragma once

#include "history/ReceiptSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>

// What the bar chart beside the statistics shows: one bar per label.
struct SummaryBars
{
    QString title;
    QStringList labels;
    QList<double> values;
    int labelAngle = 0; // a first guess; the chart sets the angle its width and font call for
};

// A summary key as the tables and the chart show it (ReceiptSummary::KeyText).
QString SummaryKeyText(int dimension, const QString &key);

// The angle that keeps neighbouring category labels apart: 0 when each fits its slot across, -45
// when the slanted label's upright bounds fit the slot, otherwise -90 (upright bounds one line wide).
// The chart hides a label whose bounds reach into its neighbour's, so bounds are what must fit. `labelWidths` and
// `lineHeight` in pixels of the axis font, `slotWidth` the width one bar's category gets. (Inline: the chart module
// beside the program uses it too.)
inline int ReadableLabelAngle(const QList<double> &labelWidths, double lineHeight, double slotWidth)
{
    double widest = 0;
    for (double width : labelWidths)
        widest = std::max(widest, width);
    // A little room between neighbours, so they never touch.
    constexpr double kGap = 4;
    if (widest + kGap <= slotWidth)
        return 0;
    // Turned by 45°, a label of width w and height h takes (w + h) × cos 45° across.
    if ((widest + lineHeight) * 0.7071 + kGap <= slotWidth)
        return -45;
    return -90;
}

// The bars of one dimension of `summary` (amount received per group). More than twelve bars are
// unreadable beside the statistics: the eleven largest are shown and the rest summed as "其他".
// Labels are short enough for narrow bars (days without the year, long names cut) and slanted when
// there are many. No bars for a dimension that does not exist.
SummaryBars BarsFor(const ReceiptSummary::Result &summary, int dimension);
