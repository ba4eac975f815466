/*
 * Settings window with three tabs: receipt heading texts, print offsets, and other options
 * (decimal digits, desktop shortcut name, money symbol). FormShow puts the shortcut name from the
 * ini file into its box, then loads the print settings from the database into
 * m_context.state.CurrentSetting and shows them. btnSaveClick validates both offsets, copies every
 * box into that same CurrentSetting, stores it through PrintSettings::Save and shows it again. The
 * shortcut name is not part of that setting: each edit of its box is written to the ini file at
 * once, whether or not Save is pressed.
 */
#include "history/SettingFrm.h"

#include "history/PrintSettings.h"
#include "platform/prompt/DesktopServices.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/NumericKeyFilter.h"
#include "platform/widgets/SelectionLists.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/ProductInfo.h"
#include "storage/RegionalFormats.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <tuple>

// Only the widgets are built here; stored values reach the boxes in FormShow.
TfrmSetting::TfrmSetting(const AppContext &context, QWidget *owner)
    : TfrmBase(owner)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowTitle(QStringLiteral("系统设置"));
    buildUi();
    resize(560, 360);
}

void TfrmSetting::buildUi()
{
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));

    auto *heading = new QWidget(PageControl);
    edtTitle = new QLineEdit(heading);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtLabel = new QLineEdit(heading);
    edtLabel->setObjectName(QStringLiteral("edtLabel"));
    mmoRemark = new QPlainTextEdit(heading);
    mmoRemark->setObjectName(QStringLiteral("mmoRemark"));
    // Remark lines stay as typed instead of wrapping at the box width.
    mmoRemark->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto *headingLayout = new QVBoxLayout(heading);
    auto *headingForm = new QFormLayout;
    headingForm->addRow(QStringLiteral("单据抬头:"), edtTitle);
    headingForm->addRow(QStringLiteral("右侧标签:"), edtLabel);
    headingLayout->addLayout(headingForm);
    auto *remarkCaption = new QLabel(
        QStringLiteral("下方备注(因三等分纸张空间小，默认不打印出来，如需要打印可联系客服修改模板):"), heading);
    remarkCaption->setWordWrap(true);
    headingLayout->addWidget(remarkCaption);
    headingLayout->addWidget(mmoRemark, 1);

    auto *offsets = new QWidget(PageControl);
    edtTopMargin = new QLineEdit(offsets);
    edtTopMargin->setObjectName(QStringLiteral("edtTopMargin"));
    edtLeftMargin = new QLineEdit(offsets);
    edtLeftMargin->setObjectName(QStringLiteral("edtLeftMargin"));
    // Typing in the offset boxes is filtered, yet btnSaveClick still checks each text with
    // MarginFromText before storing it.
    NumericKeyFilter::Install(edtTopMargin);
    NumericKeyFilter::Install(edtLeftMargin);
    auto *offsetForm = new QFormLayout(offsets);
    // The captions are members because btnSaveClick names the refused box by its label text.
    lblTopMargin = new QLabel(QStringLiteral("上边距(mm):"), offsets);
    lblLeftMargin = new QLabel(QStringLiteral("左边距(mm):"), offsets);
    offsetForm->addRow(lblTopMargin, edtTopMargin);
    offsetForm->addRow(lblLeftMargin, edtLeftMargin);

    auto *other = new QWidget(PageControl);
    cbbDecimalDigits = new QComboBox(other);
    cbbDecimalDigits->setObjectName(QStringLiteral("cbbDecimalDigits"));
    // Items 0 to 9, so an item's index equals its digit count; index 2 is shown until ShowSetting
    // selects the stored value.
    for (int digits = 0; digits <= 9; ++digits)
        cbbDecimalDigits->addItem(QString::number(digits));
    cbbDecimalDigits->setCurrentIndex(2);
    edtShortcutName = new QLineEdit(other);
    edtShortcutName->setObjectName(QStringLiteral("edtShortcutName"));
    auto *btnDefaultName = new QToolButton(other);
    btnDefaultName->setObjectName(QStringLiteral("btnDefaultName"));
    btnDefaultName->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    btnDefaultName->setToolTip(QStringLiteral("恢复默认名称"));
    auto *btnCreateShortcut = new QToolButton(other);
    btnCreateShortcut->setObjectName(QStringLiteral("btnCreateShortcut"));
    btnCreateShortcut->setIcon(style()->standardIcon(QStyle::SP_DesktopIcon));
    btnCreateShortcut->setToolTip(QStringLiteral("马上创建桌面快捷方式"));
    auto *shortcutRow = new QHBoxLayout;
    shortcutRow->addWidget(edtShortcutName, 1);
    shortcutRow->addWidget(btnDefaultName);
    shortcutRow->addWidget(btnCreateShortcut);
    // This symbol shows only until ShowSetting puts the stored one in.
    edtMoneySymbols = new QLineEdit(QStringLiteral("￥"), other);
    edtMoneySymbols->setObjectName(QStringLiteral("edtMoneySymbols"));
    edtMoneySymbols->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *otherForm = new QFormLayout(other);
    otherForm->addRow(QStringLiteral("小数点位数:"), cbbDecimalDigits);
    otherForm->addRow(QStringLiteral("桌面快捷方式名称:"), shortcutRow);
    otherForm->addRow(QString(), new QLabel(QStringLiteral("说明：若不填写则在打开软件时以软件名称自动创建"), other));
    otherForm->addRow(QStringLiteral("小写金额符号:"), edtMoneySymbols);

    PageControl->addTab(heading, QStringLiteral("抬头设置"));
    PageControl->addTab(offsets, QStringLiteral("打印偏移量"));
    PageControl->addTab(other, QStringLiteral("其它设置"));
    // The window opens on the third tab.
    PageControl->setCurrentIndex(2);

    auto *btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    // Not an auto-default button, so Enter in a box does not press Save.
    btnSave->setAutoDefault(false);
    lblMsg = new QLabel(QStringLiteral("提示"), this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red;"));
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(btnSave);
    bottom->addWidget(lblMsg, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl, 1);
    layout->addLayout(bottom);

    connect(btnSave, &QPushButton::clicked, this, &TfrmSetting::btnSaveClick);
    connect(edtShortcutName, &QLineEdit::textChanged, this, &TfrmSetting::edtShortcutNameChange);
    // setText raises textChanged, so the default name goes to the ini file at once through
    // edtShortcutNameChange.
    connect(btnDefaultName, &QToolButton::clicked, this, [this] { edtShortcutName->setText(ProductInfo::Name); });
    connect(btnCreateShortcut, &QToolButton::clicked, this, [this] { m_context.desktop.CreateDesktopShortcut(); });
}

void TfrmSetting::FormShow()
{
    // Filling the box raises textChanged, which writes the name back to the ini file, trimmed,
    // with the product name for a blank one.
    edtShortcutName->setText(
        m_context.ini.ReadIniString(ConfigKey::Section, ConfigKey::ShortcutName, ProductInfo::Name, kConfigFileName));
    InitSetting();
}

void TfrmSetting::InitSetting()
{
    TSetting &setting = m_context.state.CurrentSetting;
    // Load fills CurrentSetting itself; when it fails the boxes keep what they showed before.
    if (PrintSettings::Load(m_context.db, setting))
        ShowSetting(setting);
}

void TfrmSetting::ShowSetting(const TSetting &setting)
{
    edtTitle->setText(setting.Title);
    edtLabel->setText(setting.sLabel);
    mmoRemark->setPlainText(setting.Remark);
    edtTopMargin->setText(QString::number(setting.TopMargin));
    edtLeftMargin->setText(QString::number(setting.LeftMargin));
    // Selects the item whose text is the stored digit count.
    SetComboBox(cbbDecimalDigits, QString::number(setting.DecimalDigits));
    edtMoneySymbols->setText(setting.MoneySymbols);
}

void TfrmSetting::btnSaveClick()
{
    // Offsets are whole millimetres: a text that is not one is refused before anything is stored,
    // so the box never shows a value other than the one printing uses.
    const std::optional<qint32> top = PrintSettings::MarginFromText(edtTopMargin->text());
    const std::optional<qint32> left = PrintSettings::MarginFromText(edtLeftMargin->text());
    // Top is checked before left. The first text that is not a whole number stops the save: it
    // shows the error, switches to that box's tab (its parent is the offsets page) and selects the
    // text, so nothing is stored.
    for (const auto &[value, box, caption] :
         {std::tuple{top, edtTopMargin, lblTopMargin}, std::tuple{left, edtLeftMargin, lblLeftMargin}}) {
        if (!value) {
            m_context.prompter.ShowError(PrintSettings::MarginNotWholeText(caption->text(), box->text()));
            PageControl->setCurrentWidget(box->parentWidget());
            box->setFocus();
            box->selectAll();
            return;
        }
    }
    // The boxes are copied into CurrentSetting before Save runs, so it holds the new values even
    // when Save fails.
    TSetting &setting = m_context.state.CurrentSetting;
    setting.Title = edtTitle->text().trimmed();
    setting.sLabel = edtLabel->text().trimmed();
    setting.Remark = mmoRemark->toPlainText().trimmed();
    setting.TopMargin = *top;
    setting.LeftMargin = *left;
    // The item text is the digit count itself.
    setting.DecimalDigits = cbbDecimalDigits->currentText().toInt();
    // The money symbol is kept as typed, without the trimming applied to the texts above.
    setting.MoneySymbols = edtMoneySymbols->text();
    const bool saved = PrintSettings::Save(m_context.db, setting);
    if (saved)
        ShowSetting(setting); // the boxes show exactly what was stored (trimmed texts, "0" for an empty margin)
    // The time of day tells one save message from the next.
    lblMsg->setText((saved ? QStringLiteral("提示: 保存成功 ") : QStringLiteral("提示: 保存失败 ")) +
                    RegionalFormats::TimeText(QTime::currentTime()));
}

void TfrmSetting::edtShortcutNameChange(const QString &text)
{
    const QString name = text.trimmed();
    // A blank name stores the product name, matching the note that an unfilled name means the
    // software's name.
    m_context.ini.WriteIniString(ConfigKey::Section, ConfigKey::ShortcutName, name.isEmpty() ? ProductInfo::Name : name,
                                 kConfigFileName);
}
