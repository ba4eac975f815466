/*
 * Names every event the journal records as the text kept in its Event column, and lists them in
 * one fixed order for the journal window's event box.
 */
#pragma once

#include <QString>
#include <QStringList>

// The events the journal records, as the journal stores and shows them.
namespace JournalEvent {
// The window filters with an exact match on these texts, so if one is changed, older rows that
// hold the old text no longer match the new entry.
inline const QString ReceiptIssued = QStringLiteral("开单");
inline const QString ReceiptModified = QStringLiteral("修改单据");
inline const QString ReceiptVoided = QStringLiteral("作废");
inline const QString ReceiptMadeValid = QStringLiteral("恢复有效");
inline const QString ReceiptToRecycleBin = QStringLiteral("移入回收站");
inline const QString ReceiptRestored = QStringLiteral("从回收站还原");
inline const QString ReceiptPurged = QStringLiteral("彻底删除");
inline const QString ReceiptPrinted = QStringLiteral("打印");
inline const QString ReceiptReprinted = QStringLiteral("补打");
inline const QString Exported = QStringLiteral("导出");
inline const QString UserAdded = QStringLiteral("添加用户");
inline const QString UserChanged = QStringLiteral("修改用户");
inline const QString UserDisabled = QStringLiteral("禁用用户");
inline const QString UserDeleted = QStringLiteral("删除用户");
inline const QString PasswordChanged = QStringLiteral("修改密码");
inline const QString NumberingChanged = QStringLiteral("修改编号规则");
inline const QString LoginSucceeded = QStringLiteral("登录成功");
inline const QString LoginFailed = QStringLiteral("登录失败");
inline const QString BackupRestored = QStringLiteral("从备份恢复");

// Every event, in the order the journal window offers them.
inline QStringList All()
{
    // The window puts its all-events entry ahead of these. An event left out of this list cannot
    // be picked as a filter, though its rows still appear under that entry.
    return {ReceiptIssued,    ReceiptModified, ReceiptVoided,  ReceiptMadeValid, ReceiptToRecycleBin,
            ReceiptRestored,  ReceiptPurged,   ReceiptPrinted, ReceiptReprinted, Exported,
            UserAdded,        UserChanged,     UserDisabled,   UserDeleted,      PasswordChanged,
            NumberingChanged, LoginSucceeded,  LoginFailed,    BackupRestored};
}
} // namespace JournalEvent
