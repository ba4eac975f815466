#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"
#include "storage/Records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

// "系统设置": the receipt heading, side label and bottom remark, the print offsets, the number
// format of amounts and the desktop shortcut's name.
class TfrmSetting : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmSetting(const AppContext &context, QWidget *owner = nullptr);

    void InitSetting();
    void ShowSetting(const TSetting &setting);
    void FormShow() override;

private:
    void buildUi();
    void btnSaveClick();
    void edtShortcutNameChange(const QString &text);

    AppContext m_context;
    QTabWidget *PageControl = nullptr;
    QLineEdit *edtTitle = nullptr;
    QLineEdit *edtLabel = nullptr;
    QPlainTextEdit *mmoRemark = nullptr;
    QLineEdit *edtTopMargin = nullptr;
    QLabel *lblTopMargin = nullptr;
    QLabel *lblLeftMargin = nullptr;
    QLineEdit *edtLeftMargin = nullptr;
    QComboBox *cbbDecimalDigits = nullptr;
    QLineEdit *edtShortcutName = nullptr;
    QLineEdit *edtMoneySymbols = nullptr;
    QLabel *lblMsg = nullptr;
};
