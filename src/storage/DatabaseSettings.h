#pragma once

#include <QString>

class ADOHelper;
class IniHelper;

// Where the data lives, from the configuration file's [Database] section:
//   Engine=PostgreSQL                      the network version, on a shared server
//   Connection=host=… dbname=… user=…      a libpq connection string or URI
// Without it (the default) the data is the encrypted file beside the program. A password never
// stands here: libpq reads it from the user's ~/.pgpass (mode 0600) or a service file.
namespace DatabaseSettings {

inline const QString Section = QStringLiteral("Database");
inline const QString EngineKey = QStringLiteral("Engine");
inline const QString ConnectionKey = QStringLiteral("Connection");
inline const QString PostgreSQL = QStringLiteral("PostgreSQL");

struct Choice
{
    bool network = false;
    QString conninfo;
    QString error; // a setting that cannot be used, in Chinese; the file is used meanwhile
};

Choice Read(const IniHelper &ini);
// Points the database access at what the configuration names; answers the choice.
Choice Apply(const IniHelper &ini, ADOHelper &db);

} // namespace DatabaseSettings
