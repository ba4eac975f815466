#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <cmath>

// How a grid value becomes a spreadsheet cell, the same in .xls and .xlsx exports.
namespace SpreadsheetValues {

// The value as a number when it is one (amounts often arrive as text from the database); text that
// is not a finite number stays text.
inline bool NumberFrom(const QVariant &value, double *number)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        *number = value.toDouble();
        return true;
    case QMetaType::QString: {
        bool ok = false;
        *number = value.toString().toDouble(&ok);
        return ok && std::isfinite(*number);
    }
    default:
        return false;
    }
}

// The value as the text a cell shows: dates and times in the program's ISO forms.
inline QString TextFrom(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    default:
        return value.toString();
    }
}

} // namespace SpreadsheetValues
