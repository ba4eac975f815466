#include "platform/widgets/ChineseFileIconProvider.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

namespace {

// The description follows the default locale when the system has it in that language, and falls
// back to English otherwise: only a description with Chinese characters was translated.
bool WrittenInChinese(const QString &text)
{
    for (const QChar c : text) {
        if (c.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

} // namespace

QString ChineseFileTypeName(const QFileInfo &info, const QMimeType &mimeType)
{
    if (info.isDir())
        return info.isRoot() ? QStringLiteral("驱动器") : QStringLiteral("文件夹");
    const QString description = mimeType.isValid() ? mimeType.comment() : QString();
    if (WrittenInChinese(description))
        return description;
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return QStringLiteral("文件");
    return suffix.toUpper() + QStringLiteral(" 文件");
}

QString ChineseFileIconProvider::type(const QFileInfo &info) const
{
    // The file dialog asks from its gatherer thread; QMimeDatabase may be used from any thread.
    const QMimeType mimeType = info.isFile() ? QMimeDatabase().mimeTypeForFile(info) : QMimeType();
    return ChineseFileTypeName(info, mimeType);
}

ChineseFileIconProvider &ChineseFileIconProvider::Shared()
{
    static ChineseFileIconProvider provider;
    return provider;
}
