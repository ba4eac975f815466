#pragma once

// When a window has painted itself for the first time. The program puts off work that the first
// screen does not need until then; the start-up benchmarks take it as "visible".

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>

class FirstPaintWatcher : public QObject
{
public:
    // `painted` runs once, right after the first paint of `window` and its children has ended.
    FirstPaintWatcher(QWidget *window, std::function<void()> painted)
        : QObject(window)
        , m_painted(std::move(painted))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_painted) {
            watched->removeEventFilter(this);
            // Queued: the children paint in the same pass, after the window itself.
            QTimer::singleShot(0, watched, std::exchange(m_painted, nullptr));
        }
        return false;
    }

private:
    std::function<void()> m_painted;
};
