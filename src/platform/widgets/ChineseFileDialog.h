#pragma once

class QFileDialog;
class QFileInfo;
class QMimeType;
class QString;

// Qt's own file dialog in the clerk's language beyond what Qt's catalogue covers: its 类型 column
// (Qt leaves "Folder" untranslated, and the system describes many file types only in English) and
// its 大小 and 修改日期 columns (Qt writes them in the system's locale, not the program's).
namespace ChineseFileDialog {
// Installs the Chinese columns on `dialog`; call before it is shown.
void Apply(QFileDialog &dialog);
} // namespace ChineseFileDialog

// The type name shown for `info`: 文件夹 for a folder, 驱动器 for a root, the system's description
// of `mimeType` where it is written in Chinese, else "XLS 文件" from the name's suffix, else 文件.
QString ChineseFileTypeName(const QFileInfo &info, const QMimeType &mimeType);
