#pragma once

#include "backup/DatabaseBackup.h"
#include "platform/widgets/WindowRegistry.h"
#include "receipts/ReceiptEditorHooks.h"
#include "receipts/ReceiptNumbering.h"
#include "storage/AppContext.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class TfrmEdit;
class TfrmList;

// The main window: the history list and the receipt editor as two tab pages, the menu that opens
// every other window, and the status bar.
class TfrmMain : public QMainWindow, private ReceiptEditorHooks
{
    Q_OBJECT
public:
    explicit TfrmMain(const AppContext &context, QWidget *parent = nullptr);
    ~TfrmMain() override;

    WindowRegistry &windows() { return m_windows; }
    QTabWidget *pageControl() const { return PageControl; }
    TfrmEdit *editor() const { return m_edit; }
    TfrmList *list() const { return m_list; }

    // The folder the backup copies are kept in: "Qelvaro（备份目录）" in the user's home folder.
    QString BackupDir() const;
    // Backs the data file up when the newest backup is older than the interval; run after login
    // and when the program closes. A failure is shown once and never stops the desk.
    void BackupIfDue() { m_backup.BackupIfDue(); }
    DatabaseBackup &backup() { return m_backup; }
    // The first IPv4 address of the machine other than loopback; empty when there is none.
    static QString LocalIPv4();
    static QString ServerBackupText()
    {
        return QStringLiteral("网络版的数据保存在数据库服务器上，由服务器备份（例如 pg_dump），不在本机备份或恢复");
    }

    // Window names of the registry, one per menu entry that opens a window.
    static inline const QString HelpWindow = QStringLiteral("Help");
    static inline const QString ReceiptNoWindow = QStringLiteral("ReceiptNo");
    static inline const QString SettingWindow = QStringLiteral("Setting");
    static inline const QString LogoWindow = QStringLiteral("Logo");
    static inline const QString QRCodeWindow = QStringLiteral("QRCode");
    static inline const QString UserWindow = QStringLiteral("User");
    static inline const QString EditPasswordWindow = QStringLiteral("EditPassword");
    static inline const QString TranslateWindow = QStringLiteral("Translate");
    static inline const QString DeletedWindow = QStringLiteral("Deleted");
    static inline const QString PaytypeWindow = QStringLiteral("Paytype");
    static inline const QString RemarkWindow = QStringLiteral("Remark");
    static inline const QString ToursWindow = QStringLiteral("Tours");
    static inline const QString GuestWindow = QStringLiteral("Guest");
    static inline const QString StatWindow = QStringLiteral("Stat");
    static inline const QString RestoreWindow = QStringLiteral("Restore");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPages();
    void buildStatusBar();
    void updateMenuAvailability();
    void editorModeChanged(bool editing);
    // Rebuilds "切换当前模板" from the template folder and settles the current template.
    void RefreshTemplateList();
    // Opens the current template in the designer (modal); saving there writes the file.
    void DesignCurrentTemplate();

    // What the receipt editor asks of the other windows.
    void OpenNumberingDialog() override;
    void OpenGuestWindow() override;
    void BindReceiptMain() override;
    void PrintReport(bool preview) override;
    QAction *addTagged(QMenu *menu, const QString &objectName, const QString &text, int tag,
                       void (TfrmMain::*handler)(int));

    // One handler per menu group, dispatching on the entry's tag.
    void SystemMenuClick(int tag);
    void FunctionMenuClick(int tag);
    void HelpMenuClick(int tag);

    AppContext m_context;
    WindowRegistry m_windows;
    ReceiptNumbering m_numbering;
    DatabaseBackup m_backup;
    TfrmEdit *m_edit = nullptr;
    TfrmList *m_list = nullptr;

    QTabWidget *PageControl = nullptr;
    QWidget *TabSheetList = nullptr;
    QWidget *TabSheetEdit = nullptr;
    QList<QLabel *> m_statusPanels;
    QHash<QAction *, QString> m_windowOfAction;
};
