#pragma once

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

// Reads QR codes back the way a scanner would: the images go through zbarimg (zbar-tools), PDF pages
// are first rasterised by pdftoppm (poppler-utils). Tests skip, naming the missing program, when a
// tool is not installed.
namespace QrDecode {

// The program's name when it cannot be found; empty when both tools are there.
inline QString MissingTool()
{
    for (const QString &tool : {QStringLiteral("zbarimg"), QStringLiteral("pdftoppm")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    return {};
}

// Every QR code zbarimg finds in `image`, as the UTF-8 text it holds. `error` says why reading failed.
inline QStringList Decode(const QImage &image, QString *error = nullptr)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("page.png"));
    if (!image.save(path)) {
        if (error != nullptr)
            *error = QStringLiteral("cannot write ") + path;
        return {};
    }
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                           QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), path});
    if (!zbar.waitForFinished(60000)) {
        if (error != nullptr)
            *error = QStringLiteral("zbarimg did not finish: ") + zbar.errorString();
        return {};
    }
    // Exit code 4: no symbol found (an empty list, not an error).
    if (zbar.exitCode() != 0 && zbar.exitCode() != 4 && error != nullptr)
        *error = QString::fromUtf8(zbar.readAllStandardError());
    QStringList codes = QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return codes;
}

// Page `page` (1-based) of a PDF file, rasterised at `dpi`.
inline QImage PdfPage(const QString &pdf, int page, int dpi, QString *error = nullptr)
{
    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("page"));
    QProcess poppler;
    poppler.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                               QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                               QString::number(page), QStringLiteral("-singlefile"), pdf, prefix});
    if (!poppler.waitForFinished(60000) || poppler.exitCode() != 0) {
        if (error != nullptr)
            *error = QStringLiteral("pdftoppm failed: ") + QString::fromUtf8(poppler.readAllStandardError());
        return {};
    }
    return QImage(prefix + QStringLiteral(".png"));
}

} // namespace QrDecode
