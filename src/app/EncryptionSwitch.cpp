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

bool EncryptionSwitch::Encrypt()
{
    m_db.SetDBPwdEmpty(true);
    if (!EncryptSQLite())
        return false;
    m_ini.DeleteIniKey(ConfigKey::Section, ConfigKey::DBPwdEmpty, kConfigFileName);
    m_db.SetDBPwdEmpty(false);
    return true;
}

bool EncryptionSwitch::Decrypt()
{
    m_db.SetDBPwdEmpty(false);
    if (!DecryptSQLite())
        return false;
    m_ini.WriteIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, true, kConfigFileName);
    m_db.SetDBPwdEmpty(true);
    return true;
}
