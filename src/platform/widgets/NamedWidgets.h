#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

#include <utility>

// Controls are found by their object names (tests, interface texts, saved layouts): these make a
// control and name it in one step.

// A new `Widget` built from `args`, named `name`.
template <class Widget, class... Args>
Widget *MakeNamed(const char *name, Args &&...args)
{
    auto *widget = new Widget(std::forward<Args>(args)...);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Adds to `menu` an entry named `name` that runs `handler` in `context`.
template <class Handler>
QAction *AddNamedAction(QMenu *menu, const char *name, const QString &caption, const QObject *context, Handler handler)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    QObject::connect(action, &QAction::triggered, context, std::move(handler));
    return action;
}
