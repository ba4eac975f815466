#include "platform/widgets/ChineseFileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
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

class ChineseFileIconProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override
    {
        // Asked from the dialog's gatherer thread; QMimeDatabase may be used from any thread.
        const QMimeType mimeType = info.isFile() ? QMimeDatabase().mimeTypeForFile(info) : QMimeType();
        return ChineseFileTypeName(info, mimeType);
    }
};

// One provider for every dialog: the dialog neither owns it nor may outlive it.
ChineseFileIconProvider &SharedProvider()
{
    static ChineseFileIconProvider provider;
    return provider;
}

// Size and modification time in the program's locale ("8 字节", "2019/3/11 14:05").
class ChineseFileDetails : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            return files->isDir(source) ? QString() : QLocale().formattedDataSize(files->size(source));
        case kDateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

} // namespace

namespace ChineseFileDialog {

void Apply(QFileDialog &dialog)
{
    dialog.setIconProvider(&SharedProvider());
    dialog.setProxyModel(new ChineseFileDetails(&dialog));
}

} // namespace ChineseFileDialog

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
