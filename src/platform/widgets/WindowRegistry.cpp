/*
 * Keeps one factory and at most one live window per name. Show creates a window through the
 * factory only when the stored QPointer is null, so a deleted window is made anew.
 */
#include "platform/widgets/WindowRegistry.h"

WindowRegistry::WindowRegistry(QWidget *owner)
    : m_owner(owner)
{}

void WindowRegistry::Register(const QString &name, Factory factory)
{
    // A second registration under a name replaces the first factory.
    m_factories.insert(name, std::move(factory));
}

QWidget *WindowRegistry::Show(const QString &name)
{
    QWidget *window = Existing(name);
    if (window == nullptr) {
        const auto factory = m_factories.constFind(name);
        if (factory == m_factories.constEnd())
            return nullptr;
        window = (*factory)(m_owner);
        m_windows.insert(name, window);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QWidget *WindowRegistry::Existing(const QString &name) const
{
    return m_windows.value(name).data();
}
