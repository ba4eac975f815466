#pragma once

#include <QString>

// Every message box and question the program puts to the user goes through this seam. The
// program installs boxes with the standard titles and icons; tests install a scripted answerer.
class Prompter
{
public:
    virtual ~Prompter();

    virtual void ShowDone(const QString &text) = 0;   // title "完成", information icon
    virtual void ShowError(const QString &text) = 0;  // title "错误", error icon
    virtual bool AskConfirm(const QString &text) = 0; // title "确认", question icon; true for Yes
    virtual void ShowTips(const QString &text) = 0;   // title "提示", information icon

    // The save-file dialog: `proposedName` preselected, `filter` as "Excel (*.xls)", `defaultSuffix`
    // added to a name typed without one. Empty when cancelled. Does not ask before replacing.
    virtual QString GetSaveFileName(const QString &proposedName, const QString &filter,
                                    const QString &defaultSuffix) = 0;
    // The open-file dialog with `filter` as "图像文件 (*.jpg)". Empty when cancelled.
    virtual QString GetOpenFileName(const QString &filter) = 0;
    // An input box whose typed characters are masked. False when cancelled; `text` then unchanged.
    virtual bool GetPassword(const QString &caption, const QString &label, QString *text) = 0;

    // A question whose 是 destroys data (deletes, overwrites): as AskConfirm, but 否 is the default
    // button, so an Enter pressed without reading keeps the data. Without its own box a prompter asks
    // the plain question.
    virtual bool AskDestructive(const QString &text);

    enum class Choice { Yes, No, Cancel };
    // A question that may also be called off (title "确认", 是/否/取消). Without its own box a
    // prompter asks the plain question, which never cancels.
    virtual Choice AskYesNoCancel(const QString &text);
};

// Standard titles of the four boxes.
inline const QString kDoneTitle = QStringLiteral("完成");
inline const QString kErrorTitle = QStringLiteral("错误");
inline const QString kConfirmTitle = QStringLiteral("确认");
inline const QString kTipsTitle = QStringLiteral("提示");
