#pragma once

#include <QDate>
#include <QString>
#include <QTime>

#include <array>

// One row of the editor's guest grid, cells as typed.
struct GuestRow
{
    QString Years;
    QString Name;
    QString Phone;
    QString IDCard;
    QString Remark;
};

inline constexpr int kGuestRows = 8;

// What the editor holds when a save button is pressed, taken from its controls as they stand.
struct ReceiptForm
{
    QString ReceiptNO;
    QDate ReceiptDate;
    QTime ReceiptTime;
    QString Destination;
    QDate StartDate;
    QTime StartTime;
    QString Bus;
    QString AdultPrice;
    QString ChildPrice;
    QString Grouptype;
    QString MainName;
    QString MainPhone;
    QString MainIDCard;
    QString AdultCount;
    QString ChildCount;
    QString Total;
    QString RealTotal;
    QString Paytype; // the payment box's displayed text ("请选择" when nothing is ticked)
    QString Remark;
    std::array<GuestRow, kGuestRows> Guests; // grid rows 1 to 8
};

// The range of a receipt's numbers: beyond it lies a slip of the keyboard, not a tour.
namespace ReceiptLimits {
inline constexpr int MaxCount = 999;             // guests of one age group on one receipt
inline constexpr double MaxAmount = 99999999.99; // yuan: a unit price, the total, the amount received
} // namespace ReceiptLimits

namespace ReceiptTotals {

// adult price × adult count + child price × child count, each text read as a number, written as
// the shortest decimal text (0, 1500, 1234.5). False, leaving `total` alone, when a field does not
// hold a number.
bool Compute(const QString &adultPrice, const QString &adultCount, const QString &childPrice, const QString &childCount,
             QString *total);

// Up to 15 significant digits, no thousands separators, no trailing zeros.
QString Text(double value);

// A finite number in `text` (blanks around it allowed).
bool ParseNumber(const QString &text, double *value);

inline QString NotNumbersText()
{
    return QStringLiteral("单价和人数只允许填写整数");
}

} // namespace ReceiptTotals
