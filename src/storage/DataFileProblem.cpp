#include "storage/DataFileProblem.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

// access() rather than the mode bits: it also answers for root, for the immutable flag and for a
// read-only mount, which is what the engine meets when it writes.
bool writable(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

} // namespace

DataFileProblem DataFileProblemOf(const QString &engineMessage)
{
    // The engine's fixed texts for SQLITE_NOTADB and SQLITE_CORRUPT (and its schema variant).
    if (engineMessage.contains(QLatin1String("file is not a database")))
        return DataFileProblem::Undecryptable;
    if (engineMessage.contains(QLatin1String("database disk image is malformed")) ||
        engineMessage.startsWith(QLatin1String("malformed database schema")))
        return DataFileProblem::Damaged;
    return DataFileProblem::None;
}

DataFileProblem DataFileProblemAt(const QString &path, const QString &engineMessage)
{
    if (const DataFileProblem contents = DataFileProblemOf(engineMessage); contents != DataFileProblem::None)
        return contents;
    // SQLITE_BUSY: the lock was not given up within the connection's waiting time.
    if (engineMessage == QLatin1String("database is locked"))
        return DataFileProblem::Busy;
    // SQLITE_CANTOPEN and SQLITE_READONLY.
    if (path.isEmpty() || (engineMessage != QLatin1String("unable to open database file") &&
                           engineMessage != QLatin1String("attempt to write a readonly database")))
        return DataFileProblem::None;
    const QFileInfo file(path);
    if (!file.exists())
        return DataFileProblem::Missing;
    if (!writable(file.absolutePath()))
        return DataFileProblem::ReadOnlyFolder;
    if (!writable(file.absoluteFilePath()))
        return DataFileProblem::ReadOnlyFile;
    return DataFileProblem::None;
}

QString DataFileProblemText(DataFileProblem problem)
{
    switch (problem) {
    case DataFileProblem::Damaged:
        return QStringLiteral("数据文件已损坏");
    case DataFileProblem::Undecryptable:
        return QStringLiteral("数据文件无法解密：密钥不符或不是数据文件");
    case DataFileProblem::Missing:
        return QStringLiteral("找不到数据文件：程序文件夹的 Data 文件夹中没有 Data.dll");
    case DataFileProblem::ReadOnlyFolder:
        return QStringLiteral("数据文件夹只读：程序不能在 Data 文件夹中写入，修改无法保存");
    case DataFileProblem::ReadOnlyFile:
        return QStringLiteral("数据文件只读：修改无法保存");
    case DataFileProblem::Busy:
        return QStringLiteral("数据文件正被其他程序使用，请稍后再试");
    case DataFileProblem::None:
        break;
    }
    return {};
}

QString ExplainEngineMessage(const QString &engineMessage, DataFileProblem problem)
{
    if (problem == DataFileProblem::None)
        return engineMessage;
    return DataFileProblemText(problem) + QStringLiteral("\n(") + engineMessage + QLatin1Char(')');
}

QString ExplainEngineMessage(const QString &engineMessage)
{
    return ExplainEngineMessage(engineMessage, DataFileProblemOf(engineMessage));
}
