#pragma once

#include "custom/PictureStore.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

class QLabel;
class QLineEdit;

// "设置 Logo" and "设置二维码": choose a JPEG picture, preview it, store it for the receipts.
class TfrmPicture : public TfrmBase
{
    Q_OBJECT
public:
    TfrmPicture(const AppContext &context, PictureStore::Column column, QWidget *owner = nullptr);

    bool hasPicture() const { return !m_bytes.isEmpty(); }
    void btnSelectClick();
    void btnSaveClick();
    void btnDeleteClick();
    void FormShow() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void showPicture(const QByteArray &jpeg);

    AppContext m_context;
    PictureStore m_store;
    QByteArray m_bytes; // the previewed picture's JPEG bytes
    QLabel *Image1 = nullptr;
    QLineEdit *edtPic = nullptr;
    QLabel *lblMsg = nullptr;
};

// The logo and the QR code windows differ only in caption and column.
class TfrmLogo : public TfrmPicture
{
    Q_OBJECT
public:
    explicit TfrmLogo(const AppContext &context, QWidget *owner = nullptr);
};

class TfrmQRCode : public TfrmPicture
{
    Q_OBJECT
public:
    explicit TfrmQRCode(const AppContext &context, QWidget *owner = nullptr);
};
