#pragma once

#include "history/ReceiptSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the bar chart beside the statistics shows: one bar per label.
struct SummaryBars
{
    QString title;
    QStringList labels;
    QList<double> values;
    int labelAngle = 0;
};

// A summary key as the tables and the chart show it: "（空）" for a key that was not given.
QString SummaryKeyText(const QString &key);

// The bars of one dimension of `summary` (amount received per group). More than twelve bars are
// unreadable beside the statistics: the eleven largest are shown and the rest summed as "其他".
// Labels are short enough for narrow bars (days without the year, long names cut) and slanted when
// there are many. No bars for a dimension that does not exist.
SummaryBars BarsFor(const ReceiptSummary::Result &summary, int dimension);
