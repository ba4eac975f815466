#include "refdata/XlsCells.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace XlsCells {

namespace {

// A sheet holds at most 65,536 × 256 cells; reading it takes well under this.
constexpr int kTimeoutMs = 60000;

} // namespace

Status Read(const QString &path, QList<QStringList> *rows)
{
    rows->clear();
    const QString helper = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kHelperName;
    if (!QFileInfo(helper).isExecutable())
        return Status::NoHelper;
    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(helper, {path}, QIODevice::ReadOnly);
    if (!process.waitForStarted())
        return Status::NoHelper;
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return Status::Damaged;
    }
    if (process.exitStatus() != QProcess::NormalExit)
        return Status::Damaged;
    // The system's loader could not start it (a library it needs is missing): not the file's fault.
    if (process.exitCode() == kExitCannotRun)
        return Status::NoHelper;
    if (process.exitCode() == kExitNotAWorkbook)
        return Status::NotAWorkbook;
    if (process.exitCode() != 0 || !Decode(process.readAllStandardOutput(), rows))
        return Status::Damaged;
    return Status::Ok;
}

QByteArray Encode(const QList<QStringList> &rows)
{
    QByteArray bytes;
    for (const QStringList &row : rows) {
        for (const QString &cell : row) {
            const QByteArray utf8 = cell.toUtf8();
            bytes += QByteArray::number(utf8.size()) + ':' + utf8;
        }
        bytes += '\n';
    }
    return bytes;
}

bool Decode(const QByteArray &bytes, QList<QStringList> *rows)
{
    rows->clear();
    QStringList row;
    qsizetype at = 0;
    while (at < bytes.size()) {
        if (bytes.at(at) == '\n') {
            rows->append(row);
            row.clear();
            ++at;
            continue;
        }
        const qsizetype colon = bytes.indexOf(':', at);
        bool ok = false;
        const qsizetype length = colon > at ? bytes.mid(at, colon - at).toLongLong(&ok) : -1;
        if (!ok || length < 0 || length > bytes.size() - colon - 1) {
            rows->clear();
            return false;
        }
        row.append(QString::fromUtf8(bytes.constData() + colon + 1, length));
        at = colon + 1 + length;
    }
    if (!row.isEmpty()) { // a row cut off: the helper did not finish
        rows->clear();
        return false;
    }
    return true;
}

} // namespace XlsCells
