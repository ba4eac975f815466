/*
 * Loads program modules from the program's folder on demand and hands out their functions. A
 * function-local map keeps one QLibrary per module name for the life of the process, and a mutex
 * serialises lookups so callers on different threads share the same QLibrary.
 */
#include "platform/modules/ProgramModule.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>

#include <map>
#include <memory>

namespace ProgramModule {

QFunctionPointer Resolve(const QString &name, const char *symbol, QString *error)
{
    static QMutex mutex;
    // Never unloaded (a QLibrary's end does not unload it either).
    static std::map<QString, std::unique_ptr<QLibrary>> modules;
    const QMutexLocker locker(&mutex);
    // operator[] makes an empty slot the first time a name is asked for, so each module's QLibrary
    // is created once and reused by every later call, including after a failed resolve.
    std::unique_ptr<QLibrary> &module = modules[name];
    if (!module)
        module = std::make_unique<QLibrary>(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
    const QFunctionPointer function = module->resolve(symbol);
    if (function == nullptr && error != nullptr)
        *error = module->errorString();
    return function;
}

QString FileName(const QString &name)
{
    return QStringLiteral("lib") + name + QStringLiteral(".so");
}

} // namespace ProgramModule
