#pragma once

#include <QHash>
#include <QString>

class ADOHelper;

// Whether a user logs in without a password, for the login window's hint "默认无需密码，直接点击登录
// 按钮": true only for an active user of that name whose stored password is empty (as plain text
// or as the hash of the empty text). Unknown names and failed queries answer no. Each name's answer
// is kept, as checking a hash takes a noticeable moment.
class EmptyPasswordCheck
{
public:
    explicit EmptyPasswordCheck(ADOHelper &db);

    bool HasEmptyPassword(const QString &name);

private:
    ADOHelper &m_db;
    QHash<QString, bool> m_known;
};
