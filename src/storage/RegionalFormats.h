#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// Dates and times are always written and read in these fixed formats, whatever the system locale
// says: stored moments compare correctly as text only because every one of them has this shape.
namespace RegionalFormats {
inline const QString Date = QStringLiteral("yyyy-MM-dd");
inline const QString Time = QStringLiteral("HH:mm:ss");
inline const QString DateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Makes the fixed formats the default of the process (the C locale for numbers, so a decimal
// point is always "."). Called once at start-up.
void Apply();

QString DateText(const QDate &date);
QString TimeText(const QTime &time);
QString DateTimeText(const QDateTime &moment);
// Parses "yyyy-MM-dd HH:mm:ss" (or a bare date); an invalid QDateTime for anything else.
QDateTime ParseDateTime(const QString &text);
} // namespace RegionalFormats
