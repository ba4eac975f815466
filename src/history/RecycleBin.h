#pragma once

#include "app/MaintenanceCode.h"

#include <QString>
#include <QStringList>

#include <functional>

class ADOHelper;
struct SqlArgs;
struct TUser;

// The rules of the recycle bin, without the window: which receipts wait in it, restoring them,
// and removing them for good under the daily maintenance code, whose tries are limited.
//
// Both operations take the row keys (`id`) of the checked rows and act only on those that are still
// in the bin, so a receipt restored or purged elsewhere since the bin was read is left alone; the
// counts they hand back are of those receipts.
class RecycleBin
{
public:
    enum class Outcome {
        Done,
        NothingChecked, // "请先勾选单据"
        WrongCode,      // "密码不正确，请联系客服获取正确的密码"
        LockedOut,      // too many wrong codes in a row: LockedOutText() for the minutes left
        Cancelled,      // the question before purging was answered no
        Unchanged,      // no checked receipt was still in the bin, or the statement failed (reported)
    };

    // Asked before purging, with the number of receipts about to go; true to go on.
    using Confirm = std::function<bool(int count)>;

    RecycleBin(ADOHelper &db, MaintenanceCode code = MaintenanceCode());

    // The user the journal names for restores and purges (the logged-in user, who outlives the bin).
    void ActAs(const TUser &user) { m_user = &user; }

    // Every receipt in the bin, newest first.
    static QString ListStatement();

    // How many of the receipts `ids` are still in the bin.
    int CountInBin(const QStringList &ids);

    // `restored`: how many receipts went back to the history list.
    Outcome Restore(const QStringList &ids, int *restored = nullptr);
    // The code is accepted with surrounding blanks removed; every try counts towards the limit of
    // the daily code. Once it is accepted and some checked receipt is still in the bin, `confirm` is
    // asked. Removes the receipts and the guest rows of exactly those receipts, as one unit; guest
    // rows of a number still held by a receipt outside this purge stay, since guest rows are linked
    // by number only. `purged`: how many receipts went.
    Outcome Purge(const QStringList &ids, const QString &code, const Confirm &confirm, int *purged = nullptr);

    static QString NothingCheckedText() { return QStringLiteral("请先勾选单据"); }
    static QString WrongCodeText() { return QStringLiteral("密码不正确，请联系客服获取正确的密码"); }
    // After Purge answered LockedOut.
    QString LockedOutText() const { return MaintenanceCodeGuard::LockedOutText(m_guard.MinutesLeft()); }
    static QString ConfirmPurgeText(int count)
    {
        return QStringLiteral("将彻底删除%1张单据，无法恢复，是否继续？").arg(count);
    }
    static QString PurgedText(int count) { return QStringLiteral("已彻底删除%1张单据").arg(count); }
    static QString RestoredText(int count) { return QStringLiteral("已恢复%1张单据").arg(count); }

private:
    bool JournaledChange(const QString &sql, const SqlArgs &args, const QStringList &ids, const QString &event);

    ADOHelper &m_db;
    MaintenanceCodeGuard m_guard;
    const TUser *m_user = nullptr;
};
