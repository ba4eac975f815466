#pragma once

#include <QFunctionPointer>
#include <QString>

// Parts of the program kept in modules beside the program file (lib<name>.so), loaded the first
// time they are needed: each links a large library (charts, printing) that every start would
// otherwise load.
namespace ProgramModule {

// The function `symbol` of module `name` from the program's folder; null when the module is missing,
// cannot be loaded (a library it needs is missing) or does not have it, with the system's reason in
// `error`. A module, once loaded, stays loaded: what it made lives on in windows. Entry points carry a
// version in their names, so a module left from another build is refused instead of misread.
QFunctionPointer Resolve(const QString &name, const char *symbol, QString *error = nullptr);

// The file a module is looked for in, for messages.
QString FileName(const QString &name);

} // namespace ProgramModule
