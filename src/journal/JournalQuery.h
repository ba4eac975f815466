#pragma once

#include "storage/DbConnection.h"

#include <QDate>
#include <QString>
#include <QStringList>

class ADOHelper;

// What the journal window lists: the rows newest first, narrowed by date, user, event and receipt
// number. Every value is bound; the statement runs on both engines.
namespace JournalQuery {

struct Filter
{
    bool dated = false; // narrow to [begin, end] (whole days)
    QDate begin;
    QDate end;
    QString user;      // empty: every user
    QString event;     // empty: every event
    QString receiptNo; // empty: every receipt; otherwise exactly this number
};

// The listing statement and its arguments.
QString ListStatement(const Filter &filter, SqlArgs *args);

// The users named in the journal, in order, for the window's user box.
QStringList Users(ADOHelper &db);

// The window's texts.
inline QString AllUsersText()
{
    return QStringLiteral("全部用户");
}
inline QString AllEventsText()
{
    return QStringLiteral("全部事件");
}
inline QString RefusedText()
{
    return QStringLiteral("只有管理员权限才能查看操作日志");
}

} // namespace JournalQuery
