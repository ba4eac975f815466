// Start-up: fixed date and time formats, the login gate, then the main window until it closes.

#include "app/AppResources.h"
#include "app/LoginFrm.h"
#include "app/MainFrm.h"
#include "app/SystemDesktopServices.h"
#include "platform/widgets/MessageBoxPrompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    RegionalFormats::Apply();
    LoadAppResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/qelvaro.png")));
    // Fonts the windows are designed in may be missing; an installed CJK font shows every text.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Noto Sans CJK SC")});
    QApplication::setFont(font);

    const AppPaths paths = AppPaths::ForRunningProgram();
    const IniHelper ini(paths.programDir());
    MessageBoxPrompter prompter;
    ADOHelper db(paths.databaseFile(), prompter);
    AppState state;
    SystemDesktopServices desktop(ini);
    const AppContext context{paths, ini, db, prompter, state, desktop};

    bool loggedIn = false;
    {
        TfrmLogin login(context);
        loggedIn = login.exec() == QDialog::Accepted;
    }
    if (!loggedIn)
        return 0;

    TfrmMain mainWindow(context);
    mainWindow.show();
    // The day's backup, once the window is up; and again at closing when a day has passed since.
    QTimer::singleShot(0, &mainWindow, [&mainWindow] { mainWindow.BackupIfDue(); });
    const int code = QApplication::exec();
    mainWindow.BackupIfDue();
    return code;
}
