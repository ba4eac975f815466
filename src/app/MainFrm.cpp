/*
 * Builds the main window shown after login: menus, a two-page tab control holding the receipt list
 * and the receipt editor, and a status bar. Every secondary window is created through the registry
 * m_windows from a factory registered in the constructor. Menu entries carry integer tags that
 * three click handlers dispatch, and m_windowOfAction maps entries to window names so that
 * updateMenuAvailability can disable those with no registered window. The constructor therefore
 * registers factories before building menus, and builds the pages before RefreshTemplateList,
 * which reads the list's printing.
 */
#include "app/MainFrm.h"

#include "app/HelpFrm.h"
#include "backup/RestoreFrm.h"
#include "custom/PictureFrm.h"
#include "custom/TranslateFrm.h"
#include "history/DeletedFrm.h"
#include "history/DepartureListFrm.h"
#include "history/ListFrm.h"
#include "history/ReceiptCheckFrm.h"
#include "history/SettingFrm.h"
#include "history/StatFrm.h"
#include "journal/ExportJournal.h"
#include "journal/JournalFrm.h"
#include "platform/prompt/DesktopServices.h"
#include "platform/prompt/Prompter.h"
#include "platform/report/DesignerFrm.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportData.h"
#include "receipts/EditFrm.h"
#include "receipts/GuestGrid.h"
#include "receipts/ReceiptNoFrm.h"
#include "refdata/GuestFrm.h"
#include "refdata/IDCardHint.h"
#include "refdata/PaytypeFrm.h"
#include "refdata/RemarkFrm.h"
#include "refdata/ToursFrm.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/ProductInfo.h"
#include "users/EditPasswordFrm.h"
#include "users/Permissions.h"
#include "users/UserFrm.h"

#include <QActionGroup>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

// Tags of the menu entries, per group.
enum SystemTag { TagUsers = 1, TagPassword = 2, TagBackupDir = 3, TagRestore = 4, TagJournal = 5 };
// Tag values only need to be unique within their group: each handler receives only the tags of the
// entries wired to it, so TagTranslate and TagUsers can both be 1.
enum FunctionTag {
    TagTranslate = 1,
    TagLogo = 2,
    TagQRCode = 3,
    TagSetting = 4,
    TagReceiptNo = 5,
    TagEditTemplate = 6,
    TagRefreshTemplates = 7,
    TagOpenTemplateDir = 8,
    TagPaytype = 9,
    TagRemark = 10,
    TagTours = 11,
    TagGuests = 12,
    TagStatistics = 13,
    TagDepartureList = 14,
    TagReceiptCheck = 15,
};
// The help group's tags; the recycle bin entry has none and is wired directly.
enum HelpTag { TagUserGuide = 2, TagCalculator = 10 };

} // namespace

TfrmMain::TfrmMain(const AppContext &context, QWidget *parent)
    : QMainWindow(parent)
    , m_context(context)
    , m_windows(this)
    , m_numbering(context.db, context.state.ReceiptNo)
    , m_backup(context.db, context.paths.backupDir(), BackupSettings::Read(context.ini))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProductInfo::Name);
    // The application font (set at start-up) serves here too, so menus match the window.
    resize(1182, 703);
    // Centres the window on the primary screen's free area: with a 1920×1040 area at the origin,
    // the centre (959, 519) minus the window's centre (590, 351) moves it to (369, 168). Without a
    // screen it stays where it is.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    // Exports from any grid are journaled under the user who logged in.
    ExportJournal::Attach(m_context.db, m_context.state.CurrentUser);
    // Factories run when the registry creates a window, with the owner it passes; they capture
    // this, so m_context and the other members are read at that time.
    m_windows.Register(HelpWindow, [](QWidget *owner) { return new TfrmHelp(owner); });
    m_windows.Register(SettingWindow, [this](QWidget *owner) { return new TfrmSetting(m_context, owner); });
    m_windows.Register(LogoWindow, [this](QWidget *owner) { return new TfrmLogo(m_context, owner); });
    m_windows.Register(QRCodeWindow, [this](QWidget *owner) { return new TfrmQRCode(m_context, owner); });
    m_windows.Register(UserWindow, [this](QWidget *owner) { return new TfrmUser(m_context, owner); });
    m_windows.Register(EditPasswordWindow, [this](QWidget *owner) { return new TfrmEditPassword(m_context, owner); });
    m_windows.Register(TranslateWindow, [this](QWidget *owner) { return new TfrmTranslate(m_context, owner); });
    m_windows.Register(DeletedWindow, [this](QWidget *owner) { return new TfrmDeleted(m_context, owner); });
    m_windows.Register(PaytypeWindow, [this](QWidget *owner) { return new TfrmPaytype(m_context, m_windows, owner); });
    m_windows.Register(RemarkWindow, [this](QWidget *owner) { return new TfrmRemark(m_context, m_windows, owner); });
    m_windows.Register(ToursWindow, [this](QWidget *owner) { return new TfrmTours(m_context, m_windows, owner); });
    m_windows.Register(GuestWindow, [this](QWidget *owner) { return new TfrmGuest(m_context, m_windows, owner); });
    m_windows.Register(StatWindow, [this](QWidget *owner) { return new TfrmStat(m_context, owner); });
    m_windows.Register(TfrmDepartureList::WindowName,
                       [this](QWidget *owner) { return new TfrmDepartureList(m_context, owner); });
    m_windows.Register(TfrmJournal::WindowName, [this](QWidget *owner) { return new TfrmJournal(m_context, owner); });
    m_windows.Register(TfrmReceiptCheck::WindowName,
                       [this](QWidget *owner) { return new TfrmReceiptCheck(m_context, owner); });
    // After a restore the list rebinds and the editor gets a freshly drawn receipt number; m_list
    // and m_edit are read only when the callback runs, after buildPages has set them.
    m_windows.Register(RestoreWindow, [this](QWidget *owner) {
        auto *window = new TfrmRestore(m_context, m_backup, owner);
        window->onRestored = [this] {
            m_list->BindReceiptMain();
            m_edit->SetReceiptNumber(m_numbering.GetNewReceiptNO());
        };
        return window;
    });
    // The numbering window pushes the number it settles on into the editor through this callback.
    m_windows.Register(ReceiptNoWindow, [this](QWidget *owner) {
        return new TfrmReceiptNo(
            m_context, m_numbering, [this](const QString &number) { m_edit->SetReceiptNumber(number); }, owner);
    });

    // Order matters: updateMenuAvailability needs the registrations and the action map, and
    // RefreshTemplateList needs the switch submenu from buildMenus and m_list from buildPages.
    buildMenus();
    buildPages();
    buildStatusBar();
    updateMenuAvailability();
    RefreshTemplateList();
    TranslateForm(m_context.db, this);
}

TfrmMain::~TfrmMain()
{
    ExportJournal::Detach();
}

// A null menu puts the entry on the menu bar itself. The tag is stored in the action's data and
// captured by the connection, which calls the handler with it.
QAction *TfrmMain::addTagged(QMenu *menu, const QString &objectName, const QString &text, int tag,
                             void (TfrmMain::*handler)(int))
{
    QAction *action = menu != nullptr ? menu->addAction(text) : menuBar()->addAction(text);
    action->setObjectName(objectName);
    action->setData(tag);
    connect(action, &QAction::triggered, this, [this, handler, tag] { (this->*handler)(tag); });
    return action;
}

void TfrmMain::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // Decides only the visibility of the user-management entry; SystemMenuClick checks the same
    // permission again.
    const bool superAdmin = Permissions::CanManageUsers(m_context.state.CurrentUser);

    QMenu *system = bar->addMenu(QStringLiteral("系统功能"));
    system->setObjectName(QStringLiteral("mniSystem"));
    QAction *users = addTagged(system, QStringLiteral("mniUserManage"), QStringLiteral("用户管理"), TagUsers,
                               &TfrmMain::SystemMenuClick);
    users->setVisible(superAdmin);
    // Entries mapped to a window name are enabled by updateMenuAvailability only while that name
    // is registered.
    m_windowOfAction.insert(users, UserWindow);
    m_windowOfAction.insert(addTagged(system, QStringLiteral("mniEditPassword"), QStringLiteral("修改密码"),
                                      TagPassword, &TfrmMain::SystemMenuClick),
                            EditPasswordWindow);
    QAction *backupDir = addTagged(system, QStringLiteral("mniBackupDir"), QStringLiteral("打开备份目录"), TagBackupDir,
                                   &TfrmMain::SystemMenuClick);
    // The super administrator only; the restore itself checks again.
    QAction *restore = addTagged(system, QStringLiteral("mniRestore"), QStringLiteral("从备份恢复"), TagRestore,
                                 &TfrmMain::SystemMenuClick);
    restore->setVisible(Permissions::IsSuperAdmin(m_context.state.CurrentUser));
    m_windowOfAction.insert(restore, RestoreWindow);
    // Administrators and above; the window checks again.
    QAction *journal = addTagged(system, QStringLiteral("mniJournal"), QStringLiteral("操作日志"), TagJournal,
                                 &TfrmMain::SystemMenuClick);
    journal->setVisible(Permissions::IsAdministrator(m_context.state.CurrentUser));
    m_windowOfAction.insert(journal, TfrmJournal::WindowName);
    if (m_context.db.IsNetwork()) {
        // The desks keep no copy of a server's data: the server is backed up where it runs.
        system->setToolTipsVisible(true);
        for (QAction *fileOnly : {backupDir, restore}) {
            fileOnly->setEnabled(false);
            fileOnly->setToolTip(ServerBackupText());
        }
    }

    // One handler serves the whole function group, including its entries in the template and help
    // menus.
    const auto function = &TfrmMain::FunctionMenuClick;
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniTranslate"), QStringLiteral("更改界面文字"), TagTranslate, function),
        TranslateWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniLogo"), QStringLiteral("设置Logo"), TagLogo, function), LogoWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniQRCode"), QStringLiteral("设置二维码"), TagQRCode, function),
        QRCodeWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniSetting"), QStringLiteral("抬头设置"), TagSetting, function),
        SettingWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniReceiptNO"), QStringLiteral("收据编号"), TagReceiptNo, function),
        ReceiptNoWindow);

    QMenu *templates = bar->addMenu(QStringLiteral("模板管理"));
    templates->setObjectName(QStringLiteral("mniTemplate"));
    // Filled with one checkable entry per template by RefreshTemplateList.
    QMenu *switchTemplate = templates->addMenu(QStringLiteral("切换当前模板"));
    switchTemplate->setObjectName(QStringLiteral("mniSwitchTemplate"));
    // The three template entries map to no window; updateMenuAvailability enables them through its
    // list of directly acting names.
    addTagged(templates, QStringLiteral("mniEditTemplate"), QStringLiteral("修改当前模板"), TagEditTemplate, function);
    addTagged(templates, QStringLiteral("mniRefreshTemplate"), QStringLiteral("刷新模板列表"), TagRefreshTemplates,
              function);
    addTagged(templates, QStringLiteral("mniOpenTemplateDir"), QStringLiteral("打开模板目录"), TagOpenTemplateDir,
              function);

    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniPaytype"), QStringLiteral("收款方式"), TagPaytype, function),
        PaytypeWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniRemark"), QStringLiteral("备注"), TagRemark, function), RemarkWindow);
    // Disabled "|" entries serve as visual separators on the bar.
    QAction *divider = bar->addAction(QStringLiteral("|"));
    divider->setEnabled(false);
    // A menu bar shows an entry with an icon as the icon alone; these keep their texts instead.
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniTours"), QStringLiteral("旅游路线"), TagTours, function), ToursWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniGuest"), QStringLiteral("游客信息"), TagGuests, function), GuestWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniStat"), QStringLiteral("单据统计"), TagStatistics, function), StatWindow);
    m_windowOfAction.insert(
        addTagged(nullptr, QStringLiteral("mniDepartureList"), QStringLiteral("出团名单"), TagDepartureList, function),
        TfrmDepartureList::WindowName);
    divider = bar->addAction(QStringLiteral("|"));
    divider->setEnabled(false);

    QMenu *help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("mniHelp"));
    m_windowOfAction.insert(addTagged(help, QStringLiteral("mniUserGuide"), QStringLiteral("使用帮助"), TagUserGuide,
                                      &TfrmMain::HelpMenuClick),
                            HelpWindow);
    // Not tagged: it opens the recycle bin directly, but it is still mapped so that its
    // availability follows the registration.
    QAction *recycle = help->addAction(QStringLiteral("单据回收站"));
    recycle->setObjectName(QStringLiteral("mniRecycle"));
    connect(recycle, &QAction::triggered, this, [this] { m_windows.Show(DeletedWindow); });
    m_windowOfAction.insert(recycle, DeletedWindow);
    // Beside the recycle bin: the menu bar has no room left for another entry at the window's size.
    m_windowOfAction.insert(
        addTagged(help, QStringLiteral("mniReceiptCheck"), QStringLiteral("单据核验"), TagReceiptCheck, function),
        TfrmReceiptCheck::WindowName);
    // Sits on the bar itself yet is dispatched by HelpMenuClick; it needs no window and is listed
    // as acting directly.
    addTagged(nullptr, QStringLiteral("mniCalculator"), QStringLiteral("计算器"), TagCalculator,
              &TfrmMain::HelpMenuClick);
}

void TfrmMain::updateMenuAvailability()
{
    // Entries whose windows are not part of the program yet stay disabled; the others open a
    // registered window or act directly.
    static const QStringList actingDirectly = {QStringLiteral("mniBackupDir"), QStringLiteral("mniCalculator"),
                                               QStringLiteral("mniRefreshTemplate"), QStringLiteral("mniEditTemplate"),
                                               QStringLiteral("mniOpenTemplateDir")};
    // Visits every action below the window but handles only mni-named entries; submenu entries are
    // skipped, as are unnamed ones such as the dividers.
    for (QAction *action : findChildren<QAction *>()) {
        const QString name = action->objectName();
        if (!name.startsWith(QLatin1String("mni")) || action->menu() != nullptr)
            continue;
        const bool available = actingDirectly.contains(name) ||
                               m_windows.IsRegistered(m_windowOfAction.value(action, QStringLiteral("-")));
        action->setEnabled(available);
    }
}

void TfrmMain::buildPages()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 8, 8, 8);
    PageControl = new QTabWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    TabSheetList = new QWidget(PageControl);
    TabSheetList->setObjectName(QStringLiteral("TabSheetList"));
    TabSheetEdit = new QWidget(PageControl);
    TabSheetEdit->setObjectName(QStringLiteral("TabSheetEdit"));
    // The list is tab 0 and the editor tab 1; editorModeChanged relies on that index.
    PageControl->addTab(TabSheetList, style()->standardIcon(QStyle::SP_FileDialogListView), QStringLiteral("历史记录"));
    PageControl->addTab(TabSheetEdit, style()->standardIcon(QStyle::SP_FileIcon), QStringLiteral("新增单据"));
    m_list = new TfrmList(m_context, TabSheetList);
    auto *listLayout = new QVBoxLayout(TabSheetList);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(m_list);
    // Opening a receipt from the list hands it to the editor, and asking for its journal opens the
    // journal for that receipt number.
    m_list->openInEditor = [this] { m_edit->OpenReceiptForEdit(); };
    m_list->openReceiptJournal = [this](const QString &receiptNo) {
        TfrmJournal::OpenForReceipt(m_windows, m_context, receiptNo);
    };

    m_edit = new TfrmEdit(m_context, m_numbering, *this, TabSheetEdit);
    auto *editLayout = new QVBoxLayout(TabSheetEdit);
    editLayout->setContentsMargins(0, 0, 0, 0);
    editLayout->addWidget(m_edit);
    // Changes of edit mode rename the editor's tab and switch pages.
    connect(m_edit, &TfrmEdit::editModeChanged, this, &TfrmMain::editorModeChanged);
    // Both pages are handed to the registry under its list and editor names.
    m_windows.Adopt(WindowRegistry::ListWindow, m_list);
    m_windows.Adopt(WindowRegistry::EditorWindow, m_edit);
    // The ID-card hint attaches to the editor's main ID-card field and to column 4 of its guest
    // grid, both found by name or type.
    IDCardHint::Attach(m_edit->findChild<QLineEdit *>(QStringLiteral("edtMainIDCard")));
    IDCardHint::AttachColumn(m_edit->findChild<GuestGrid *>(), 4);
    // The editor first: it draws a receipt number (a write), which would otherwise make the list
    // read all its rows before the window can show.
    m_edit->StartUp();
    m_list->StartUp();
    // Starts on the history page.
    PageControl->setCurrentIndex(0);
    layout->addWidget(PageControl);
    setCentralWidget(central);
}

QString TfrmMain::LocalIPv4()
{
    // Read straight from the system: the network library would only be loaded for this line, and
    // loading it costs every start.
    ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return {};
    QString found;
    // Takes the first interface in the system's order that is up, has an IPv4 address and is not
    // the loopback; the loop stops once one is found. No match, or a failed getifaddrs, gives an
    // empty text.
    for (const ifaddrs *entry = interfaces; entry != nullptr && found.isEmpty(); entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK) ||
            !(entry->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *address = reinterpret_cast<const sockaddr_in *>(entry->ifa_addr);
        // A failed conversion leaves found empty, so the search goes on.
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr)
            found = QString::fromLatin1(text);
    }
    // Reached after every successful getifaddrs, whether or not an address was found.
    freeifaddrs(interfaces);
    return found;
}

QString TfrmMain::BackupDir() const
{
    return m_context.paths.backupDir();
}

void TfrmMain::buildStatusBar()
{
    const TUser &user = m_context.state.CurrentUser;
    // Width and text of each panel: user name with power, local address, database kind with the
    // server's place, and program directory.
    const QList<QPair<int, QString>> panels = {
        {300, QStringLiteral("当前用户: ") + user.Realname + QStringLiteral(" [ ") + user.Power + QStringLiteral(" ]")},
        {200, QStringLiteral("本机 IP: ") + LocalIPv4()},
        {200, m_context.db.IsNetwork() ? QStringLiteral("数据库: 网络版 ") + m_context.db.ServerPlace()
                                       : QStringLiteral("数据库: 单机版")},
        {1000,
         QStringLiteral("程序目录: ") + QDir::toNativeSeparators(m_context.paths.programDir() + QLatin1Char('/'))},
    };
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // The bar and each panel are filtered so that a double click on any of them opens the program
    // directory.
    bar->installEventFilter(this);
    for (int i = 0; i < panels.size(); ++i) {
        auto *panel = new QLabel(panels.at(i).second, bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        // Minimum widths are capped at 300, giving 300, 200, 200 and 300; only the last panel
        // stretches over the remaining width.
        panel->setMinimumWidth(std::min(panels.at(i).first, 300));
        panel->installEventFilter(this);
        bar->addWidget(panel, i + 1 == panels.size() ? 1 : 0);
        m_statusPanels.append(panel);
    }
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // qobject_cast yields null for a watched object that is no label, and the panel list never
    // holds null.
    if (event->type() == QEvent::MouseButtonDblClick &&
        (watched == statusBar() || m_statusPanels.contains(qobject_cast<QLabel *>(watched)))) {
        m_context.desktop.OpenInShell(m_context.paths.programDir() + QLatin1Char('/'));
        // Returning true consumes the double click.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::SystemMenuClick(int tag)
{
    switch (tag) {
    case TagUsers:
        // The entry is hidden for anybody else, and the user manager's logic refuses them as well.
        if (Permissions::CanManageUsers(m_context.state.CurrentUser))
            m_windows.Show(UserWindow);
        break;
    case TagPassword:
        m_windows.Show(EditPasswordWindow);
        break;
    case TagBackupDir:
        // Opens the backup directory only when it exists; otherwise a tip says no backup has been
        // made.
        if (QDir(BackupDir()).exists())
            m_context.desktop.OpenInShell(BackupDir());
        else
            m_context.prompter.ShowTips(QStringLiteral("尚未备份，目录不存在！"));
        break;
    case TagRestore:
        if (Permissions::IsSuperAdmin(m_context.state.CurrentUser))
            m_windows.Show(RestoreWindow);
        break;
    case TagJournal:
        // The journal's own Open decides whether the user may see it.
        TfrmJournal::Open(m_windows, m_context);
        break;
    default:
        break;
    }
}

void TfrmMain::FunctionMenuClick(int tag)
{
    switch (tag) {
    case TagReceiptNo:
        m_windows.Show(ReceiptNoWindow);
        break;
    case TagSetting:
        m_windows.Show(SettingWindow);
        break;
    case TagLogo:
        m_windows.Show(LogoWindow);
        break;
    case TagQRCode:
        m_windows.Show(QRCodeWindow);
        break;
    case TagTranslate:
        m_windows.Show(TranslateWindow);
        break;
    case TagPaytype:
        m_windows.Show(PaytypeWindow);
        break;
    case TagRemark:
        m_windows.Show(RemarkWindow);
        break;
    case TagTours:
        m_windows.Show(ToursWindow);
        break;
    case TagGuests:
        m_windows.Show(GuestWindow);
        break;
    case TagStatistics:
        m_windows.Show(StatWindow);
        break;
    // The departure list and the receipt check go through their own Open rather than a plain Show.
    case TagDepartureList:
        TfrmDepartureList::Open(m_windows, m_context);
        break;
    case TagReceiptCheck:
        TfrmReceiptCheck::Open(m_windows, m_context);
        break;
    case TagEditTemplate:
        DesignCurrentTemplate();
        break;
    case TagRefreshTemplates:
        RefreshTemplateList();
        break;
    case TagOpenTemplateDir:
        // A missing template directory is passed over silently, unlike the backup directory.
        if (QDir(m_context.paths.templateDir()).exists())
            m_context.desktop.OpenInShell(m_context.paths.templateDir());
        break;
    default:
        break;
    }
}

void TfrmMain::RefreshTemplateList()
{
    auto *menu = findChild<QMenu *>(QStringLiteral("mniSwitchTemplate"));
    // clear() drops the old entries; the old action group is a separate child of the menu and is
    // deleted explicitly so that groups do not pile up (deleting null on the first call does
    // nothing).
    menu->clear();
    delete menu->findChild<QActionGroup *>();
    ReceiptPrinting &printing = m_list->printing();
    const QStringList names = printing.TemplateNames();
    // RefreshTemplateList returns the position of the current template among the names; with names
    // A, B, C and a result of 1, entry B starts checked.
    const int current = printing.RefreshTemplateList(names);
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    for (int position = 0; position < names.size(); ++position) {
        QAction *entry = menu->addAction(names.at(position));
        entry->setCheckable(true);
        entry->setData(position);
        entry->setChecked(position == current);
        group->addAction(entry);
        // Each entry captures its position and the printing object, which m_list owns, and chooses
        // that template when triggered.
        connect(entry, &QAction::triggered, this, [&printing, position] { printing.ChooseTemplate(position); });
    }
    menu->menuAction()->setCheckable(true);
    // The submenu's own entry shows a check mark whenever any template exists.
    menu->menuAction()->setChecked(!names.isEmpty());
}

void TfrmMain::DesignCurrentTemplate()
{
    ReceiptPrinting &printing = m_list->printing();
    const QString path = printing.CurrentTemplatePath();
    // Without a current template only a tip is shown.
    if (path.isEmpty()) {
        m_context.prompter.ShowTips(ReceiptPrinting::NoTemplateText());
        return;
    }
    ReportData fields;
    // The designer gets the template's fields loaded by the printing object, and a print service
    // that lives until the modal exec returns.
    printing.LoadData(&fields);
    Report::DialogPrintService printer;
    TfrmDesigner designer(path, fields, printer, m_context.prompter, this);
    designer.exec();
}

// Thin forwards to the list and the registry.
void TfrmMain::BindReceiptMain()
{
    m_list->BindReceiptMain();
}

void TfrmMain::PrintReport(bool preview)
{
    m_list->PrintReport(preview);
}

void TfrmMain::OpenNumberingDialog()
{
    m_windows.Show(ReceiptNoWindow);
}

void TfrmMain::OpenGuestWindow()
{
    m_windows.Show(GuestWindow);
}

void TfrmMain::editorModeChanged(bool editing)
{
    // Editing names tab 1 "修改单据" and brings it forward; leaving edit mode restores "新增单据" and goes
    // back to the list.
    PageControl->setTabText(1, editing ? QStringLiteral("修改单据") : QStringLiteral("新增单据"));
    PageControl->setCurrentIndex(editing ? 1 : 0);
    // The numbering entry is disabled while a receipt is being edited; it is looked up by name.
    if (QAction *numbering = findChild<QAction *>(QStringLiteral("mniReceiptNO")))
        numbering->setEnabled(!editing);
}

void TfrmMain::HelpMenuClick(int tag)
{
    switch (tag) {
    case TagUserGuide:
        m_windows.Show(HelpWindow);
        break;
    case TagCalculator:
        // A calculator that cannot be started gives a tip suggesting one to install.
        if (!m_context.desktop.StartCalculator())
            m_context.prompter.ShowTips(
                QStringLiteral("未找到计算器程序，请先安装一个计算器（例如 gnome-calculator）。"));
        break;
    default:
        break;
    }
}
