/*
 * Validates 18-character ID card numbers: CheckChar computes the weighted check character, Check
 * applies it after format and birth-date tests, and WarningText words a failing verdict.
 */
#include "refdata/IDCardCheck.h"

namespace IDCard {

QChar CheckChar(const QString &first17)
{
    // The weighted sum modulo 11 indexes kChars. Seventeen 1s sum to the weights' total of 100,
    // and 100 % 11 = 1 gives '0'.
    static constexpr int kWeights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const QString kChars = QStringLiteral("10X98765432");
    if (first17.size() != 17)
        return QChar();
    int sum = 0;
    for (int i = 0; i < 17; ++i) {
        const QChar c = first17.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return QChar();
        sum += (c.unicode() - '0') * kWeights[i];
    }
    return kChars.at(sum % 11);
}

Verdict Check(const QString &text, const QDate &today)
{
    const QString number = text.trimmed();
    if (number.size() != 18)
        return Verdict::NotChecked;
    const QChar expected = CheckChar(number.left(17));
    QChar last = number.at(17);
    if (last == QLatin1Char('x'))
        last = QLatin1Char('X');
    // Full-width digits pass isDigit but fail the ASCII test. A lower-case x has already been
    // raised to X.
    if (expected.isNull() || !(last.isDigit() || last == QLatin1Char('X')) || last.unicode() > 127)
        return Verdict::BadFormat;
    // Characters 7 to 14 hold the birth date. Tests run in the order format, date, check
    // character, so a number wrong in both date and check character reports the date.
    const QDate birth = QDate::fromString(number.mid(6, 8), QStringLiteral("yyyyMMdd"));
    if (!birth.isValid() || birth.year() < 1900 || birth > today)
        return Verdict::BadBirthDate;
    return last == expected ? Verdict::Valid : Verdict::BadCheckChar;
}

QString WarningText(Verdict verdict)
{
    switch (verdict) {
    case Verdict::BadFormat:
        return QStringLiteral("身份证号应为17位数字加1位数字或X，请核对");
    case Verdict::BadBirthDate:
        return QStringLiteral("身份证号中的出生日期不正确，请核对");
    case Verdict::BadCheckChar:
        return QStringLiteral("身份证号校验位不正确，请核对");
    default:
        return {};
    }
}

} // namespace IDCard
