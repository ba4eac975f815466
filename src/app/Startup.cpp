#include "app/Startup.h"

#include "app/AppResources.h"
#include "app/LoginBanner.h"
#include "app/LoginFrm.h"
#include "app/MainFrm.h"
#include "app/SystemDesktopServices.h"
#include "platform/widgets/ChineseInterface.h"
#include "platform/widgets/FirstPaint.h"
#include "platform/widgets/MessageBoxPrompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/DatabaseSettings.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int RunQelvaro(int argc, char *argv[], StartupObserver *observer)
{
    QApplication application(argc, argv);
    LoadAppResources();
    RegionalFormats::Apply();
    // Qt's own dialogs and calendars in Chinese; one font for windows, menus and message boxes.
    ChineseInterface::Install(application);
    // After the default locale is set: no other thread may run while it changes.
    LoginBanner::StartLoading();
    QApplication::setFont(ChineseInterface::ApplicationFont());

    const AppPaths paths = AppPaths::ForRunningProgram();
    const IniHelper ini(paths.programDir());
    MessageBoxPrompter prompter;
    ADOHelper db(paths.databaseFile(), prompter);
    AppState state;
    SystemDesktopServices desktop(ini);
    const AppContext context{paths, ini, db, prompter, state, desktop};
    // The file beside the program, or the shared server of the network version.
    const DatabaseSettings::Choice database = DatabaseSettings::Apply(ini, db);
    if (!database.error.isEmpty()) {
        prompter.ShowError(database.error);
        return 1;
    }

    bool loggedIn = false;
    {
        // The file is keyed (about 130 ms) on a worker thread once the window has painted.
        TfrmLogin login(context, TfrmLogin::FileOpening::InBackground);
        // The icon is decoded once the window is up: nothing on the first screen needs it.
        new FirstPaintWatcher(&login, [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/qelvaro.png"))); });
        if (observer != nullptr)
            observer->loginWindowCreated(&login);
        loggedIn = login.exec() == QDialog::Accepted;
    }
    if (!loggedIn)
        return 0;

    TfrmMain mainWindow(context);
    if (observer != nullptr)
        observer->mainWindowCreated(&mainWindow);
    mainWindow.show();
    // The day's backup once the window is up and the list has been read (a few seconds later, so
    // the first screen is not held up); and again at closing when one is due by then.
    QTimer::singleShot(3000, &mainWindow, [&mainWindow] { mainWindow.BackupIfDue(); });
    const int code = QApplication::exec();
    mainWindow.BackupIfDue();
    return code;
}
