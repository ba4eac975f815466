/*
 * Switches the data file between encrypted and plain in place through GuardedRekey, then makes the
 * configuration key DBPwdEmpty and the connection's flag agree with it. Encrypt and Decrypt refuse
 * a server database and set the flag to the state the file is assumed to be in. They then rekey,
 * and move the flag to the new state only after the configuration is written; a failed write
 * rekeys the file back.
 */
#include "app/EncryptionSwitch.h"

#include "storage/ADOHelper.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/GuardedRekey.h"
#include "storage/IniHelper.h"

EncryptionSwitch::EncryptionSwitch(ADOHelper &db, const IniHelper &ini)
    : m_db(db)
    , m_ini(ini)
{}

bool EncryptionSwitch::EncryptSQLite()
{
    m_db.CloseConnection();
    // The flag picks the key the file is opened with: empty while it says plain, the program key
    // otherwise.
    const QByteArray oldKey = m_db.DBPwdEmpty() ? QByteArray() : DatabaseKey();
    SqlError error;
    if (!GuardedRekey::Run(m_db.databasePath(), oldKey, DatabaseKey(), &error)) {
        m_db.ReportError(QStringLiteral("EncryptSQLite"), error.message);
        return false;
    }
    return true;
}

bool EncryptionSwitch::DecryptSQLite()
{
    m_db.CloseConnection();
    const QByteArray oldKey = m_db.DBPwdEmpty() ? QByteArray() : DatabaseKey();
    SqlError error;
    if (!GuardedRekey::Run(m_db.databasePath(), oldKey, QByteArray(), &error)) {
        m_db.ReportError(QStringLiteral("DecryptSQLite"), error.message);
        return false;
    }
    return true;
}

// The configuration must follow the file, or the next start opens it with the wrong key setting.
// When it cannot be written, the file is switched back and the reason shown.
bool EncryptionSwitch::ConfigurationFollowed(bool written, const QByteArray &currentKey, const QByteArray &formerKey,
                                             const QString &method)
{
    if (written)
        return true;
    SqlError error;
    // Rekeys from the new key back to the former one; the message shown names the configuration
    // file.
    GuardedRekey::Run(m_db.databasePath(), currentKey, formerKey, &error);
    m_db.ReportError(method, QStringLiteral("无法写入配置文件 ") + m_ini.resolvePath(kConfigFileName) +
                                 QStringLiteral("，数据库保持原状"));
    return false;
}

bool EncryptionSwitch::Encrypt()
{
    if (m_db.IsNetwork()) { // the server keeps the data; its connection is protected by TLS
        m_db.ReportError(QStringLiteral("EncryptSQLite"), ADOHelper::NotOnTheServerText());
        return false;
    }
    // Forces the flag to plain so that EncryptSQLite opens the file with no key.
    m_db.SetDBPwdEmpty(true);
    if (!EncryptSQLite())
        return false;
    // Removing the key means encrypted, since the login window reads DBPwdEmpty with a default of
    // false; a revert decrypts the file again.
    if (!ConfigurationFollowed(m_ini.DeleteIniKey(ConfigKey::Section, ConfigKey::DBPwdEmpty, kConfigFileName),
                               DatabaseKey(), QByteArray(), QStringLiteral("EncryptSQLite")))
        return false;
    m_db.SetDBPwdEmpty(false);
    return true;
}

bool EncryptionSwitch::Decrypt()
{
    if (m_db.IsNetwork()) {
        m_db.ReportError(QStringLiteral("DecryptSQLite"), ADOHelper::NotOnTheServerText());
        return false;
    }
    m_db.SetDBPwdEmpty(false);
    if (!DecryptSQLite())
        return false;
    if (!ConfigurationFollowed(m_ini.WriteIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, true, kConfigFileName),
                               QByteArray(), DatabaseKey(), QStringLiteral("DecryptSQLite")))
        return false;
    m_db.SetDBPwdEmpty(true);
    return true;
}
