/*
 * Builds and runs the receipt-numbering dialog, a form holding prefix, date pattern, current
 * counter, counter width and a daily-restart box, with a live preview and a save button. FormShow
 * loads the stored scheme through the shared ReceiptNumbering and fills the fields. Edits to
 * prefix, pattern or counter rerun the preview at once, while width edits are checked first and
 * can disable saving. Saving hands the field texts to ReceiptNumbering::SaveScheme, which decides
 * permission and validity. Only after a successful save is a fresh number drawn, passed to the
 * NumberDrawn callback and the save time shown.
 */
#include "receipts/ReceiptNoFrm.h"

#include "custom/TranslateFrm.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NumericKeyFilter.h"
#include "receipts/ReceiptNumbering.h"
#include "storage/AppState.h"
#include "storage/RegionalFormats.h"
#include "users/Permissions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

// The numbering object is held by reference, so it must outlive the dialog. The NumberDrawn
// callback may be empty and is tested before each call.
TfrmReceiptNo::TfrmReceiptNo(const AppContext &context, ReceiptNumbering &numbering, NumberDrawn numberDrawn,
                             QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_numbering(numbering)
    , m_numberDrawn(std::move(numberDrawn))
{
    setObjectName(QStringLiteral("frmReceiptNo"));
    setWindowTitle(QStringLiteral("单据编号"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    buildUi();
    setFixedSize(444, 355);
}

void TfrmReceiptNo::buildUi()
{
    Label1 = new QLabel(QStringLiteral("注意：单据编号不允许出现重复！"), this);
    Label1->setObjectName(QStringLiteral("Label1"));

    edtCustomText = new QLineEdit(this);
    edtCustomText->setObjectName(QStringLiteral("edtCustomText"));

    cbbFormatDate = new QComboBox(this);
    cbbFormatDate->setObjectName(QStringLiteral("cbbFormatDate"));
    // Editable with NoInsert: the clerk may type a pattern that is not in the list, the typed text
    // is not added as an item, and currentText is what both preview and save read.
    cbbFormatDate->setEditable(true);
    cbbFormatDate->setInsertPolicy(QComboBox::NoInsert);
    cbbFormatDate->addItems(DatePatterns);

    edtCurrNum = new QLineEdit(this);
    edtCurrNum->setObjectName(QStringLiteral("edtCurrNum"));
    edtCurrNum->setToolTip(QStringLiteral("只有超级管理员权限才能更改这个起数"));
    // Users without counter permission see the counter read-only. SaveScheme also leaves their
    // counter alone unless the stored row is missing or its counter is unsound, so this is not the
    // only guard.
    edtCurrNum->setReadOnly(!Permissions::CanSetReceiptCounter(m_context.state.CurrentUser));
    NumericKeyFilter::InstallCharacters(edtCurrNum, QStringLiteral("0123456789"));

    edtNumLong = new QLineEdit(this);
    edtNumLong->setObjectName(QStringLiteral("edtNumLong"));
    // Typing is limited to the listed characters. The range itself is checked by IsValidWidth on
    // every change, in edtNumLongChange.
    NumericKeyFilter::InstallCharacters(edtNumLong, QStringLiteral("23456789"));
    edtNumLong->setMaxLength(2); // widths run from 2 to ReceiptNumbering::kMaxWidth

    chkOverAgain = new QCheckBox(QStringLiteral("递增数每天都恢复从 1 开始"), this);
    chkOverAgain->setObjectName(QStringLiteral("chkOverAgain"));

    // This initial text is replaced as soon as ShowReceiptNo runs PreviewReceiptNo.
    lblPreview = new QLabel(QStringLiteral("201801010001"), this);
    lblPreview->setObjectName(QStringLiteral("lblPreview"));
    QFont previewFont = BaseFont();
    previewFont.setPixelSize(20);
    previewFont.setBold(true);
    lblPreview->setFont(previewFont);
    lblPreview->setStyleSheet(QStringLiteral("color: blue;"));

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));

    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setAutoDefault(false);

    ItemIncNumLong = new QLabel(QStringLiteral("递增数长度"), this);
    ItemIncNumLong->setObjectName(QStringLiteral("ItemIncNumLong"));

    auto *form = new QFormLayout;
    form->setVerticalSpacing(10);
    form->addRow(QStringLiteral("文本前缀"), edtCustomText);
    form->addRow(QStringLiteral("日期格式"), cbbFormatDate);
    form->addRow(QStringLiteral("当前递增数"), edtCurrNum);
    form->addRow(ItemIncNumLong, edtNumLong);
    form->addRow(QString(), chkOverAgain);
    form->addRow(QStringLiteral("编号预览"), lblPreview);
    form->addRow(QStringLiteral("提示"), lblMsg);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->addWidget(Label1);
    layout->addSpacing(6);
    layout->addLayout(form);
    layout->addStretch();
    layout->addWidget(btnSave, 0, Qt::AlignHCenter);

    // Prefix, pattern and counter edits go straight to the preview. The width goes through
    // edtNumLongChange, so a bad width blocks saving. The daily-restart box is not connected, as
    // the preview ignores the restart.
    connect(edtCustomText, &QLineEdit::textChanged, this, &TfrmReceiptNo::PreviewReceiptNo);
    connect(cbbFormatDate, &QComboBox::currentTextChanged, this, &TfrmReceiptNo::PreviewReceiptNo);
    connect(edtCurrNum, &QLineEdit::textChanged, this, &TfrmReceiptNo::PreviewReceiptNo);
    connect(edtNumLong, &QLineEdit::textChanged, this, &TfrmReceiptNo::edtNumLongChange);
    connect(btnSave, &QPushButton::clicked, this, &TfrmReceiptNo::btnSaveClick);
}

void TfrmReceiptNo::FormShow()
{
    // Fields are filled before the form is translated.
    ShowReceiptNo();
    TranslateForm(m_context.db, this);
}

void TfrmReceiptNo::ShowReceiptNo()
{
    // If the table query fails, the fields keep what they held and no preview is drawn. A damaged
    // row still loads, so its readable parts are shown and can be saved over.
    if (!m_numbering.LoadScheme())
        return;
    // The fields come from the application state's ReceiptNo record rather than from a value
    // returned by LoadScheme.
    const TReceiptNo &scheme = m_context.state.ReceiptNo;
    edtCustomText->setText(scheme.CustomText);
    cbbFormatDate->setEditText(scheme.FormatDate);
    edtCurrNum->setText(QString::number(scheme.CurrNum));
    // Setting the width text fires edtNumLongChange. A stored width of 0, read from a damaged row,
    // therefore shows the width message and disables saving until a valid width is typed.
    edtNumLong->setText(QString::number(scheme.NumLong));
    chkOverAgain->setChecked(scheme.OverAgain);
    // Each setText above already fired a preview with half-filled fields; this final call shows
    // the complete set.
    PreviewReceiptNo();
}

void TfrmReceiptNo::PreviewReceiptNo()
{
    // Uses the numbering clock at the moment of the edit. For example, prefix "A", a blank
    // pattern, counter "7" and width "4" show "A0007".
    lblPreview->setText(ReceiptNumbering::Preview(edtCustomText->text(), cbbFormatDate->currentText(),
                                                  edtCurrNum->text(), edtNumLong->text(), m_numbering.now()));
}

void TfrmReceiptNo::edtNumLongChange()
{
    // For example, "1", an empty field or "13" all fail. WidthMessage picks the limit text for
    // "13" and the must-fill text for the others.
    if (!ReceiptNumbering::IsValidWidth(edtNumLong->text())) {
        lblMsg->setText(ReceiptNumbering::WidthMessage(ItemIncNumLong->text(), edtNumLong->text()));
        edtNumLong->setFocus();
        btnSave->setEnabled(false);
        return;
    }
    // This is the only place that re-enables saving once a bad width has disabled it.
    btnSave->setEnabled(true);
    PreviewReceiptNo();
}

void TfrmReceiptNo::btnSaveClick()
{
    // Braced in SchemeInput's member order: prefix, pattern, width, then counter. The width field
    // therefore comes before the counter field here.
    const ReceiptNumbering::SchemeInput input{edtCustomText->text(), cbbFormatDate->currentText(), edtNumLong->text(),
                                              edtCurrNum->text(), chkOverAgain->isChecked()};
    QString error;
    switch (m_numbering.SaveScheme(m_context.state.CurrentUser, input, &error)) {
    case ReceiptNumbering::SchemeSave::NotPermitted:
        m_context.prompter.ShowTips(ReceiptNumbering::NotPermittedText());
        return;
    case ReceiptNumbering::SchemeSave::InvalidNumber:
        m_context.prompter.ShowError(error);
        return;
    // Nothing is shown for Failed, and the fields keep what was typed.
    case ReceiptNumbering::SchemeSave::Failed:
        return;
    case ReceiptNumbering::SchemeSave::Saved:
        break;
    }
    // The number is drawn under the scheme just stored, and the draw writes the counter back. An
    // empty result from a failed draw is handed on unchanged.
    const QString number = m_numbering.GetNewReceiptNO();
    if (m_numberDrawn)
        m_numberDrawn(number);
    // The time shown comes from the numbering clock, the same one the draw used.
    lblMsg->setText(QStringLiteral("保存成功") + RegionalFormats::TimeText(m_numbering.now().time()));
}
