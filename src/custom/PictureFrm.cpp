/*
 * Edits one picture column through PictureStore: the picture is loaded when the window is shown,
 * replaced by a JPEG the user chooses, saved or deleted. m_bytes holds the bytes a save writes;
 * showPicture is the only place it is set, so the loaded picture, a chosen file and an emptied
 * preview all pass through it. TfrmLogo and TfrmQRCode are the same window bound to the Logo and
 * QRCode columns.
 */
#include "custom/PictureFrm.h"

#include "platform/prompt/Prompter.h"
#include "storage/RegionalFormats.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

TfrmPicture::TfrmPicture(const AppContext &context, PictureStore::Column column, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
    , m_store(context.db, column)
{
    buildUi();
    setFixedSize(420, 420);
}

void TfrmPicture::buildUi()
{
    auto *preview = new QGroupBox(QStringLiteral("预览"), this);
    Image1 = new QLabel(preview);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture is stretched to the label's size, whatever its own proportions.
    Image1->setScaledContents(true);
    Image1->setMinimumSize(200, 200);
    Image1->setFrameShape(QFrame::StyledPanel);
    Image1->setCursor(Qt::PointingHandCursor);
    // The filter lets a click on the preview open the file chooser.
    Image1->installEventFilter(this);
    auto *previewLayout = new QVBoxLayout(preview);
    previewLayout->addWidget(Image1, 0, Qt::AlignHCenter);

    auto *editing = new QGroupBox(QStringLiteral("编辑"), this);
    edtPic = new QLineEdit(editing);
    edtPic->setObjectName(QStringLiteral("edtPic"));
    edtPic->setReadOnly(true);
    auto *btnSelect = new QToolButton(editing);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setText(QStringLiteral("…"));
    lblMsg = new QLabel(QStringLiteral("提示"), editing);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    auto *btnSave = new QPushButton(QStringLiteral("保存"), editing);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnSave->setDefault(true);
    auto *btnDelete = new QPushButton(QStringLiteral("删除"), editing);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    btnDelete->setAutoDefault(false);

    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("图片"), editing));
    pathRow->addWidget(edtPic, 1);
    pathRow->addWidget(btnSelect);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnSave);
    buttons->addWidget(btnDelete);
    auto *editLayout = new QVBoxLayout(editing);
    editLayout->addLayout(pathRow);
    editLayout->addWidget(lblMsg);
    editLayout->addLayout(buttons);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(preview, 1);
    layout->addWidget(editing);

    connect(btnSelect, &QToolButton::clicked, this, &TfrmPicture::btnSelectClick);
    connect(btnSave, &QPushButton::clicked, this, &TfrmPicture::btnSaveClick);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmPicture::btnDeleteClick);
}

bool TfrmPicture::eventFilter(QObject *watched, QEvent *event)
{
    // Reacting on release and returning true consumes the click, so the label does not handle it
    // further.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        btnSelectClick();
        return true;
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmPicture::showPicture(const QByteArray &jpeg)
{
    // The bytes are kept even when they do not decode; the preview is then only cleared.
    m_bytes = jpeg;
    const QImage image = QImage::fromData(jpeg, "JPEG");
    if (image.isNull())
        Image1->clear();
    else
        Image1->setPixmap(QPixmap::fromImage(image));
}

void TfrmPicture::FormShow()
{
    QByteArray bytes;
    switch (m_store.Load(&bytes)) {
    case PictureStore::Loaded::Picture:
        showPicture(bytes);
        break;
    case PictureStore::Loaded::Empty:
        showPicture({});
        break;
    // With no row nothing changes, so the preview and m_bytes stay empty from construction.
    case PictureStore::Loaded::NoRow:
        break;
    }
}

void TfrmPicture::btnSelectClick()
{
    const QString file = m_context.prompter.GetOpenFileName(QStringLiteral("图像文件 (*.jpg)"));
    // An empty name means the chooser was cancelled.
    if (file.isEmpty())
        return;
    QFile picture(file);
    if (!QFileInfo::exists(file) || !picture.open(QIODevice::ReadOnly)) {
        lblMsg->setText(QStringLiteral("提示: 图片不存在"));
        return;
    }
    const QByteArray bytes = picture.readAll();
    // Checked before m_bytes and the path field change, so a rejected file leaves the previous
    // picture in place.
    if (QImage::fromData(bytes, "JPEG").isNull()) {
        lblMsg->setText(QStringLiteral("提示: 不是有效的 JPEG 图片"));
        return;
    }
    edtPic->setText(QFileInfo(file).absoluteFilePath());
    showPicture(bytes);
}

void TfrmPicture::btnSaveClick()
{
    // m_bytes is empty when nothing was chosen or loaded, or after a delete.
    if (m_bytes.isEmpty()) {
        lblMsg->setText(QStringLiteral("提示: 请选择图片"));
        return;
    }
    const bool saved = m_store.Save(m_bytes);
    // The time is appended so that saving twice still shows a changed message.
    lblMsg->setText((saved ? QStringLiteral("提示: 保存成功 ") : QStringLiteral("提示: 保存失败 ")) +
                    RegionalFormats::TimeText(QTime::currentTime()));
}

void TfrmPicture::btnDeleteClick()
{
    // On failure the preview and m_bytes are left as they were.
    if (!m_store.Delete()) {
        lblMsg->setText(QStringLiteral("提示: 删除失败"));
        return;
    }
    // Clearing through showPicture also empties m_bytes, so a later save asks for a picture
    // instead of writing the deleted one back.
    showPicture({});
    lblMsg->setText(QStringLiteral("提示: 删除成功"));
}

TfrmLogo::TfrmLogo(const AppContext &context, QWidget *owner)
    : TfrmPicture(context, PictureStore::Column::Logo, owner)
{
    setObjectName(QStringLiteral("frmLogo"));
    setWindowTitle(QStringLiteral("设置 Logo"));
}

TfrmQRCode::TfrmQRCode(const AppContext &context, QWidget *owner)
    : TfrmPicture(context, PictureStore::Column::QRCode, owner)
{
    setObjectName(QStringLiteral("frmQRCode"));
    setWindowTitle(QStringLiteral("设置二维码"));
}
