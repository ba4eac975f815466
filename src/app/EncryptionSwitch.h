#pragma once

#include <QByteArray>
#include <QString>

class ADOHelper;
class IniHelper;

// The developer switch that encrypts the data file under the program's key or removes its
// encryption, in place. The `DBPwdEmpty flag` and the configuration key DBPwdEmpty follow the
// file; after a failure (shown with the engine's message) the file, the configuration and the
// flag agree with each other as before.
class EncryptionSwitch
{
public:
    EncryptionSwitch(ADOHelper &db, const IniHelper &ini);

    // "加密数据库": the flag is true while the file is plain; on success the key DBPwdEmpty is
    // removed and the flag becomes false.
    bool Encrypt();
    // "解密数据库": on success DBPwdEmpty=1 is written and the flag becomes true.
    bool Decrypt();

    // The in-place key changes under the current flag.
    bool EncryptSQLite();
    bool DecryptSQLite();

private:
    bool ConfigurationFollowed(bool written, const QByteArray &currentKey, const QByteArray &formerKey,
                               const QString &method);

    ADOHelper &m_db;
    const IniHelper &m_ini;
};
