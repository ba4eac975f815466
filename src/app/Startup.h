#pragma once

class QMainWindow;
class QDialog;

// What a start-up benchmark watches: the two windows as they are created, before they are shown.
// The program itself passes no observer.
class StartupObserver
{
public:
    virtual ~StartupObserver() = default;
    virtual void loginWindowCreated(QDialog *login) = 0;
    virtual void mainWindowCreated(QMainWindow *main) = 0;
};

// The program from start to end: fixed date and time formats, the login gate, then the main window
// until it closes. Returns the process's exit code.
int RunQelvaro(int argc, char *argv[], StartupObserver *observer = nullptr);
