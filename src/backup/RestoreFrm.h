#pragma once

#include "backup/BackupListCheck.h"
#include "backup/DatabaseBackup.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <functional>

class QProgressBar;
class QPushButton;
class QTableWidget;

// "从备份恢复": the verified backups with their date, receipt count and newest receipt number; the
// chosen one replaces the data after a question that says what would be lost. Only the super
// administrator may restore (the logic checks it again). The listed backups are checked again in
// the background, and those that no longer pass are marked.
class TfrmRestore : public TfrmBase
{
    Q_OBJECT
public:
    TfrmRestore(const AppContext &context, DatabaseBackup &backup, QWidget *owner = nullptr);

    void FormShow() override;

    // Called after a restore so the other windows read the restored data.
    std::function<void()> onRestored;

private:
    void buildUi();
    void fillList();
    void btnRestoreClick();
    void btnBackupNowClick();
    void showCheck(const QString &file, const BackupCheck &check);

    AppContext m_context;
    DatabaseBackup &m_backup;
    QList<BackupEntry> m_entries;
    BackupListCheck m_check;

    QTableWidget *tvBackups = nullptr;
    QProgressBar *pbCopy = nullptr;
    QPushButton *btnRestore = nullptr;
    QPushButton *btnBackupNow = nullptr;
    QPushButton *btnClose = nullptr;
};
