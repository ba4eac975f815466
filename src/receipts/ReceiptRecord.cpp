/*
 * Reads the editor's price and count texts as plain C-locale numbers and writes the
 * adult-plus-child total back as short decimal text.
 */
#include "receipts/ReceiptRecord.h"

#include <QLocale>

#include <cmath>

namespace ReceiptTotals {

bool ParseNumber(const QString &text, double *value)
{
    // The C locale with group separators rejected: "1500.5" parses but "1,500" and "1500,5" do
    // not.
    static const QLocale locale = [] {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        return c;
    }();
    bool ok = false;
    const double parsed = locale.toDouble(text.trimmed(), &ok);
    // Texts such as "inf" or "nan" are refused.
    if (!ok || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}

QString Text(double value)
{
    // Without this, -0 would print as "-0".
    if (value == 0)
        return QStringLiteral("0"); // also for -0
    return QString::number(value, 'g', 15);
}

bool Compute(const QString &adultPrice, const QString &adultCount, const QString &childPrice, const QString &childCount,
             QString *total)
{
    double ap = 0, ac = 0, cp = 0, cc = 0;
    if (!ParseNumber(adultPrice, &ap) || !ParseNumber(adultCount, &ac) || !ParseNumber(childPrice, &cp) ||
        !ParseNumber(childCount, &cc))
        return false;
    *total = Text(ap * ac + cp * cc);
    return true;
}

} // namespace ReceiptTotals
