#pragma once

#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class ReceiptNumbering;

// "单据编号": administrators edit the numbering scheme, the super administrator also the running
// counter. After a save the next number is drawn at once and handed to the receipt editor.
class TfrmReceiptNo : public TfrmBase
{
    Q_OBJECT
public:
    using NumberDrawn = std::function<void(const QString &)>;

    TfrmReceiptNo(const AppContext &context, ReceiptNumbering &numbering, NumberDrawn numberDrawn,
                  QWidget *owner = nullptr);

    static inline const QStringList DatePatterns = {
        QStringLiteral("yyMMdd"),       QStringLiteral("yyyyMMdd"),       QStringLiteral("yyyyMMddHH"),
        QStringLiteral("yyyyMMddHHmm"), QStringLiteral("yyyyMMddHHmmss"), QStringLiteral("yyyyMMddHHmmssZZZ"),
    };

protected:
    void FormShow() override;

private:
    void buildUi();
    void ShowReceiptNo();
    void PreviewReceiptNo();
    void edtNumLongChange();
    void btnSaveClick();

    AppContext m_context;
    ReceiptNumbering &m_numbering;
    NumberDrawn m_numberDrawn;

    QLabel *Label1 = nullptr;
    QLineEdit *edtCustomText = nullptr;
    QComboBox *cbbFormatDate = nullptr;
    QLineEdit *edtCurrNum = nullptr;
    QLabel *ItemIncNumLong = nullptr; // the width field's caption, read when the message is built
    QLineEdit *edtNumLong = nullptr;
    QCheckBox *chkOverAgain = nullptr;
    QLabel *lblPreview = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnSave = nullptr;
};
