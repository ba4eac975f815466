/*
 * Returns the first 16 characters of the stored head hash, or an empty string when the head is
 * absent or cannot be read.
 */
#include "journal/JournalHead.h"

#include "storage/ADOHelper.h"

QString JournalHead(ADOHelper &db)
{
    QueryResult result;
    if (!db.GetQuery(result, QStringLiteral("select Hash from tb_JournalHead where Id = 1")) ||
        result.recordCount() == 0)
        return {};
    return result.text(0, 0).left(16);
}
