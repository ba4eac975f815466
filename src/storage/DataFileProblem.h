#pragma once

#include <QString>

// What an engine message says about the data file itself, so that the clerk reads what is wrong
// with the file (damaged, under another key, missing, read-only, held by another program) instead
// of the engine's English text, which follows in brackets.
enum class DataFileProblem {
    None,
    Damaged,        // "数据文件已损坏"
    Undecryptable,  // "数据文件无法解密：密钥不符或不是数据文件"
    Missing,        // "找不到数据文件：…"
    ReadOnlyFolder, // "数据文件夹只读：…": the engine cannot make its journal beside the file
    ReadOnlyFile,   // "数据文件只读：…"
    Busy,           // "数据文件正被其他程序使用，请稍后再试": another program holds the file's lock
    DiskFull,       // "磁盘空间不足": the disk holding the data file has no room for the change
};

// The problems with the file's contents only: Damaged or Undecryptable, else None. A missing,
// read-only or busy file is not among them: whoever acts on a file whose contents are lost (the
// restore writes over it) must not take such a file for one.
DataFileProblem DataFileProblemOf(const QString &engineMessage);

// Everything the message says about the data file at `path`. The engine gives "unable to open
// database file" for a missing file and for a folder where it cannot make its journal alike, and
// "attempt to write a readonly database" for a read-only file or folder, so the file and its
// folder are looked at to tell which.
DataFileProblem DataFileProblemAt(const QString &path, const QString &engineMessage);

// The engine message with the problem named in front of it (the message alone when there is none).
QString ExplainEngineMessage(const QString &engineMessage, DataFileProblem problem);
// The same for the problems with the file's contents (DataFileProblemOf).
QString ExplainEngineMessage(const QString &engineMessage);

QString DataFileProblemText(DataFileProblem problem);

// The disk under `folder` ran full: the folder and the space left on its disk, and, when `needed`
// is known (bytes), how much the write needed. For the data file, the backup folder and exports.
QString DiskFullText(const QString &folder, qint64 needed = -1);
// Whether a write into `folder` that failed (`error` is errno) failed for want of space: the
// error says so, or the disk has less room left than the write needed.
bool IsDiskFull(const QString &folder, int error, qint64 needed = -1);
