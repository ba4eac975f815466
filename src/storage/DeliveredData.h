#pragma once

#include <QByteArray>
#include <QString>

class AppPaths;

// Makes the data folder a new desk starts with: Data/Data.dll with every table and the rows that
// must exist, Data/Template with the delivered report templates, and Data/Grid. A new data folder
// and database file are their owner's alone (OwnerOnly). An existing database file is never touched. The program itself
// never creates tables; this is used by the set-up command, by the tests and by anyone setting up a new desk.
namespace DeliveredData {

struct Result
{
    bool ok = false;
    bool createdDatabase = false; // false when a database file was already there
    QString error;
};

// `key` empty makes a plain file. `templateSourceDir` (may be empty) holds the ".fr3" files to
// copy into Data/Template where a file of that name is missing.
Result Create(const AppPaths &paths, const QByteArray &key, const QString &templateSourceDir = {});

} // namespace DeliveredData
