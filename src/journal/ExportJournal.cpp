/*
 * Keeps the database and user that export records go to in one function-local static, set by
 * Attach and emptied by Detach. Record writes an Exported journal entry through JournaledWrite
 * only while a database is attached.
 */
#include "journal/ExportJournal.h"

#include "journal/JournaledWrite.h"
#include "storage/ADOHelper.h"
#include "storage/Records.h"

#include <QFileInfo>

namespace ExportJournal {

namespace {

struct Target
{
    ADOHelper *db = nullptr;
    const TUser *user = nullptr;
};

Target &Attached()
{
    static Target target;
    return target;
}

} // namespace

void Attach(ADOHelper &db, const TUser &user)
{
    Attached() = {&db, &user};
}

void Detach()
{
    Attached() = {};
}

void Record(const QString &what, const QString &file, int rows)
{
    const Target &target = Attached();
    if (target.db == nullptr)
        return;
    // The details name the export, its row count and only the file's name, with the folder
    // dropped.
    const JournalEntry entry{target.user->Realname, JournalEvent::Exported, QString(),
                             QStringLiteral("%1：%2 行，文件 %3").arg(what).arg(rows).arg(QFileInfo(file).fileName())};
    JournaledWrite::Run(*target.db, [&](DbConnection &connection, SqlError *error) {
        return JournaledWrite::Append(connection, entry, error);
    });
}

} // namespace ExportJournal
