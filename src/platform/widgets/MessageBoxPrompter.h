#pragma once

#include "platform/prompt/Prompter.h"

class QWidget;

// The real boxes: modal, owned by the window in front, with the standard titles and icons.
class MessageBoxPrompter : public Prompter
{
public:
    void ShowDone(const QString &text) override;
    void ShowError(const QString &text) override;
    bool AskConfirm(const QString &text) override;
    void ShowTips(const QString &text) override;
    QString GetSaveFileName(const QString &proposedName, const QString &filter, const QString &defaultSuffix) override;
    QString GetOpenFileName(const QString &filter) override;
    bool GetPassword(const QString &caption, const QString &label, QString *text) override;
};
