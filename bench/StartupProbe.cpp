// The program itself, started as the benchmark starts it, reporting when its windows show:
//   qelvaro_startup_probe login   prints "visible" when the login window has painted, then ends;
//   qelvaro_startup_probe main    then waits for the user list, presses "登录" and prints
//                                 "main <µs>" when the main window has painted (µs since the press)
//                                 and "complete <µs> rows=<n> stall=<µs>" when the history list has
//                                 read every row, with the longest the event loop was kept from
//                                 running from the painted main window until the whole list is laid
//                                 out and painted (a timer due every millisecond, late by that).
// The data folder is the one beside this file, as for the program.

#include "app/LoginFrm.h"
#include "app/MainFrm.h"
#include "app/Startup.h"
#include "history/ListFrm.h"
#include "platform/grid/DataGridView.h"

#include "platform/widgets/FirstPaint.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

class Probe : public StartupObserver
{
public:
    explicit Probe(bool throughLogin)
        : m_throughLogin(throughLogin)
    {}

    void loginWindowCreated(QDialog *login) override
    {
        new FirstPaintWatcher(login, [this, login] {
            std::printf("visible\n");
            std::fflush(stdout);
            if (!m_throughLogin) {
                login->reject();
                return;
            }
            // A clerk presses Enter after the names are listed, that is after the file is open.
            auto *poll = new QTimer(login);
            QObject::connect(poll, &QTimer::timeout, login, [this, login, poll] {
                if (login->findChild<QComboBox *>(QStringLiteral("cbbRealname"))->count() == 0)
                    return;
                poll->stop();
                m_sinceLogin.start();
                login->findChild<QPushButton *>(QStringLiteral("btnLogin"))->click();
            });
            poll->start(2);
        });
    }

    void mainWindowCreated(QMainWindow *window) override
    {
        auto *main = static_cast<TfrmMain *>(window);
        new FirstPaintWatcher(main, [this, main] {
            std::printf("main %lld rows=%d\n", static_cast<long long>(m_sinceLogin.nsecsElapsed() / 1000),
                        main->list()->grid()->model()->rowCount());
            std::fflush(stdout);
            // Every millisecond the loop is free a tick arrives; the longest gap between two is the
            // longest any event (a key, a click, a repaint) waited while the list loaded.
            auto *ticks = new QTimer(main);
            ticks->setTimerType(Qt::PreciseTimer);
            m_sinceTick.start();
            QObject::connect(ticks, &QTimer::timeout, main, [this] {
                m_longestStall = std::max(m_longestStall, m_sinceTick.nsecsElapsed() / 1000);
                m_sinceTick.start();
            });
            ticks->start(1);
            // The list is complete when its last rows are read; the ticks go on until the view has
            // laid them out and painted, which it does once the loop is free again.
            auto complete = [this, main, ticks] {
                const qint64 completeUs = m_sinceLogin.nsecsElapsed() / 1000;
                QTimer::singleShot(300, main, [this, main, ticks, completeUs] {
                    ticks->stop();
                    std::printf("complete %lld rows=%d stall=%lld\n", static_cast<long long>(completeUs),
                                main->list()->grid()->model()->sourceRowCount(),
                                static_cast<long long>(m_longestStall));
                    std::fflush(stdout);
                    main->close();
                });
            };
            if (main->list()->isLoading())
                QObject::connect(main->list(), &TfrmList::loadFinished, main, complete);
            else
                complete();
        });
    }

private:
    bool m_throughLogin;
    QElapsedTimer m_sinceLogin;
    QElapsedTimer m_sinceTick;
    qint64 m_longestStall = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    const bool throughLogin = argc > 1 && std::strcmp(argv[1], "main") == 0;
    Probe probe(throughLogin);
    int qtArgc = 1; // the mode is the probe's own argument, not the program's
    return RunQelvaro(qtArgc, argv, &probe);
}
