#pragma once

#include <QString>
#include <QStringList>

// The entries of one folder (no recursion), sorted by name so positions stay the same between runs.
// Folders are left out. With an extension (".fr3"), only names ending in it exactly (letter case
// counts) are kept, and `stripExtension` drops it from each name.
void FindFiles(QStringList &names, const QString &folder, const QString &extension, bool stripExtension);
