/*
 * Window where a clerk scans or types a receipt's QR text, or its number and code, and sees the
 * verdict beside the stored receipt. Open registers a factory under WindowName the first time and
 * lets the registry show the window; buildUi wires the button and Enter to btnCheckClick, which
 * hands the text to ReceiptCheck and passes the Result to showResult to fill the verdict and the
 * six value labels.
 */
#include "history/ReceiptCheckFrm.h"

#include "platform/widgets/WindowRegistry.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmReceiptCheck::TfrmReceiptCheck(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_check(context.db)
{
    setObjectName(QStringLiteral("frmReceiptCheck"));
    setWindowTitle(QStringLiteral("单据核验"));
    buildUi();
    resize(520, 330);
}

TfrmReceiptCheck *TfrmReceiptCheck::Open(WindowRegistry &windows, const AppContext &context)
{
    // Registering once keeps a later Open from replacing the factory; the lambda copies the
    // context, so it outlives this call.
    if (!windows.IsRegistered(WindowName))
        windows.Register(WindowName, [context](QWidget *owner) { return new TfrmReceiptCheck(context, owner); });
    // Null when the registry's widget under this name is not a TfrmReceiptCheck.
    return qobject_cast<TfrmReceiptCheck *>(windows.Show(WindowName));
}

void TfrmReceiptCheck::buildUi()
{
    edtCheckText = new QLineEdit(this);
    edtCheckText->setObjectName(QStringLiteral("edtCheckText"));
    edtCheckText->setPlaceholderText(QStringLiteral("扫描单据上的二维码，或输入单据编号和核验码"));
    btnCheck = new QPushButton(QStringLiteral("核验"), this);
    btnCheck->setObjectName(QStringLiteral("btnCheck"));
    btnCheck->setDefault(true);
    lblVerdict = new QLabel(this);
    lblVerdict->setObjectName(QStringLiteral("lblVerdict"));
    lblVerdict->setWordWrap(true);
    QFont verdictFont = lblVerdict->font();
    verdictFont.setBold(true);
    // A font sized in pixels has no point size, so it is scaled in pixels instead: 12 pt becomes
    // 14.4 pt, 15 px becomes 18 px.
    if (verdictFont.pointSizeF() > 0)
        verdictFont.setPointSizeF(verdictFont.pointSizeF() * 1.2);
    else
        verdictFont.setPixelSize(verdictFont.pixelSize() * 6 / 5);
    lblVerdict->setFont(verdictFont);

    auto value = [this](const QString &name) {
        auto *label = new QLabel(this);
        label->setObjectName(name);
        // Selectable, so stored values can be copied.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    lblReceiptNO = value(QStringLiteral("lblReceiptNO"));
    lblReceiptDate = value(QStringLiteral("lblReceiptDate"));
    lblDestination = value(QStringLiteral("lblDestination"));
    lblStartDate = value(QStringLiteral("lblStartDate"));
    lblRealTotal = value(QStringLiteral("lblRealTotal"));
    lblStatus = value(QStringLiteral("lblStatus"));

    auto *input = new QHBoxLayout;
    input->addWidget(edtCheckText, 1);
    input->addWidget(btnCheck);
    auto *receipt = new QGroupBox(QStringLiteral("存储的单据"), this);
    auto *form = new QFormLayout(receipt);
    form->addRow(QStringLiteral("单据编号："), lblReceiptNO);
    form->addRow(QStringLiteral("单据日期："), lblReceiptDate);
    form->addRow(QStringLiteral("线路："), lblDestination);
    form->addRow(QStringLiteral("出团日期："), lblStartDate);
    form->addRow(QStringLiteral("实收金额："), lblRealTotal);
    form->addRow(QStringLiteral("状态："), lblStatus);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("扫描二维码，或输入“单据编号 核验码”后按回车："), this));
    layout->addLayout(input);
    layout->addWidget(lblVerdict);
    layout->addWidget(receipt);
    layout->addStretch(1);

    connect(btnCheck, &QPushButton::clicked, this, &TfrmReceiptCheck::btnCheckClick);
    // Enter in the box checks just as the button does.
    connect(edtCheckText, &QLineEdit::returnPressed, this, &TfrmReceiptCheck::btnCheckClick);
    // An empty Result empties the value labels; its default verdict would show the Unreadable
    // message, so the verdict is cleared right after.
    showResult({});
    lblVerdict->clear();
}

void TfrmReceiptCheck::FormShow()
{
    edtCheckText->setFocus(Qt::OtherFocusReason);
    edtCheckText->selectAll();
}

void TfrmReceiptCheck::btnCheckClick()
{
    // A blank entry is not checked and clears only the verdict; the value labels keep the previous
    // receipt.
    if (edtCheckText->text().trimmed().isEmpty()) {
        lblVerdict->clear();
        edtCheckText->setFocus(Qt::OtherFocusReason);
        return;
    }
    showResult(m_check.Check(edtCheckText->text()));
    edtCheckText->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the next scan or entry replace it at once.
    edtCheckText->selectAll();
}

void TfrmReceiptCheck::showResult(const ReceiptCheck::Result &result)
{
    using Verdict = ReceiptCheck::Verdict;
    lblVerdict->setText(result.message());
    const bool genuine = result.verdict == Verdict::Valid;
    // Green for a valid receipt, orange for a void one or unreadable text, red for every other
    // verdict.
    const bool warning = result.verdict == Verdict::Void || result.verdict == Verdict::Unreadable;
    lblVerdict->setStyleSheet(genuine   ? QStringLiteral("color: #107010;")
                              : warning ? QStringLiteral("color: #b06000;")
                                        : QStringLiteral("color: #c00000;"));
    // Altered and WrongCode results are found too, so the stored receipt appears beside a failing
    // verdict; otherwise every label is emptied.
    const ReceiptCheck::Receipt shown = result.found ? result.receipt : ReceiptCheck::Receipt();
    lblReceiptNO->setText(shown.number);
    lblReceiptDate->setText(shown.receiptDate);
    lblDestination->setText(shown.destination);
    lblStartDate->setText(shown.startDate);
    lblRealTotal->setText(shown.amount);
    lblStatus->setText(result.found ? ReceiptCheck::StatusText(shown) : QString());
}
