#include "storage/DataFileProblem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>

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
    // SQLITE_FULL: a write (or its journal) found no room on the disk.
    if (engineMessage == QLatin1String("database or disk is full"))
        return DataFileProblem::DiskFull;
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
    case DataFileProblem::DiskFull:
        return QStringLiteral("磁盘空间不足");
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

namespace {

// "12.3 MB": sizes as the clerk reads them in the file manager.
QString SizeText(qint64 bytes)
{
    constexpr double kMb = 1024.0 * 1024.0;
    if (bytes >= 1024 * 1024 * 1024LL)
        return QString::number(bytes / (kMb * 1024.0), 'f', 1) + QStringLiteral(" GB");
    if (bytes >= 1024 * 1024)
        return QString::number(bytes / kMb, 'f', 1) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// The folder itself, or the nearest one above it that exists (a folder not yet made).
QString ExistingFolder(const QString &folder)
{
    QDir dir(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!dir.exists() && !dir.isRoot() && dir.cdUp()) {
    }
    return dir.absolutePath();
}

} // namespace

QString DiskFullText(const QString &folder, qint64 needed)
{
    const QStorageInfo storage(ExistingFolder(folder));
    QString text = QStringLiteral("磁盘空间不足：“%1”所在的磁盘").arg(QDir::toNativeSeparators(folder));
    if (storage.isValid())
        text += QStringLiteral("只剩 %1 可用").arg(SizeText(std::max<qint64>(0, storage.bytesAvailable())));
    else
        text += QStringLiteral("已满");
    if (needed > 0)
        text += QStringLiteral("，这次需要约 %1").arg(SizeText(needed));
    return text + QStringLiteral("。请清理这个磁盘后重试。");
}

bool IsDiskFull(const QString &folder, int error, qint64 needed)
{
    if (error == ENOSPC || error == EDQUOT)
        return true;
    if (needed <= 0)
        return false;
    const QStorageInfo storage(ExistingFolder(folder));
    return storage.isValid() && storage.bytesAvailable() < needed;
}
