/*
 * The receipt entry form. It lays out three groups of boxes (route, guest, receipt), a guest grid
 * and a row of buttons. Each price or count typed recomputes the totals through ReceiptTotals. A
 * save gathers the boxes into a ReceiptForm with CollectForm and hands it to m_saver, then asks
 * m_hooks to rebind the receipt list and print. The form has a new-receipt mode and an edit mode
 * (BeginEdit/ShowReceipt, then btnEditClick/EndEdit). The methods share the flags m_editing,
 * m_receiptMomentByHand, m_realTotalByHand, m_checkingAmountField and m_numberUnderEdit, which
 * decide what a clear, a save or a recount may overwrite.
 */
#include "receipts/EditFrm.h"

#include "receipts/StoredReceipt.h"
#include "refdata/TourList.h"

#include "custom/TranslateFrm.h"
#include "platform/prompt/Prompter.h"
#include "platform/widgets/CheckComboBox.h"
#include "platform/widgets/LongEntries.h"
#include "platform/widgets/OneTabStop.h"
#include "platform/widgets/SelectionLists.h"
#include "platform/widgets/WholeNumberField.h"
#include "receipts/GuestGrid.h"
#include "receipts/ReceiptEditorHooks.h"
#include "receipts/ReceiptNumbering.h"
#include "storage/ADOHelper.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Each button is fixed at 150 by 35 pixels and is not auto-default, so it does not become the
// default button when it gets the focus.
QPushButton *MakeButton(QWidget *parent, const QString &name, const QString &caption)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFixedSize(150, 35);
    button->setAutoDefault(false);
    return button;
}

QLineEdit *MakeEdit(QWidget *parent, const QString &name, const QString &text = {})
{
    auto *edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

// Prices, counts and totals: right-aligned, bold, on the pale yellow of tooltips.
void StyleAmount(QLineEdit *edit, int pixelSize)
{
    QFont font = edit->font();
    font.setBold(true);
    font.setPixelSize(pixelSize);
    edit->setFont(font);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only the Base role is changed, so the text keeps the widget's own colour.
    QPalette colours = edit->palette();
    colours.setColor(QPalette::Base, QApplication::palette().color(QPalette::ToolTipBase));
    edit->setPalette(colours);
}

void StyleBackground(QWidget *widget, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Base, colour);
    widget->setPalette(colours);
}

// Draws three black dots of radius 1.3, centred at x = 4, 8 and 12 and y = 11, on a transparent 16
// by 16 pixmap. The result is the ellipsis at the end of the guest name box.
QIcon EllipsisIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    for (int x : {3, 7, 11})
        painter.drawEllipse(QPointF(x + 1, 11), 1.3, 1.3);
    return QIcon(pixmap);
}

QDateEdit *MakeDate(QWidget *parent, const QString &name)
{
    auto *date = new QDateEdit(parent);
    date->setObjectName(name);
    date->setDisplayFormat(RegionalFormats::Date);
    date->setCalendarPopup(true);
    // Per the tab-order rules below, a picker counts as one Tab stop rather than one stop per date
    // section.
    KeepOneTabStop(date);
    return date;
}

QTimeEdit *MakeTime(QWidget *parent, const QString &name)
{
    auto *time = new QTimeEdit(parent);
    time->setObjectName(name);
    time->setDisplayFormat(RegionalFormats::Time);
    KeepOneTabStop(time);
    return time;
}

QWidget *Row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    // Zero margins keep the row's widgets aligned with the single-widget rows of the same form.
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return row;
}

} // namespace

// buildUi has to run before connectSignals, because every connection needs the widgets it creates.
TfrmEdit::TfrmEdit(const AppContext &context, ReceiptNumbering &numbering, ReceiptEditorHooks &hooks, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_numbering(numbering)
    , m_hooks(hooks)
    , m_saver(context.db, context.state, numbering)
{
    setObjectName(QStringLiteral("frmEdit"));
    buildUi();
    connectSignals();
}

TfrmEdit::~TfrmEdit()
{
    // The boxes report to this editor; while they are taken down (a box losing the focus says it
    // was left) the editor is no longer there to hear it.
    for (QObject *part : findChildren<QObject *>())
        QObject::disconnect(part, nullptr, this, nullptr);
}

void TfrmEdit::buildUi()
{
    btnClean = MakeButton(this, QStringLiteral("btnClean"), QStringLiteral("清空输入"));
    btnCancel = MakeButton(this, QStringLiteral("btnCancel"), QStringLiteral("取消修改"));
    btnEdit = MakeButton(this, QStringLiteral("btnEdit"), QStringLiteral("修改单据"));
    btnSave = MakeButton(this, QStringLiteral("btnSave"), QStringLiteral("仅保存单据"));
    btnSave_Preview = MakeButton(this, QStringLiteral("btnSave_Preview"), QStringLiteral("保存并预览"));
    btnSave_Print = MakeButton(this, QStringLiteral("btnSave_Print"), QStringLiteral("保存并打印"));
    // The form starts in new-receipt mode; BeginEdit and EndEdit swap which buttons are enabled.
    btnCancel->setEnabled(false);
    btnEdit->setEnabled(false);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {btnClean, btnCancel, btnEdit, btnSave, btnSave_Preview, btnSave_Print})
        buttons->addWidget(button);
    buttons->addStretch();

    auto *groups = new QHBoxLayout;
    // A stretch of 1 each gives the three groups equal widths.
    groups->addWidget(buildTourGroup(), 1);
    groups->addWidget(buildGuestGroup(), 1);
    groups->addWidget(buildReceiptGroup(), 1);

    // The grid gets a callable rather than a list, so the remark names are read from the database
    // each time the grid asks for them.
    sgAdd = new GuestGrid([this] { return m_context.db.GetNameList(Table::Remark); }, this);
    auto *gridGroup = new QGroupBox(QStringLiteral("游客明细（与上面的游客信息二选一填写）"), this);
    gridGroup->setObjectName(QStringLiteral("grpGuests"));
    auto *gridLayout = new QVBoxLayout(gridGroup);
    gridLayout->addWidget(sgAdd);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(buttons);
    layout->addLayout(groups);
    // The grid group alone takes the height left over below the buttons and groups.
    layout->addWidget(gridGroup, 1);

    tmrTime = new QTimer(this);
    tmrTime->setObjectName(QStringLiteral("tmrTime"));
    // The clock is only set up here; chkCanEditDateClick starts or stops it.
    tmrTime->setInterval(1000);
    // Runs last because the tab order names widgets from every group and the grid.
    setTabOrderAndShortcuts();
}

void TfrmEdit::setTabOrderAndShortcuts()
{
    // The order a clerk fills a receipt: the route, the guest, the payment and the amount received,
    // the guest rows, then the buttons: the grid sits between 实收金额 and the buttons. The receipt date
    // comes last because it is rarely changed; read-only boxes (the computed total, the number, a
    // clock-driven date) take no Tab stop. Each date or time picker is one stop.
    edtTotal->setFocusPolicy(Qt::ClickFocus);
    const QList<QWidget *> order = {
        cbbDestination,      dtpStartDate_Date, dtpStartDate_Time, edtBus,        edtAdultPrice, edtChildPrice,
        edtMainName,         edtMainPhone,      edtMainIDCard,     edtAdultCount, edtChildCount, chkGrouptype1,
        chkGrouptype2,       cbbPaytype,        cbbRemark,         edtRealTotal,  sgAdd,         btnSave,
        btnSave_Print,       btnSave_Preview,   btnEdit,           btnCancel,     btnClean,      dtpReceiptDate_Date,
        dtpReceiptDate_Time, chkCanEditDate};
    // Each call chains one widget to the next, so the list above becomes one Tab sequence from the
    // route box to the date checkbox.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));

    btnSave->setToolTip(QStringLiteral("仅保存单据 (Ctrl+S)"));
    btnSave_Print->setToolTip(QStringLiteral("保存并打印 (Ctrl+P)"));
    btnEdit->setToolTip(QStringLiteral("保存修改 (Ctrl+S)"));
    auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this);
    // WidgetWithChildrenShortcut keeps the keys active only while the focus is somewhere inside
    // this form.
    save->setContext(Qt::WidgetWithChildrenShortcut);
    // In edit mode Ctrl+S saves the changes through btnEdit, because btnSave is disabled there.
    connect(save, &QShortcut::activated, this, [this] { clickByKey(m_editing ? btnEdit : btnSave); });
    auto *print = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this);
    print->setContext(Qt::WidgetWithChildrenShortcut);
    connect(print, &QShortcut::activated, this, [this] { clickByKey(btnSave_Print); });
}

void TfrmEdit::clickByKey(QPushButton *button)
{
    // A disabled button, such as the save buttons in edit mode, ignores the key as it would a
    // click.
    if (!button->isEnabled())
        return;
    // Leaving the box being typed in commits it (a guest cell still open) as a click would; an
    // unreadable count is reported by the save itself, once.
    m_checkingAmountField = true;
    // Moving the focus ends editing in the current box; with the flag set, AmountFieldLeft returns
    // at once instead of showing its own tip.
    button->setFocus(Qt::ShortcutFocusReason);
    m_checkingAmountField = false;
    button->click();
}

QWidget *TfrmEdit::buildTourGroup()
{
    auto *group = new QGroupBox(QStringLiteral("景点信息"), this);
    group->setObjectName(QStringLiteral("grpTour"));
    cbbDestination = new QComboBox(group);
    cbbDestination->setObjectName(QStringLiteral("cbbDestination"));
    // KeepWidthWhateverEntries fixes the box's width with the argument 12, so a long route name
    // does not change the group's width.
    KeepWidthWhateverEntries(cbbDestination, 12);
    dtpStartDate_Date = MakeDate(group, QStringLiteral("dtpStartDate_Date"));
    dtpStartDate_Time = MakeTime(group, QStringLiteral("dtpStartDate_Time"));
    edtBus = MakeEdit(group, QStringLiteral("edtBus"));
    // Prices and counts start at "0" so the totals can be computed before anything is typed.
    edtAdultPrice = MakeEdit(group, QStringLiteral("edtAdultPrice"), QStringLiteral("0"));
    edtChildPrice = MakeEdit(group, QStringLiteral("edtChildPrice"), QStringLiteral("0"));
    StyleAmount(edtAdultPrice, 20);
    StyleAmount(edtChildPrice, 20);

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("旅游路线"), cbbDestination);
    form->addRow(QStringLiteral("出发时间"), Row(group, {dtpStartDate_Date, dtpStartDate_Time}));
    form->addRow(QStringLiteral("乘车地点"), edtBus);
    form->addRow(QStringLiteral("大人单价"), edtAdultPrice);
    form->addRow(QStringLiteral("小孩单价"), edtChildPrice);
    return group;
}

QWidget *TfrmEdit::buildGuestGroup()
{
    auto *group = new QGroupBox(QStringLiteral("游客信息"), this);
    group->setObjectName(QStringLiteral("grpGuest"));
    edtMainName = MakeEdit(group, QStringLiteral("edtMainName"));
    QAction *pickGuest = edtMainName->addAction(EllipsisIcon(), QLineEdit::TrailingPosition);
    pickGuest->setObjectName(QStringLiteral("actPickGuest"));
    // The trailing ellipsis opens the guest window through the hooks; this form does not fill the
    // name itself.
    connect(pickGuest, &QAction::triggered, this, [this] { m_hooks.OpenGuestWindow(); });
    edtMainPhone = MakeEdit(group, QStringLiteral("edtMainPhone"));
    edtMainIDCard = MakeEdit(group, QStringLiteral("edtMainIDCard"));
    StyleBackground(edtMainPhone, QColor(0, 255, 255));
    StyleBackground(edtMainIDCard, QColor(0, 255, 255));
    edtAdultCount = MakeEdit(group, QStringLiteral("edtAdultCount"), QStringLiteral("0"));
    edtChildCount = MakeEdit(group, QStringLiteral("edtChildCount"), QStringLiteral("0"));
    StyleAmount(edtAdultCount, 20);
    StyleAmount(edtChildCount, 20);
    chkGrouptype1 = new QCheckBox(StoredText::GroupTypeJoin, group);
    chkGrouptype1->setObjectName(QStringLiteral("chkGrouptype1"));
    // 参团 and 自组 start as 参团; connectSignals keeps exactly one of the pair checked when the user
    // clicks.
    chkGrouptype1->setChecked(true);
    chkGrouptype2 = new QCheckBox(StoredText::GroupTypeOwn, group);
    chkGrouptype2->setObjectName(QStringLiteral("chkGrouptype2"));

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("游客姓名"), edtMainName);
    form->addRow(QStringLiteral("联系电话"), edtMainPhone);
    form->addRow(QStringLiteral("身份证号"), edtMainIDCard);
    form->addRow(QStringLiteral("成人人数"), edtAdultCount);
    form->addRow(QStringLiteral("儿童人数"), edtChildCount);
    form->addRow(QStringLiteral("组团方式"), Row(group, {chkGrouptype1, chkGrouptype2}));
    return group;
}

QWidget *TfrmEdit::buildReceiptGroup()
{
    auto *group = new QGroupBox(QStringLiteral("开单信息"), this);
    group->setObjectName(QStringLiteral("grpReceipt"));
    // A placeholder until StartUp puts a real number from m_numbering here.
    edtReceiptNo = MakeEdit(group, QStringLiteral("edtReceiptNo"), QStringLiteral("201801010001"));
    edtReceiptNo->setReadOnly(true);
    // Read-only and click-focus: the number is replaced on a click (see eventFilter) and is not a
    // Tab stop.
    edtReceiptNo->setFocusPolicy(Qt::ClickFocus);
    QFont bold = edtReceiptNo->font();
    bold.setBold(true);
    edtReceiptNo->setFont(bold);
    QPalette numberColours = edtReceiptNo->palette();
    // Drawn in the selection colour with white text so that it stands out from the editable boxes.
    numberColours.setColor(QPalette::Base, QApplication::palette().color(QPalette::Highlight));
    numberColours.setColor(QPalette::Text, Qt::white);
    edtReceiptNo->setPalette(numberColours);
    dtpReceiptDate_Date = MakeDate(group, QStringLiteral("dtpReceiptDate_Date"));
    dtpReceiptDate_Time = MakeTime(group, QStringLiteral("dtpReceiptDate_Time"));
    chkCanEditDate = new QCheckBox(group);
    chkCanEditDate->setObjectName(QStringLiteral("chkCanEditDate"));
    chkCanEditDate->setToolTip(QStringLiteral("勾选表示可以修改"));
    cbbPaytype = new CheckComboBox(group);
    cbbPaytype->setObjectName(QStringLiteral("cbbPaytype"));
    cbbRemark = new QComboBox(group);
    cbbRemark->setObjectName(QStringLiteral("cbbRemark"));
    cbbRemark->setEditable(true);
    // NoInsert keeps remarks typed by the clerk out of the list; only the stored remarks appear.
    cbbRemark->setInsertPolicy(QComboBox::NoInsert);
    KeepWidthWhateverEntries(cbbPaytype, 12);
    KeepWidthWhateverEntries(cbbRemark, 12);
    edtTotal = MakeEdit(group, QStringLiteral("edtTotal"), QStringLiteral("0"));
    edtTotal->setReadOnly(true);
    edtRealTotal = MakeEdit(group, QStringLiteral("edtRealTotal"), QStringLiteral("0"));
    StyleAmount(edtTotal, 23);
    StyleAmount(edtRealTotal, 23);

    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("单据编号"), edtReceiptNo);
    form->addRow(QStringLiteral("开单日期"), Row(group, {dtpReceiptDate_Date, dtpReceiptDate_Time, chkCanEditDate}));
    form->addRow(QStringLiteral("收款方式"), cbbPaytype);
    form->addRow(QStringLiteral("收据备注"), cbbRemark);
    form->addRow(QStringLiteral("合计金额"), edtTotal);
    form->addRow(QStringLiteral("实收金额"), edtRealTotal);
    return group;
}

void TfrmEdit::connectSignals()
{
    connect(btnClean, &QPushButton::clicked, this, &TfrmEdit::CleanContent);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmEdit::EndEdit);
    connect(btnEdit, &QPushButton::clicked, this, &TfrmEdit::btnEditClick);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveNewReceipt(SaveKind::SaveOnly); });
    connect(btnSave_Preview, &QPushButton::clicked, this, [this] { SaveNewReceipt(SaveKind::SavePreview); });
    connect(btnSave_Print, &QPushButton::clicked, this, [this] { SaveNewReceipt(SaveKind::SavePrint); });

    // Only a choice by the user applies a route; filling the list does not.
    connect(cbbDestination, &QComboBox::activated, this, &TfrmEdit::ShowTours);

    for (QLineEdit *field : {edtAdultPrice, edtChildPrice, edtAdultCount, edtChildCount}) {
        // WholeNumberField gets the box's label for its own messages and reports them as tips.
        WholeNumberField::Install(field, labelOf(field),
                                  [this](const QString &message) { m_context.prompter.ShowTips(message); });
        // Every change, including one made in code, recomputes the totals; CalcTotal keeps the old
        // totals while the text cannot be read.
        connect(field, &QLineEdit::textChanged, this, &TfrmEdit::CalcTotal);
        connect(field, &QLineEdit::editingFinished, this, [this, field] { AmountFieldLeft(field); });
        // The filter selects the whole text on a mouse release; see eventFilter.
        field->installEventFilter(this);
    }
    edtRealTotal->installEventFilter(this);
    // textEdited fires only for typing, not for setText, so a total copied in by CalcTotal never
    // counts as typed by hand.
    connect(edtRealTotal, &QLineEdit::textEdited, this, [this] { m_realTotalByHand = true; });
    edtReceiptNo->installEventFilter(this);

    // clicked fires only for user clicks, so the setChecked calls in ShowReceipt do not bounce
    // between the two boxes.
    connect(chkGrouptype1, &QCheckBox::clicked, this, [this](bool checked) { chkGrouptype2->setChecked(!checked); });
    connect(chkGrouptype2, &QCheckBox::clicked, this, [this](bool checked) { chkGrouptype1->setChecked(!checked); });
    connect(chkCanEditDate, &QCheckBox::clicked, this, &TfrmEdit::chkCanEditDateClick);
    connect(tmrTime, &QTimer::timeout, this, &TfrmEdit::tmrTimeTimer);
    // Both pickers mark the date as set by hand; SetReceiptMoment blocks these signals when the
    // program sets it.
    connect(dtpReceiptDate_Date, &QDateEdit::dateChanged, this, &TfrmEdit::ReceiptMomentEdited);
    connect(dtpReceiptDate_Time, &QTimeEdit::timeChanged, this, &TfrmEdit::ReceiptMomentEdited);
    connect(sgAdd, &GuestGrid::ageGroupMissing, this,
            [this](int row) { m_context.prompter.ShowTips(GuestGrid::MissingAgeGroupText(row)); });
    connect(sgAdd, &GuestGrid::guestsEdited, this, [this] {
        // The counts are set with setText, which already recomputes the totals through
        // textChanged; CalcTotal runs once more after both counts are in.
        CountGuests();
        CalcTotal();
    });
}

void TfrmEdit::StartUp()
{
    // One reading of the clock is used for both the receipt date and the start date, so the two
    // agree.
    const QDateTime now = m_numbering.now();
    SetReceiptMoment(now);
    dtpStartDate_Date->setDate(now.date()); // until a route says otherwise
    edtReceiptNo->setText(m_numbering.GetNewReceiptNO());
    FillPaytypes();
    FillRemarks();
    chkCanEditDate->setChecked(
        m_context.ini.ReadIniBool(ConfigKey::Section, ConfigKey::CanEditDate, true, kConfigFileName));
    // Called directly rather than from a click, so sender() is not the checkbox and the setting
    // just read is not written back.
    chkCanEditDateClick();
    InitTours();
    // The route list was filled with its signals blocked, so the first route's details are applied
    // here explicitly.
    ShowTours();
    // Translation comes last, after every widget and list exists.
    TranslateForm(m_context.db, this);
}

void TfrmEdit::FillPaytypes()
{
    FillCheckComboBox(m_context.db, Table::Paytype, cbbPaytype);
}

void TfrmEdit::FillRemarks()
{
    FillComboBox(m_context.db, Table::Remark, cbbRemark);
}

void TfrmEdit::InitTours()
{
    // The blocker keeps rebinding the list from emitting change signals for the items it adds.
    const QSignalBlocker quiet(cbbDestination);
    BindComboBox(m_context.db, cbbDestination, TourList::DestinationListSql(), QStringLiteral("Destination"));
}

void TfrmEdit::ShowTours()
{
    QueryResult query;
    // A route that is not found, such as an empty or unknown name, leaves the boxes as they are.
    if (!TourList(m_context.db).Find(cbbDestination->currentText().trimmed(), query))
        return;
    // Only the first row of the result is read.
    setDateTime(dtpStartDate_Date, dtpStartDate_Time, query.text(0, QStringLiteral("StartDate")));
    edtBus->setText(query.text(0, QStringLiteral("Bus")));
    // Setting the prices fires textChanged, so the totals follow the new route.
    edtAdultPrice->setText(query.text(0, QStringLiteral("AdultPrice")));
    edtChildPrice->setText(query.text(0, QStringLiteral("ChildPrice")));
    cbbRemark->setEditText(query.text(0, QStringLiteral("Remark")));
}

void TfrmEdit::RefreshTours()
{
    const QString chosen = cbbDestination->currentText();
    // A current index of 0 or more with non-empty text counts as a route the clerk had chosen.
    const bool hadRoute = cbbDestination->currentIndex() >= 0 && !chosen.isEmpty();
    InitTours();
    if (!hadRoute) {
        // Nothing was chosen, so whatever the rebound list now shows is applied.
        ShowTours();
        return;
    }
    const QSignalBlocker quiet(cbbDestination);
    // Renamed or deleted meanwhile: no route is shown rather than another one with the old prices.
    cbbDestination->setCurrentIndex(cbbDestination->findText(chosen, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TfrmEdit::setDateTime(QDateEdit *date, QTimeEdit *time, const QString &text)
{
    const QDateTime moment = RegionalFormats::ParseDateTime(text);
    // Text that does not parse leaves both pickers unchanged rather than setting them to an
    // invalid moment.
    if (!moment.isValid())
        return;
    date->setDate(moment.date());
    time->setTime(moment.time());
}

void TfrmEdit::CalcTotal()
{
    QString total;
    // A box emptied while typing keeps the totals; it is checked when the clerk leaves it.
    if (!ReceiptTotals::Compute(edtAdultPrice->text(), edtAdultCount->text(), edtChildPrice->text(),
                                edtChildCount->text(), &total))
        return;
    edtTotal->setText(total);
    // An amount the clerk typed stays; the difference to the total stays in view.
    if (!m_realTotalByHand)
        edtRealTotal->setText(total);
}

void TfrmEdit::AmountFieldLeft(QLineEdit *field)
{
    double value = 0;
    // A readable number, or a focus change made by this form itself (clickByKey, or the tip
    // below), needs no check.
    if (m_checkingAmountField || ReceiptTotals::ParseNumber(field->text(), &value))
        return;
    // Left for a save button: the save reports it, once.
    const QWidget *next = QApplication::focusWidget();
    // These buttons validate the form when clicked, so a second message here would duplicate it.
    if (next == btnSave || next == btnSave_Print || next == btnSave_Preview || next == btnEdit)
        return;
    m_checkingAmountField = true; // the box takes the focus away and would report the field again
    m_context.prompter.ShowTips(labelOf(field) + QStringLiteral("：") + ReceiptTotals::NotNumbersText());
    field->setFocus(Qt::OtherFocusReason);
    // Selecting the text lets the clerk type over the unreadable value directly.
    field->selectAll();
    m_checkingAmountField = false;
}

QString TfrmEdit::labelOf(const QLineEdit *field) const
{
    // Called only with the four amount boxes; anything that is not one of the first three gets the
    // label 儿童人数.
    return field == edtAdultPrice   ? QStringLiteral("大人单价")
           : field == edtChildPrice ? QStringLiteral("小孩单价")
           : field == edtAdultCount ? QStringLiteral("成人人数")
                                    : QStringLiteral("儿童人数");
}

// Maps a member name that the saver reports as invalid to the box that should get the focus; any
// other name gives nullptr, and the focus stays put.
QWidget *TfrmEdit::fieldOf(const QString &formMember) const
{
    if (formMember == QLatin1String("AdultCount"))
        return edtAdultCount;
    if (formMember == QLatin1String("ChildCount"))
        return edtChildCount;
    if (formMember == QLatin1String("RealTotal"))
        return edtRealTotal;
    return nullptr;
}

bool TfrmEdit::confirmPaytype()
{
    // An empty checked text means no payment type is ticked.
    if (!cbbPaytype->checkedText().isEmpty())
        return true;
    // Saved as it is, the receipt would print "收款方式 请选择"; the clerk may still go on.
    if (m_context.prompter.AskConfirm(PaytypeMissingText()))
        return true;
    // Declining sends the clerk to the payment box, and the save does not go ahead.
    cbbPaytype->setFocus(Qt::OtherFocusReason);
    return false;
}

void TfrmEdit::CountGuests()
{
    int adults = 0;
    int children = 0;
    sgAdd->countAgeGroups(&adults, &children);
    // Each setText fires textChanged, so the totals follow the grid's counts.
    edtAdultCount->setText(QString::number(adults));
    edtChildCount->setText(QString::number(children));
}

void TfrmEdit::CleanContent()
{
    edtMainName->clear();
    edtMainPhone->clear();
    edtMainIDCard->clear();
    // The counts are reset before the totals, because their textChanged recomputes the totals,
    // which are then overwritten with 0.00 below.
    edtAdultCount->setText(QStringLiteral("0"));
    edtChildCount->setText(QStringLiteral("0"));
    edtTotal->setText(QStringLiteral("0.00"));
    edtRealTotal->setText(QStringLiteral("0.00"));
    // Neither setText above fires textEdited, so the flag has to be reset by hand for the next
    // receipt's total to be copied again.
    m_realTotalByHand = false;
    // Every payment type is unticked; the route, bus, prices and remark are kept for the next
    // receipt.
    for (int i = 0; i < cbbPaytype->checkItemCount(); ++i)
        cbbPaytype->setChecked(i, false);
    sgAdd->clearAll();
    // A new receipt is dated now (and again when it is saved), unless the clerk set the date by hand
    // (say, to enter yesterday's paper receipts): that date stays for the following receipts.
    if (!m_editing && !m_receiptMomentByHand)
        SetReceiptMoment(m_numbering.now());
}

void TfrmEdit::SetReceiptMoment(const QDateTime &moment)
{
    // Set by the program, not by hand: the pickers' change signals stay quiet.
    const QSignalBlocker quietDate(dtpReceiptDate_Date);
    // Both blockers live until the end of the function and cover both set calls.
    const QSignalBlocker quietTime(dtpReceiptDate_Time);
    dtpReceiptDate_Date->setDate(moment.date());
    dtpReceiptDate_Time->setTime(moment.time());
}

void TfrmEdit::ReceiptMomentEdited()
{
    m_receiptMomentByHand = true;
}

void TfrmEdit::BeginEdit()
{
    m_editing = true;
    // CleanContent below runs with m_editing already true, so it keeps the date pickers for
    // ShowReceipt to fill.
    m_receiptMomentByHand = false; // a date typed for new receipts is not the stored receipt's
    m_numberUnderEdit.clear();     // set only once a receipt has been loaded
    Q_EMIT editModeChanged(true);
    // Disabled, the number box no longer draws a fresh number on a click (see eventFilter).
    edtReceiptNo->setEnabled(false);
    btnCancel->setEnabled(true);
    btnEdit->setEnabled(true);
    btnSave->setEnabled(false);
    btnSave_Preview->setEnabled(false);
    btnSave_Print->setEnabled(false);
    CleanContent();
}

void TfrmEdit::EndEdit()
{
    m_editing = false;
    m_receiptMomentByHand = false; // the stored receipt's date is not carried over to new ones
    // With both flags cleared, CleanContent redates the form to now for the next new receipt.
    m_numberUnderEdit.clear();
    Q_EMIT editModeChanged(false);
    edtReceiptNo->setEnabled(true);
    btnCancel->setEnabled(false);
    btnEdit->setEnabled(false);
    btnSave->setEnabled(true);
    btnSave_Preview->setEnabled(true);
    btnSave_Print->setEnabled(true);
    CleanContent();
}

bool TfrmEdit::OpenReceiptForEdit()
{
    // Edit mode is entered before loading, so the form is already cleared and the flags reset when
    // the stored values arrive.
    BeginEdit();
    if (ShowReceipt())
        return true;
    // A receipt that cannot be loaded returns the form to new-receipt mode, and the clerk is told
    // the receipt is gone.
    EndEdit();
    m_context.prompter.ShowTips(ReceiptGoneText());
    return false;
}

bool TfrmEdit::ShowReceipt()
{
    // The receipt to load is the one held in the shared application state, not one passed in.
    const QString number = m_context.state.CurrentReceipt.ReceiptNO;
    QueryResult main;
    QueryResult details;
    if (!StoredReceipt::Load(m_context.db, number, main, details))
        return false;
    auto field = [&main](const char *name) { return main.text(0, QString::fromLatin1(name)); };

    // Set only after a successful load; btnEditClick refuses to save while it is empty.
    m_numberUnderEdit = number;
    edtReceiptNo->setText(number);
    {
        // Blocked so the stored date does not count as a date set by hand.
        const QSignalBlocker quietDate(dtpReceiptDate_Date);
        const QSignalBlocker quietTime(dtpReceiptDate_Time);
        setDateTime(dtpReceiptDate_Date, dtpReceiptDate_Time, field("ReceiptDate"));
    }
    {
        const QSignalBlocker quiet(cbbDestination);
        // Blocked as well; applying the route would replace the stored prices with the route's
        // current ones.
        SetComboBox(cbbDestination, field("Destination"));
    }
    setDateTime(dtpStartDate_Date, dtpStartDate_Time, field("StartDate"));
    edtBus->setText(field("Bus"));
    const bool joinsTour = field("Grouptype") == StoredText::GroupTypeJoin;
    chkGrouptype1->setChecked(joinsTour);
    chkGrouptype2->setChecked(!joinsTour);
    edtMainName->setText(field("MainName"));
    edtMainPhone->setText(field("MainPhone"));
    edtMainIDCard->setText(field("MainIDCard"));
    // The counts and prices each recompute the totals as they are set; m_realTotalByHand is false
    // after BeginEdit, so the amount received follows along.
    edtAdultCount->setText(field("AdultCount"));
    edtChildCount->setText(field("ChildCount"));
    edtAdultPrice->setText(field("AdultPrice"));
    edtChildPrice->setText(field("ChildPrice"));
    SetCheckComboBox(cbbPaytype, field("Paytype"));
    cbbRemark->setEditText(field("Remark"));

    // Packed from row 1; the grid holds eight rows.
    for (int r = 0; r < details.recordCount() && r < kGuestRows; ++r)
        sgAdd->setRow(r + 1, {details.text(r, 0), details.text(r, 1), details.text(r, 2), details.text(r, 3),
                              details.text(r, 4)});
    m_realTotalByHand = false;
    CalcTotal();
    // The stored amount received replaces the total that CalcTotal just copied in.
    edtRealTotal->setText(field("RealTotal"));
    // A receipt saved with a discount keeps its amount received through recounts.
    double received = 0;
    double total = 0;
    // The comparison is in whole cents: a total of 200.00 with 180 received gives 20000 against
    // 18000, so the flag is set and later count changes keep 180. Text that cannot be read also
    // sets the flag.
    m_realTotalByHand = !ReceiptTotals::ParseNumber(edtRealTotal->text(), &received) ||
                        !ReceiptTotals::ParseNumber(edtTotal->text(), &total) ||
                        qRound64(received * 100) != qRound64(total * 100);
    return true;
}

void TfrmEdit::SetReceiptNumber(const QString &number)
{
    edtReceiptNo->setText(number);
}

ReceiptForm TfrmEdit::CollectForm() const
{
    ReceiptForm form;
    form.ReceiptNO = edtReceiptNo->text();
    form.ReceiptDate = dtpReceiptDate_Date->date();
    form.ReceiptTime = dtpReceiptDate_Time->time();
    form.Destination = cbbDestination->currentText();
    form.StartDate = dtpStartDate_Date->date();
    form.StartTime = dtpStartDate_Time->time();
    form.Bus = edtBus->text();
    form.AdultPrice = edtAdultPrice->text();
    form.ChildPrice = edtChildPrice->text();
    form.Grouptype = chkGrouptype1->isChecked() ? chkGrouptype1->text() : chkGrouptype2->text();
    form.MainName = edtMainName->text();
    form.MainPhone = edtMainPhone->text();
    form.MainIDCard = edtMainIDCard->text();
    form.AdultCount = edtAdultCount->text();
    form.ChildCount = edtChildCount->text();
    form.Total = edtTotal->text();
    form.RealTotal = edtRealTotal->text();
    const QString paytypes = cbbPaytype->checkedText();
    // With no payment type ticked, the combo box's placeholder text is stored instead of an empty
    // string.
    form.Paytype = paytypes.isEmpty() ? CheckComboBox::placeholderText() : paytypes;
    form.Remark = cbbRemark->currentText();
    // Grid rows 1 to kGuestRows go to Guests[0] to Guests[kGuestRows - 1].
    for (int r = 1; r <= kGuestRows; ++r)
        form.Guests[r - 1] = sgAdd->row(r);
    return form;
}

bool TfrmEdit::everyGuestHasAnAgeGroup()
{
    const int row = sgAdd->firstRowWithoutAgeGroup();
    // A row of 0 means every guest has an age group; other values are 1-based grid rows.
    if (row == 0)
        return true;
    m_context.prompter.ShowError(GuestGrid::MissingAgeGroupText(row));
    sgAdd->setFocus(Qt::OtherFocusReason);
    // The 1-based row becomes the grid's 0-based cell row.
    sgAdd->setCurrentCell(row - 1, 1);
    return false;
}

void TfrmEdit::SaveNewReceipt(SaveKind kind)
{
    // The age groups are checked before the payment type, so a missing age group is reported
    // without a confirmation question first.
    if (!everyGuestHasAnAgeGroup() || !confirmPaytype())
        return;
    // Dated the moment it is saved, not the moment the form was opened or last cleared.
    if (!m_receiptMomentByHand)
        SetReceiptMoment(m_numbering.now());
    const ReceiptSaver::Result result = m_saver.SaveNew(CollectForm());
    // Only these two outcomes show the saver's message; any other outcome that is not Saved stops
    // silently.
    if (result.outcome == ReceiptSaver::Outcome::InvalidInput || result.outcome == ReceiptSaver::Outcome::NoNumber)
        m_context.prompter.ShowError(result.error);
    // The focus moves only for invalid input that names a box fieldOf knows.
    if (QWidget *field = fieldOf(result.field);
        field != nullptr && result.outcome == ReceiptSaver::Outcome::InvalidInput)
        field->setFocus(Qt::OtherFocusReason);
    if (result.outcome != ReceiptSaver::Outcome::Saved)
        return; // the form keeps everything the clerk typed
    if (kind == SaveKind::SaveOnly)
        m_context.prompter.ShowDone(QStringLiteral("保存成功，可在【历史记录】界面继续打印"));
    // The receipt list is rebound and the form cleared before printing; the next number comes from
    // the saver's result.
    m_hooks.BindReceiptMain();
    edtReceiptNo->setText(result.nextNumber);
    CleanContent();
    if (kind != SaveKind::SaveOnly)
        m_hooks.PrintReport(kind == SaveKind::SavePreview);
}

void TfrmEdit::btnEditClick()
{
    // Edit mode without a loaded number (for example, after a failed load) cannot save; the form
    // returns to new-receipt mode.
    if (!m_editing || m_numberUnderEdit.isEmpty()) {
        m_context.prompter.ShowTips(ReceiptGoneText());
        EndEdit();
        return;
    }
    if (!everyGuestHasAnAgeGroup() || !confirmPaytype())
        return;
    // The stored receipt is addressed by the number it was loaded under, not by the text now in
    // the number box.
    const ReceiptSaver::Result result = m_saver.SaveEdit(CollectForm(), m_numberUnderEdit);
    if (result.outcome == ReceiptSaver::Outcome::InvalidInput) {
        m_context.prompter.ShowError(result.error);
        if (QWidget *field = fieldOf(result.field))
            field->setFocus(Qt::OtherFocusReason);
    }
    if (result.outcome != ReceiptSaver::Outcome::Saved)
        return;
    m_hooks.BindReceiptMain();
    // The number box gets the saver's next number before EndEdit clears the rest of the form.
    edtReceiptNo->setText(result.nextNumber);
    EndEdit();
}

void TfrmEdit::chkCanEditDateClick()
{
    const bool canEdit = chkCanEditDate->isChecked();
    if (canEdit) {
        tmrTime->stop();
    } else {
        tmrTime->start();
        // Once the clock drives the date, a date set earlier by hand no longer counts, so saves
        // take the clock again.
        m_receiptMomentByHand = false; // the clock takes over
    }
    dtpReceiptDate_Date->setReadOnly(!canEdit);
    dtpReceiptDate_Time->setReadOnly(!canEdit);
    // A date the clock keeps is no Tab stop.
    dtpReceiptDate_Date->setFocusPolicy(canEdit ? Qt::WheelFocus : Qt::ClickFocus);
    dtpReceiptDate_Time->setFocusPolicy(canEdit ? Qt::WheelFocus : Qt::ClickFocus);
    // Only a real click is saved to the ini file; the call from StartUp only applies the stored
    // value.
    if (sender() == chkCanEditDate)
        m_context.ini.WriteIniBool(ConfigKey::Section, ConfigKey::CanEditDate, canEdit, kConfigFileName);
}

void TfrmEdit::tmrTimeTimer()
{
    // Each tick writes the date with its signals blocked, so the clock never counts as a change by
    // hand.
    SetReceiptMoment(m_numbering.now());
}

bool TfrmEdit::eventFilter(QObject *watched, QEvent *event)
{
    // Only in new-receipt mode with the box enabled; in edit mode the number belongs to the stored
    // receipt.
    if (watched == edtReceiptNo && edtReceiptNo->isEnabled() && !m_editing) {
        if (event->type() == QEvent::MouseButtonPress) {
            edtReceiptNo->setText(m_numbering.GetNewReceiptNO());
            // A click draws a fresh number and still lets the box handle the press.
            return false;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            m_hooks.OpenNumberingDialog();
            // A double-click opens the numbering dialog and is consumed.
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        if (auto *field = qobject_cast<QLineEdit *>(watched); field != nullptr && field != edtReceiptNo) {
            // Selecting on the next event-loop pass runs after the box has handled the release
            // itself, which would otherwise leave just a cursor. The watched boxes are the four
            // amount boxes and the amount received.
            QTimer::singleShot(0, field, &QLineEdit::selectAll);
        }
    }
    return QWidget::eventFilter(watched, event);
}
