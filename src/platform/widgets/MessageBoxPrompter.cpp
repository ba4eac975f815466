#include "platform/widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QMessageBox>

namespace {
QWidget *owner()
{
    return QApplication::activeWindow();
}
} // namespace

void MessageBoxPrompter::ShowDone(const QString &text)
{
    QMessageBox::information(owner(), kDoneTitle, text);
}

void MessageBoxPrompter::ShowError(const QString &text)
{
    QMessageBox::critical(owner(), kErrorTitle, text);
}

bool MessageBoxPrompter::AskConfirm(const QString &text)
{
    return QMessageBox::question(owner(), kConfirmTitle, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
}

void MessageBoxPrompter::ShowTips(const QString &text)
{
    QMessageBox::information(owner(), kTipsTitle, text);
}
