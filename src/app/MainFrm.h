#pragma once

#include "app/WindowRegistry.h"
#include "storage/AppContext.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;

// The main window: the history list and the receipt editor as two tab pages, the menu that opens
// every other window, and the status bar.
class TfrmMain : public QMainWindow
{
    Q_OBJECT
public:
    explicit TfrmMain(const AppContext &context, QWidget *parent = nullptr);

    WindowRegistry &windows() { return m_windows; }
    QTabWidget *pageControl() const { return PageControl; }

    // The folder the backup copies are kept in: "Qelvaro（备份目录）" in the user's home folder.
    static QString BackupDir();
    // The first IPv4 address of the machine other than loopback; empty when there is none.
    static QString LocalIPv4();

    // Window names of the registry, one per menu entry that opens a window.
    static inline const QString HelpWindow = QStringLiteral("Help");

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildPages();
    void buildStatusBar();
    void updateMenuAvailability();
    QAction *addTagged(QMenu *menu, const QString &objectName, const QString &text, int tag,
                       void (TfrmMain::*handler)(int));

    // One handler per menu group, dispatching on the entry's tag.
    void SystemMenuClick(int tag);
    void FunctionMenuClick(int tag);
    void HelpMenuClick(int tag);

    AppContext m_context;
    WindowRegistry m_windows;

    QTabWidget *PageControl = nullptr;
    QWidget *TabSheetList = nullptr;
    QWidget *TabSheetEdit = nullptr;
    QList<QLabel *> m_statusPanels;
    QHash<QAction *, QString> m_windowOfAction;
};
