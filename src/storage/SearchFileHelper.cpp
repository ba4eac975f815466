/*
 * Fills a list with one folder's files, hidden and system ones included, keeping only names longer
 * than the extension that end in it.
 */
#include "storage/SearchFileHelper.h"

#include <QDir>

void FindFiles(QStringList &names, const QString &folder, const QString &extension, bool stripExtension)
{
    names.clear();
    const QStringList entries =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (!extension.isEmpty()) {
            // A name that is only the extension, ".fr3" alone, is skipped, so a stripped name is
            // never empty.
            if (entry.size() <= extension.size() || !entry.endsWith(extension, Qt::CaseSensitive))
                continue;
            names.append(stripExtension ? entry.left(entry.size() - extension.size()) : entry);
        } else {
            names.append(entry);
        }
    }
}
