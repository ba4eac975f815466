#pragma once

#include <QString>

// The amount in yuan in Chinese capital numerals, as printed on receipts: 1005 gives 壹仟零伍元整,
// 0.05 gives 伍分, 0 gives the empty text, a negative amount "不能为负数". Amounts are rounded to
// whole cents first, halves to even. Fifteen digit places of cents cover amounts below 10^13
// yuan; a larger (or non-finite) amount gives TooLargeText() rather than a wrong numeral.
QString AmountToCapitals(double amount);

namespace AmountCapitals {
inline QString NegativeText()
{
    return QStringLiteral("不能为负数");
}
inline QString TooLargeText()
{
    return QStringLiteral("金额过大，无法转换为大写");
}
} // namespace AmountCapitals
