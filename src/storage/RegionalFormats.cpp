/*
 * Writes dates and times in the header's fixed formats and makes the C locale, without group
 * separators, the process default, so numbers always print with a point and no thousands marks.
 */
#include "storage/RegionalFormats.h"

#include <QLocale>

namespace RegionalFormats {

void Apply()
{
    QLocale c(QLocale::C);
    c.setNumberOptions(QLocale::OmitGroupSeparator);
    QLocale::setDefault(c);
}

QString DateText(const QDate &date)
{
    return date.toString(Date);
}

QString TimeText(const QTime &time)
{
    return time.toString(Time);
}

QString DateTimeText(const QDateTime &moment)
{
    return moment.toString(DateTime);
}

QDateTime ParseDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    QDateTime moment = QDateTime::fromString(trimmed, DateTime);
    // When the full date-time shape fails, a bare date is read as that day at 00:00:00; any other
    // text stays an invalid QDateTime.
    if (!moment.isValid()) {
        const QDate date = QDate::fromString(trimmed, Date);
        if (date.isValid())
            moment = QDateTime(date, QTime(0, 0));
    }
    return moment;
}

} // namespace RegionalFormats
