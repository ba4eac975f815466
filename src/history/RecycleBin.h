#pragma once

#include "app/MaintenanceCode.h"

#include <QString>
#include <QStringList>

class ADOHelper;

// The rules of the recycle bin, without the window: which receipts wait in it, restoring them,
// and removing them for good under the daily maintenance code.
//
// Both operations take the row keys (`id`) of the checked rows and act only on those that are still
// in the bin, so a receipt restored or purged elsewhere since the bin was read is left alone.
class RecycleBin
{
public:
    enum class Outcome {
        Done,
        NothingChecked, // "请先勾选单据"
        WrongCode,      // "密码不正确，请联系客服获取正确的密码"
        Unchanged,      // no checked receipt was still in the bin, or the statement failed (reported)
    };

    RecycleBin(ADOHelper &db, MaintenanceCode code = MaintenanceCode());

    // Every receipt in the bin, newest first.
    static QString ListStatement();

    Outcome Restore(const QStringList &ids);
    // The code is accepted with surrounding blanks removed. Removes the receipts and the guest rows
    // of exactly those receipts, as one unit; guest rows of a number still held by a receipt outside
    // this purge stay, since guest rows are linked by number only.
    Outcome Purge(const QStringList &ids, const QString &code);

    static QString NothingCheckedText() { return QStringLiteral("请先勾选单据"); }
    static QString WrongCodeText() { return QStringLiteral("密码不正确，请联系客服获取正确的密码"); }

private:
    ADOHelper &m_db;
    MaintenanceCode m_code;
};
