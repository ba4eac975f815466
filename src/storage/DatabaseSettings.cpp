/*
 * Turns the [Database] section of Config.ini into a Choice and points the database access at it.
 * Only Engine=PostgreSQL (any case) with a connection string free of passwords selects the server;
 * anything else keeps the local file.
 */
#include "storage/DatabaseSettings.h"

#include "storage/ADOHelper.h"
#include "storage/IniHelper.h"

#include <QRegularExpression>

namespace DatabaseSettings {

Choice Read(const IniHelper &ini)
{
    Choice choice;
    const QString engine = ini.ReadIniString(Section, EngineKey, QString(), kConfigFileName).trimmed();
    if (engine.compare(PostgreSQL, Qt::CaseInsensitive) != 0)
        return choice;
    const QString conninfo = ini.ReadIniString(Section, ConnectionKey, QString(), kConfigFileName).trimmed();
    // A password written into the configuration would be readable by anyone who can read the file.
    static const QRegularExpression password(QStringLiteral("(^|\\s)password\\s*=|://[^/@]*:[^/@]*@"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Matches password= at the start or after whitespace, or a URI user part with user:password
    // before @. The Choice then keeps network false.
    if (conninfo.contains(password)) {
        choice.error = QStringLiteral("Config.ini 的 [Database] Connection 中不能写密码，"
                                      "请把密码写在 ~/.pgpass（权限 0600）中");
        return choice;
    }
    choice.network = true;
    choice.conninfo = conninfo;
    return choice;
}

Choice Apply(const IniHelper &ini, ADOHelper &db)
{
    const Choice choice = Read(ini);
    // An empty string sends the access back to the file.
    db.UseServer(choice.network ? choice.conninfo : QString());
    return choice;
}

} // namespace DatabaseSettings
