#pragma once

#include "platform/prompt/Prompter.h"

#include <memory>

class QFileDialog;
class QMessageBox;
class QWidget;

// The real boxes: modal, owned by the window in front, with the standard titles and icons.
class MessageBoxPrompter : public Prompter
{
public:
    void ShowDone(const QString &text) override;
    void ShowError(const QString &text) override;
    bool AskConfirm(const QString &text) override;
    bool AskDestructive(const QString &text) override;
    void ShowTips(const QString &text) override;
    QString GetSaveFileName(const QString &proposedName, const QString &filter, const QString &defaultSuffix) override;
    QString GetOpenFileName(const QString &filter) override;
    bool GetPassword(const QString &caption, const QString &label, QString *text) override;
    Choice AskYesNoCancel(const QString &text) override;

    // The boxes themselves, so their buttons and keys can be checked: every button reads in Chinese,
    // and a question answers to the plain Y and N keys (取消 to Esc).
    static std::unique_ptr<QMessageBox> MakeBox(QWidget *owner, const QString &title, const QString &text,
                                                bool question);
    static std::unique_ptr<QMessageBox> MakeYesNoCancel(QWidget *owner, const QString &text);
    // A question whose 是 destroys data: 否 is its default button.
    static std::unique_ptr<QMessageBox> MakeDestructive(QWidget *owner, const QString &text);
    // The file dialogs, not yet shown, with Qt's own dialog's columns in Chinese (ChineseFileDialog).
    static std::unique_ptr<QFileDialog> MakeSaveDialog(QWidget *owner, const QString &proposedName,
                                                       const QString &filter, const QString &defaultSuffix);
    static std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget *owner, const QString &filter);
};
