#pragma once

class ADOHelper;
class AppPaths;
class DesktopServices;
class IniHelper;
class Prompter;
struct AppState;

// What every window is handed when it is created: where the data lives, the configuration, the
// database, the message boxes, the shared records and the desktop. All live for the whole run.
struct AppContext
{
    const AppPaths &paths;
    const IniHelper &ini;
    ADOHelper &db;
    Prompter &prompter;
    AppState &state;
    DesktopServices &desktop;
};
