/*
 * Shows a timed message in the nearest status bar, walking from the widget's window up through
 * each owning window.
 */
#include "platform/widgets/StatusMessage.h"

#include <QMainWindow>
#include <QStatusBar>

void ShowStatusMessage(QWidget *from, const QString &text)
{
    for (QWidget *window = from != nullptr ? from->window() : nullptr; window != nullptr;
         window = window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr) {
        auto *mainWindow = qobject_cast<QMainWindow *>(window);
        // statusBar() creates a bar when the main window has none, so the walk always stops at a
        // QMainWindow.
        QStatusBar *bar = mainWindow != nullptr
                              ? mainWindow->statusBar()
                              : window->findChild<QStatusBar *>(QString(), Qt::FindDirectChildrenOnly);
        if (bar != nullptr) {
            bar->showMessage(text, kStatusMessageMs);
            return;
        }
    }
}
