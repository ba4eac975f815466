#include "platform/widgets/MessageBoxPrompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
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

QString MessageBoxPrompter::GetSaveFileName(const QString &proposedName, const QString &filter,
                                            const QString &defaultSuffix)
{
    QFileDialog dialog(owner(), QString(), proposedName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString MessageBoxPrompter::GetOpenFileName(const QString &filter)
{
    return QFileDialog::getOpenFileName(owner(), QString(), QString(), filter);
}

bool MessageBoxPrompter::GetPassword(const QString &caption, const QString &label, QString *text)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(owner(), caption, label, QLineEdit::Password, QString(), &ok);
    if (ok)
        *text = typed;
    return ok;
}
