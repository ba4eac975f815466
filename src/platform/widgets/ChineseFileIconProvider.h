#pragma once

#include <QFileIconProvider>

class QMimeType;

// Names the 类型 column of Qt's own file dialogs in Chinese. Qt's catalogue has no translation for
// its folder and drive names, and the system's file-type descriptions are English wherever they
// carry no Chinese text; the icons stay Qt's.
class ChineseFileIconProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo &info) const override;

    // The one provider every file dialog of the program shares; it outlives them all.
    static ChineseFileIconProvider &Shared();
};

// The type name shown for `info`: 文件夹 for a folder, 驱动器 for a root, the system's description
// of `mimeType` where it is written in Chinese, else "XLS 文件" from the name's suffix, else 文件.
QString ChineseFileTypeName(const QFileInfo &info, const QMimeType &mimeType);
