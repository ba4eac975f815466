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

    // The two windows embedded in the main window, which other windows reach by these names.
    static inline const QString EditorWindow = QStringLiteral("Edit");
    static inline const QString ListWindow = QStringLiteral("List");

    void Register(const QString &name, Factory factory);
    // Records a window the owner made itself (an embedded one), so others can find it by name.
    void Adopt(const QString &name, QWidget *window) { m_windows.insert(name, window); }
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
