/*
 * Shows the application's message boxes, questions and file dialogs modally, parented to the
 * active window, or to none when no window is active. The Make functions build each box or dialog
 * unshown, with Chinese button texts, default buttons and escape buttons. The Ask, Show and Get
 * functions build through them, run exec and turn the clicked button or chosen file into the
 * Prompter answer. Each box is held by a unique_ptr and deleted when the call returns.
 */
#include "platform/widgets/MessageBoxPrompter.h"

#include "platform/widgets/ChineseFileDialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QWidget *owner()
{
    return QApplication::activeWindow();
}

// The mnemonic letters are answered without Alt by QMessageBox itself, as the questions' own
// texts promise ("选【是(Y)】").
const QString kYesText = QStringLiteral("是(&Y)");
const QString kNoText = QStringLiteral("否(&N)");
const QString kOkText = QStringLiteral("确定");
const QString kCancelText = QStringLiteral("取消");

void Show(const QString &title, const QString &text, QMessageBox::Icon icon)
{
    // Built as a plain box with 确定, then given the requested icon, so done, error and tip boxes
    // differ only in icon and title.
    auto box = MessageBoxPrompter::MakeBox(owner(), title, text, false);
    box->setIcon(icon);
    box->exec();
}
} // namespace

std::unique_ptr<QMessageBox> MessageBoxPrompter::MakeBox(QWidget *parent, const QString &title, const QString &text,
                                                         bool question)
{
    // NoButton leaves the box empty, so only the buttons added below, with their Chinese texts,
    // appear.
    auto box = std::make_unique<QMessageBox>(question ? QMessageBox::Question : QMessageBox::Information, title, text,
                                             QMessageBox::NoButton, parent);
    if (question) {
        box->addButton(QMessageBox::Yes)->setText(kYesText);
        box->addButton(QMessageBox::No)->setText(kNoText);
        box->setDefaultButton(QMessageBox::Yes);
        // Esc answers 否, so dismissing a question never reads as 是.
        box->setEscapeButton(QMessageBox::No);
    } else {
        box->addButton(QMessageBox::Ok)->setText(kOkText);
        box->setDefaultButton(QMessageBox::Ok);
    }
    return box;
}

std::unique_ptr<QMessageBox> MessageBoxPrompter::MakeYesNoCancel(QWidget *parent, const QString &text)
{
    auto box = MakeBox(parent, kConfirmTitle, text, true);
    box->addButton(QMessageBox::Cancel)->setText(kCancelText);
    // Esc now answers 取消 instead of the 否 that MakeBox set.
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

void MessageBoxPrompter::ShowDone(const QString &text)
{
    Show(kDoneTitle, text, QMessageBox::Information);
}

void MessageBoxPrompter::ShowError(const QString &text)
{
    Show(kErrorTitle, text, QMessageBox::Critical);
}

bool MessageBoxPrompter::AskConfirm(const QString &text)
{
    auto box = MakeBox(owner(), kConfirmTitle, text, true);
    box->exec();
    // Only a click on 是 is true; Esc gives 否 and so false.
    return box->standardButton(box->clickedButton()) == QMessageBox::Yes;
}

std::unique_ptr<QMessageBox> MessageBoxPrompter::MakeDestructive(QWidget *parent, const QString &text)
{
    auto box = MakeBox(parent, kConfirmTitle, text, true);
    // Enter then answers 否, so a destructive question needs 是 chosen on purpose.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

bool MessageBoxPrompter::AskDestructive(const QString &text)
{
    auto box = MakeDestructive(owner(), text);
    box->exec();
    return box->standardButton(box->clickedButton()) == QMessageBox::Yes;
}

Prompter::Choice MessageBoxPrompter::AskYesNoCancel(const QString &text)
{
    auto box = MakeYesNoCancel(owner(), text);
    box->exec();
    switch (box->standardButton(box->clickedButton())) {
    case QMessageBox::Yes:
        return Choice::Yes;
    case QMessageBox::No:
        return Choice::No;
    // 取消, Esc and any button not mapped above come back as Cancel.
    default:
        return Choice::Cancel;
    }
}

void MessageBoxPrompter::ShowTips(const QString &text)
{
    Show(kTipsTitle, text, QMessageBox::Information);
}

std::unique_ptr<QFileDialog> MessageBoxPrompter::MakeSaveDialog(QWidget *parent, const QString &proposedName,
                                                                const QString &filter, const QString &defaultSuffix)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), proposedName, filter);
    ChineseFileDialog::Apply(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(defaultSuffix);
    // The dialog asks nothing when the chosen file already exists.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // Preselects the proposed name so Enter accepts it; setDefaultSuffix appends the suffix to a
    // name typed without one, so "报表" with suffix "csv" becomes "报表.csv".
    dialog->selectFile(proposedName);
    return dialog;
}

std::unique_ptr<QFileDialog> MessageBoxPrompter::MakeOpenDialog(QWidget *parent, const QString &filter)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QString(), QString(), filter);
    ChineseFileDialog::Apply(*dialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return dialog;
}

QString MessageBoxPrompter::GetSaveFileName(const QString &proposedName, const QString &filter,
                                            const QString &defaultSuffix)
{
    auto dialog = MakeSaveDialog(owner(), proposedName, filter, defaultSuffix);
    // A cancelled dialog, or one with no file chosen, yields an empty string.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

QString MessageBoxPrompter::GetOpenFileName(const QString &filter)
{
    auto dialog = MakeOpenDialog(owner(), filter);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return {};
    return dialog->selectedFiles().constFirst();
}

bool MessageBoxPrompter::GetPassword(const QString &caption, const QString &label, QString *text)
{
    bool ok = false;
    const QString typed = QInputDialog::getText(owner(), caption, label, QLineEdit::Password, QString(), &ok);
    // On cancel `text` is left as it was; only an accepted entry overwrites it.
    if (ok)
        *text = typed;
    return ok;
}
