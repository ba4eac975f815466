#pragma once

#include <QString>

// What an engine message says about the data file itself, so that a damaged file or one that
// cannot be decrypted is named as such instead of passing for an ordinary failed statement.
enum class DataFileProblem {
    None,
    Damaged,       // "数据文件已损坏"
    Undecryptable, // "数据文件无法解密：密钥不符或不是数据文件"
};

DataFileProblem DataFileProblemOf(const QString &engineMessage);

// The engine message with the problem named in front of it (the message alone when there is none).
QString ExplainEngineMessage(const QString &engineMessage);

QString DataFileProblemText(DataFileProblem problem);
