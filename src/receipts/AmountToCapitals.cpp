#include "receipts/AmountToCapitals.h"

#include <QList>
#include <QPair>

#include <cfenv>
#include <cmath>

namespace {

// Digits 0-9, two unused fillers, then the units of the fifteen places of a number of cents, from
// the highest place (10^12 yuan) to the lowest (0.01 yuan).
const QString kNumeralsAndUnits = QStringLiteral("零壹贰叁肆伍陆柒捌玖--万仟佰拾亿仟佰拾万仟佰拾元角分");
constexpr int kPlaces = 15;
constexpr int kFirstUnit = 12;

// Applied in order; each replaces every occurrence in one left-to-right pass.
const QList<QPair<QString, QString>> &CleanUps()
{
    static const QList<QPair<QString, QString>> steps = {
        {QStringLiteral("零元"), QStringLiteral("元")}, {QStringLiteral("零拾"), QStringLiteral("零")},
        {QStringLiteral("零佰"), QStringLiteral("零")}, {QStringLiteral("零仟"), QStringLiteral("零")},
        {QStringLiteral("零万"), QStringLiteral("万")}, {QStringLiteral("零亿"), QStringLiteral("亿")},
        {QStringLiteral("亿万"), QStringLiteral("亿")}, {QStringLiteral("零零零"), QStringLiteral("零")},
        {QStringLiteral("零零"), QStringLiteral("零")}, {QStringLiteral("零万"), QStringLiteral("万")},
        {QStringLiteral("零亿"), QStringLiteral("亿")}, {QStringLiteral("亿万"), QStringLiteral("亿")},
        {QStringLiteral("零元"), QStringLiteral("元")},
    };
    return steps;
}

} // namespace

QString AmountToCapitals(double amount)
{
    if (amount < 0)
        return AmountCapitals::NegativeText();
    if (!std::isfinite(amount))
        return AmountCapitals::TooLargeText();

    // Halves go to the even cent (0.125 yuan is 12 cents): the default rounding mode of nearbyint.
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double cents = std::nearbyint(amount * 100.0);
    std::fesetround(previousMode);
    if (cents >= 1e15)
        return AmountCapitals::TooLargeText();

    const QString digits = QString::number(static_cast<qint64>(cents)).rightJustified(kPlaces, QLatin1Char(' '));
    QString text;
    for (int place = 0; place < kPlaces; ++place) {
        const QChar c = digits.at(place);
        if (c == QLatin1Char(' '))
            continue;
        text += kNumeralsAndUnits.at(c.digitValue());
        text += kNumeralsAndUnits.at(place + kFirstUnit);
    }
    for (const auto &[from, to] : CleanUps())
        text.replace(from, to);
    text.replace(QStringLiteral("零角"),
                 text.contains(QStringLiteral("零分")) ? QStringLiteral("整") : QStringLiteral("零"));
    text.remove(QStringLiteral("零分"));
    return text;
}
