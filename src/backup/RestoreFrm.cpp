/*
 * Lists the verified backups from DatabaseBackup in a five-column table and lets the user restore
 * one or make a backup now. Each listing starts a background check of every listed file; results
 * come back file by file through showCheck, which matches them to rows by path, overwrites the
 * receipt figures and marks damaged backups in red. A restore passes through selection, the super
 * administrator test, PreviewRestore's check of the backup and a destructive question before
 * DatabaseBackup::Restore runs with a progress bar. After any restore or backup the list is
 * rebuilt, which restarts the background check.
 */
#include "backup/RestoreFrm.h"

#include "custom/TranslateFrm.h"
#include "platform/prompt/Prompter.h"
#include "storage/AppState.h"
#include "users/Permissions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmRestore::TfrmRestore(const AppContext &context, DatabaseBackup &backup, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_backup(backup)
    , m_check(backup.Checker())
{
    setObjectName(QStringLiteral("frmRestore"));
    setWindowTitle(QStringLiteral("从备份恢复"));
    buildUi();
    resize(640, 420);
}

void TfrmRestore::buildUi()
{
    // Column order matters: showCheck writes the receipt count to column 1, the newest receipt
    // number to column 2 and the verdict to column 3.
    tvBackups = new QTableWidget(0, 5, this);
    tvBackups->setObjectName(QStringLiteral("tvBackups"));
    tvBackups->setHorizontalHeaderLabels({QStringLiteral("备份时间"), QStringLiteral("单据数"),
                                          QStringLiteral("最新单据编号"), QStringLiteral("检查"),
                                          QStringLiteral("文件")});
    tvBackups->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvBackups->setSelectionMode(QAbstractItemView::SingleSelection);
    tvBackups->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvBackups->verticalHeader()->setVisible(false);
    tvBackups->horizontalHeader()->setStretchLastSection(true);
    pbCopy = new QProgressBar(this);
    pbCopy->setObjectName(QStringLiteral("pbCopy"));
    pbCopy->setVisible(false);
    btnRestore = new QPushButton(QStringLiteral("恢复"), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnBackupNow = new QPushButton(QStringLiteral("立即备份"), this);
    btnBackupNow->setObjectName(QStringLiteral("btnBackupNow"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // None of the buttons becomes the default button when it gets focus.
    for (QPushButton *button : {btnRestore, btnBackupNow, btnClose})
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnBackupNow);
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tvBackups, 1);
    layout->addWidget(pbCopy);
    layout->addLayout(buttons);

    connect(btnRestore, &QPushButton::clicked, this, &TfrmRestore::btnRestoreClick);
    connect(btnBackupNow, &QPushButton::clicked, this, &TfrmRestore::btnBackupNowClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // A double-click takes the same path as the button, with every check it makes, for the row now
    // current.
    connect(tvBackups, &QTableWidget::cellDoubleClicked, this, &TfrmRestore::btnRestoreClick);
    // Results may arrive well after fillList returns, one signal per checked file.
    connect(&m_check, &BackupListCheck::checked, this, &TfrmRestore::showCheck);
}

void TfrmRestore::FormShow()
{
    fillList();
    TranslateForm(m_context.db, this);
}

void TfrmRestore::fillList()
{
    // The running check is stopped before m_entries changes, so results from an earlier listing do
    // not arrive against the new rows.
    m_check.stop();
    m_entries = m_backup.ListBackups();
    // Clearing to zero rows first drops the old items, so red text and tooltips from an earlier
    // check do not carry over to the rebuilt rows.
    tvBackups->setRowCount(0);
    tvBackups->setRowCount(static_cast<int>(m_entries.size()));
    for (int row = 0; row < m_entries.size(); ++row) {
        const BackupEntry &entry = m_entries.at(row);
        const QStringList cells = {
            entry.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
            entry.receipts < 0 ? QStringLiteral("未知") : QString::number(entry.receipts),
            entry.newestReceipt,
            QStringLiteral("检查中…"),
            QFileInfo(entry.path).fileName(),
        };
        for (int column = 0; column < cells.size(); ++column)
            tvBackups->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    tvBackups->resizeColumnsToContents();
    // ListBackups answers newest first, so the preselected row is the newest backup.
    if (!m_entries.isEmpty())
        tvBackups->selectRow(0);
    btnRestore->setEnabled(!m_entries.isEmpty());
    QStringList files;
    for (const BackupEntry &entry : std::as_const(m_entries))
        files.append(entry.path);
    m_check.start(files);
}

void TfrmRestore::showCheck(const QString &file, const BackupCheck &check)
{
    // No break: every row with this path is updated, and a result for a path no longer listed
    // changes nothing.
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).path != file)
            continue;
        QTableWidgetItem *verdict = tvBackups->item(row, 3);
        if (check.ok) {
            verdict->setText(QStringLiteral("完好"));
            // What the file holds now, also where its info file was lost.
            tvBackups->item(row, 1)->setText(QString::number(check.receipts));
            tvBackups->item(row, 2)->setText(check.newestReceipt);
        } else {
            verdict->setText(QStringLiteral("已损坏，不能恢复"));
            // The tooltip carries the engine's message or the check that failed.
            verdict->setToolTip(check.error);
            for (int column = 0; column < tvBackups->columnCount(); ++column)
                tvBackups->item(row, column)->setForeground(Qt::red);
        }
    }
}

void TfrmRestore::btnRestoreClick()
{
    const int row = tvBackups->currentRow();
    // currentRow is -1 when the table is empty or nothing is selected.
    if (row < 0 || row >= m_entries.size()) {
        m_context.prompter.ShowTips(QStringLiteral("请先选择一个备份"));
        return;
    }
    // Asked here so a user without the right gets no question at all; Restore tests the user
    // again.
    if (!Permissions::IsSuperAdmin(m_context.state.CurrentUser)) {
        m_context.prompter.ShowTips(DatabaseBackup::RestoreNotPermittedText());
        return;
    }
    // A copy, because fillList replaces m_entries before this method ends.
    const BackupEntry entry = m_entries.at(row);
    // The question says what the restore would cost; a backup that fails its check is refused first.
    const RestorePreview preview = m_backup.PreviewRestore(entry.path);
    if (!preview.backup.ok) {
        m_context.prompter.ShowError(DatabaseBackup::RestoreRefusedText(preview.backup.error));
        // Refilling the list runs the check again, so the refused backup is marked in red.
        fillList();
        return;
    }
    // It replaces the data: 否 is the default answer.
    if (!m_context.prompter.AskDestructive(DatabaseBackup::RestoreQuestion(preview)))
        return;
    pbCopy->setValue(0);
    pbCopy->setVisible(true);
    // Disabling the whole window and pumping only non-input events keeps clicks out while the data
    // file is being replaced.
    setEnabled(false);
    const auto progress = [this](qint64 done, qint64 total) {
        pbCopy->setMaximum(1000);
        // Scaled to 1000 steps: 3,000,000 of 12,000,000 bytes gives 3,000,000 × 1000 / 12,000,000
        // = 250. A total of 0 shows a full bar instead of dividing by zero.
        pbCopy->setValue(total > 0 ? static_cast<int>(done * 1000 / total) : 1000);
        // Keeps the bar painted; input stays blocked while the file is replaced.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    const DatabaseBackup::Result result = m_backup.Restore(m_context.state.CurrentUser, entry.path, progress);
    setEnabled(true);
    pbCopy->setVisible(false);
    switch (result.outcome) {
    case DatabaseBackup::Outcome::Made:
        // Other windows reload before the list is refilled and the success message is shown.
        if (onRestored)
            onRestored();
        fillList();
        m_context.prompter.ShowDone(DatabaseBackup::RestoreDoneText(result));
        break;
    case DatabaseBackup::Outcome::NotPermitted:
        m_context.prompter.ShowTips(result.error);
        break;
    // Failed, Refused and any other outcome show the error and refresh the list, since the restore
    // may have added a copy of the replaced data to the backup folder.
    default:
        m_context.prompter.ShowError(result.error);
        fillList();
        break;
    }
}

void TfrmRestore::btnBackupNowClick()
{
    const DatabaseBackup::Result result = m_backup.MakeBackup();
    // Refilled whatever the outcome, because MakeBackup also applies the retention and may have
    // deleted listed backups.
    fillList();
    if (result.outcome == DatabaseBackup::Outcome::Made)
        m_context.prompter.ShowDone(QStringLiteral("备份完成：\n") + QDir::toNativeSeparators(result.file));
    else
        m_context.prompter.ShowError(result.error);
}
