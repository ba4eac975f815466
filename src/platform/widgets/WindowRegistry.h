#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

// Creates each secondary window on first use, with the main window as owner, and shows the same
// instance again later (with whatever was entered before).
class WindowRegistry
{
public:
    using Factory = std::function<QWidget *(QWidget *owner)>;

    explicit WindowRegistry(QWidget *owner);

    void Register(const QString &name, Factory factory);
    bool IsRegistered(const QString &name) const { return m_factories.contains(name); }

    // Shows the window without blocking, bringing it to the front; null when not registered.
    QWidget *Show(const QString &name);
    // The window when it was already created.
    QWidget *Existing(const QString &name) const;

private:
    QWidget *m_owner;
    QHash<QString, Factory> m_factories;
    QHash<QString, QPointer<QWidget>> m_windows;
};
