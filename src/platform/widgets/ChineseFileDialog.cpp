#include "platform/widgets/ChineseFileDialog.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>
#include <QTreeView>

namespace {

// QFileSystemModel's columns: name, size, type, date modified.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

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
};

// The suffix of a file type such as "Excel 2007+ (*.xlsx)": "xlsx"; empty for "所有文件 (*)".
QString FirstSuffix(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    return pattern.match(filter).captured(1);
}

} // namespace

namespace ChineseFileDialog {

void Apply(QFileDialog &dialog)
{
    dialog.setIconProvider(&SharedProvider());
    dialog.setProxyModel(new ChineseFileDetails(&dialog));

    // Where a save dialog offers several types, the name follows the chosen one: Qt puts its suffix
    // on a name that has one, and a name typed without one gets it instead of the first type's.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        const QString suffix = FirstSuffix(filter);
        if (dialog.acceptMode() == QFileDialog::AcceptSave && !dialog.defaultSuffix().isEmpty() && !suffix.isEmpty())
            dialog.setDefaultSuffix(suffix);
    });

    // Qt sizes the detail columns for "mp3Folder" and "10/29/81 02:02PM"; the Chinese type names and
    // dates are wider. A column the user made wider (kept in Qt's settings) stays so.
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    const QFontMetrics metrics(details->font());
    const int padding = metrics.horizontalAdvance(QLatin1Char('M')) * 2;
    QHeaderView *header = details->header();
    const auto atLeast = [&](int column, const QString &sample) {
        const int width = metrics.horizontalAdvance(sample) + padding;
        if (header->sectionSize(column) < width)
            header->resizeSection(column, width);
    };
    atLeast(kTypeColumn, QStringLiteral("Excel 2007 电子表格"));
    atLeast(kDateColumn, QStringLiteral("2019/12/31 23:59"));
    // The columns side by side, with room for the list of places on their left.
    dialog.resize(dialog.size().expandedTo(
        QSize(header->length() + metrics.horizontalAdvance(QStringLiteral("我的电脑")) * 3, dialog.height())));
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
