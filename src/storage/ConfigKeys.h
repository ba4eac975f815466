#pragma once

#include <QString>

// Every key of the configuration file, all in section "Main". Defaults are passed by each caller.
namespace ConfigKey {
inline const QString Section = QStringLiteral("Main");
inline const QString Developer = QStringLiteral("Developer");
inline const QString DBPwdEmpty = QStringLiteral("DBPwdEmpty");
inline const QString LastLogin = QStringLiteral("LastLogin");
inline const QString ShortcutName = QStringLiteral("ShortcutName");
inline const QString TemplateIndex = QStringLiteral("TemplateIndex");
inline const QString ListStatus = QStringLiteral("ListStatus");
inline const QString QuickSelect = QStringLiteral("QuickSelect");
inline const QString CanEditDate = QStringLiteral("CanEditDate");
inline const QString StatReceiptDate = QStringLiteral("StatReceiptDate");
inline const QString StatReceiptNO = QStringLiteral("StatReceiptNO");
inline const QString StatDestination = QStringLiteral("StatDestination");
inline const QString StatStartDate = QStringLiteral("StatStartDate");
inline const QString StatGrouptype = QStringLiteral("StatGrouptype");
inline const QString StatPaytype = QStringLiteral("StatPaytype");
inline const QString StatCreator = QStringLiteral("StatCreator");
inline const QString StatRemark = QStringLiteral("StatRemark");
inline const QString StatStatus = QStringLiteral("StatStatus");
// Automatic backups: hours after which the newest backup counts as old (24), and how many daily
// (30) and monthly (12) backups are kept.
inline const QString BackupIntervalHours = QStringLiteral("BackupIntervalHours");
inline const QString BackupKeepDaily = QStringLiteral("BackupKeepDaily");
inline const QString BackupKeepMonthly = QStringLiteral("BackupKeepMonthly");
} // namespace ConfigKey
