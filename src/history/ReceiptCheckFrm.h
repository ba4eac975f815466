#pragma once

#include "history/ReceiptCheck.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

class QLabel;
class QLineEdit;
class QPushButton;
class WindowRegistry;

// "单据核验": one box to scan a receipt's QR code into (a scanner types it and presses Enter) or to
// type the receipt number and the check code printed under the QR; the answer and the stored receipt
// are shown below it. The text stays selected after each check, so the next scan replaces it.
class TfrmReceiptCheck : public TfrmBase
{
    Q_OBJECT
public:
    static inline const QString WindowName = QStringLiteral("ReceiptCheck");

    explicit TfrmReceiptCheck(const AppContext &context, QWidget *owner = nullptr);

    // Shows the window through the main window's registry, registering it on first use.
    static TfrmReceiptCheck *Open(WindowRegistry &windows, const AppContext &context);

    void FormShow() override;

private:
    void buildUi();
    void btnCheckClick();
    void showResult(const ReceiptCheck::Result &result);

    AppContext m_context;
    ReceiptCheck m_check;

    QLineEdit *edtCheckText = nullptr;
    QPushButton *btnCheck = nullptr;
    QLabel *lblVerdict = nullptr;
    QLabel *lblReceiptNO = nullptr;
    QLabel *lblReceiptDate = nullptr;
    QLabel *lblDestination = nullptr;
    QLabel *lblStartDate = nullptr;
    QLabel *lblRealTotal = nullptr;
    QLabel *lblStatus = nullptr;
};
