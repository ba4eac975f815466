#include "storage/DataFileProblem.h"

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

QString DataFileProblemText(DataFileProblem problem)
{
    switch (problem) {
    case DataFileProblem::Damaged:
        return QStringLiteral("数据文件已损坏");
    case DataFileProblem::Undecryptable:
        return QStringLiteral("数据文件无法解密：密钥不符或不是数据文件");
    case DataFileProblem::None:
        break;
    }
    return {};
}

QString ExplainEngineMessage(const QString &engineMessage)
{
    const DataFileProblem problem = DataFileProblemOf(engineMessage);
    if (problem == DataFileProblem::None)
        return engineMessage;
    return DataFileProblemText(problem) + QStringLiteral("\n(") + engineMessage + QLatin1Char(')');
}
