#pragma once

#include <QDate>
#include <QString>

// Chinese resident identity card numbers (GB 11643): 17 digits (region, birth date yyyyMMdd,
// sequence) and a check character by ISO 7064 MOD 11-2. Only numbers of 18 characters are checked;
// 15-digit old numbers, passports and anything else pass silently. The check only advises: it never
// blocks a save and never changes the stored text.
namespace IDCard {

enum class Verdict {
    NotChecked, // not an 18-character number (or empty)
    Valid,
    BadFormat,    // 18 characters, but not 17 digits and a digit or X
    BadBirthDate, // no such day, before 1900 or after `today`
    BadCheckChar,
};

Verdict Check(const QString &text, const QDate &today = QDate::currentDate());
// The check character the first 17 digits call for ('0'-'9' or 'X'); '\0' when they are not digits.
QChar CheckChar(const QString &first17);
// What to tell the clerk; empty for NotChecked and Valid.
QString WarningText(Verdict verdict);

} // namespace IDCard
