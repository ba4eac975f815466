/*
 * Replaces a window's designed captions with the wordings stored in tb_Translate, and provides the
 * window where those wordings are edited. ApplyInterfaceTexts first flags exempt objects with a
 * dynamic property, then collects every object not flagged, then rewrites each one by its kind;
 * the passed grid views' captions are changed last, through their models. TfrmTranslate fills a
 * five-column table on FormShow and writes it back on save. The m_filling flag stops its own cell
 * updates from recolouring rows, and two small dot labels, watched by the event filter, reveal the
 * old-text mode and lead to the developer window.
 */
#include "custom/TranslateFrm.h"

#include "app/DeveloperFrm.h"
#include "platform/grid/DataGridView.h"
#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The dynamic property that flags an object as keeping its designed text. MarkExemptions sets it
// and Collect reads it, so both walks depend on this one name.
constexpr char kKeepDesignedText[] = "qelvaroKeepDesignedText";

// Widgets that are not this window's own captions: another window's contents, a grid's inner
// workings (its column captions are handled through the views passed), the status bar.
bool IsForeignContainer(const QWidget *widget)
{
    // Pop-up menus are windows too, but their entries belong to this window.
    return (widget->isWindow() && qobject_cast<const QMenu *>(widget) == nullptr) ||
           widget->objectName().startsWith(QLatin1String("frm")) ||
           qobject_cast<const DataGridView *>(widget) != nullptr || qobject_cast<const QStatusBar *>(widget) != nullptr;
}

// A layout group: the frame the windows name "grp…" (or "dxLayoutGroup…") around a part of their
// fields or their list. Its caption is a heading of the layout ("编辑", "记录: 0", a hint above a
// list), not a label of anything the agency renames.
bool IsLayoutGroup(const QObject *object)
{
    // qobject_cast yields null for anything that is not a group box, so such an object is never a
    // layout group whatever its name.
    const auto *group = qobject_cast<const QGroupBox *>(object);
    return group != nullptr && (group->objectName().startsWith(QLatin1String("grp")) ||
                                group->objectName().startsWith(QLatin1String("dxLayoutGroup")));
}

// Marks what keeps its designed text under `parent`: layout groups' captions and the action buttons
// (增加, 修改, 删除 and the like) of the action rows inside them. Their contents stay renamable.
void MarkExemptions(QObject *parent, bool insideLayoutGroup)
{
    // The walk follows the QObject tree, so actions and layouts owned by widgets are visited too.
    // Skipping a foreign container drops its whole subtree, so nothing inside another window, a
    // grid or the status bar is marked.
    for (QObject *child : parent->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget != nullptr && IsForeignContainer(widget))
            continue;
        const bool group = IsLayoutGroup(child);
        // Once a layout group is met, the flag stays on for every depth below it. For grpEdit >
        // panel > btnAdd, btnAdd is marked; a push button outside every group stays renamable.
        if (group || (insideLayoutGroup && qobject_cast<QPushButton *>(child) != nullptr))
            KeepDesignedText(child);
        // The walk recurses even into marked objects, so the labels and check boxes a group holds
        // are reached and can still be renamed.
        MarkExemptions(child, insideLayoutGroup || group);
    }
}

// The components whose captions the texts may replace. A component that keeps its designed text is
// left out, but what it holds is not.
void Collect(QObject *parent, QList<QObject *> &out)
{
    // Uses the same pruning as MarkExemptions, so both walks see the same objects. It must run
    // after MarkExemptions, or no object carries the property yet.
    for (QObject *child : parent->children()) {
        if (auto *widget = qobject_cast<QWidget *>(child); widget != nullptr && IsForeignContainer(widget))
            continue;
        if (!child->property(kKeepDesignedText).toBool())
            out.append(child);
        // The walk recurses whether or not the child was left out, which is how a kept group's
        // contents still get collected.
        Collect(child, out);
    }
}

void Replace(const QList<InterfaceTexts::Pair> &pairs, const QString &text, const std::function<void(QString)> &set)
{
    // The setter runs only when the translation differs, so a widget whose text has no match is
    // never written to.
    const QString translated = InterfaceTexts::Translate(pairs, text);
    if (translated != text)
        set(translated);
}

} // namespace

void KeepDesignedText(QObject *object)
{
    // Collect reads this with toBool, so an object that never received the property counts as
    // renamable.
    object->setProperty(kKeepDesignedText, true);
}

void ApplyInterfaceTexts(const QList<InterfaceTexts::Pair> &pairs, QWidget *window, const QList<DataGridView *> &views)
{
    // With no pairs nothing is marked or changed, and the window keeps every designed text.
    if (pairs.isEmpty() || window == nullptr)
        return;
    // The caption is handled apart because Collect visits only the children, never the window
    // itself.
    Replace(pairs, window->windowTitle(), [window](const QString &t) { window->setWindowTitle(t); });
    // Marking has to come before collecting; Collect leaves out whatever was marked here.
    MarkExemptions(window, false);
    QList<QObject *> components;
    Collect(window, components);
    for (QObject *component : components) {
        // The first kind that matches wins. Check boxes, radio buttons and push buttons all derive
        // from QAbstractButton, which makes the static_cast below valid for what the test lets
        // through; other button kinds match no branch and keep their text.
        if (auto *label = qobject_cast<QLabel *>(component)) {
            Replace(pairs, label->text(), [label](const QString &t) { label->setText(t); });
        } else if (qobject_cast<QCheckBox *>(component) != nullptr || qobject_cast<QRadioButton *>(component) ||
                   qobject_cast<QPushButton *>(component) != nullptr) {
            auto *button = static_cast<QAbstractButton *>(component);
            Replace(pairs, button->text(), [button](const QString &t) { button->setText(t); });
        } else if (auto *group = qobject_cast<QGroupBox *>(component)) {
            // Layout groups never get here, since they were marked and left out; only the titles
            // of other group boxes are translated.
            Replace(pairs, group->title(), [group](const QString &t) { group->setTitle(t); });
        } else if (auto *action = qobject_cast<QAction *>(component)) {
            if (!action->isSeparator())
                Replace(pairs, action->text(), [action](const QString &t) { action->setText(t); });
        } else if (auto *grid = qobject_cast<QTableWidget *>(component)) {
            // Columns without a header item are skipped, so a grid built with plain labels on some
            // columns only translates the rest.
            for (int c = 0; c < grid->columnCount(); ++c) {
                if (QTableWidgetItem *header = grid->horizontalHeaderItem(c))
                    Replace(pairs, header->text(), [header](const QString &t) { header->setText(t); });
            }
        }
    }
    // Every view passed must be non-null and have a model. Captions are set on the model, because
    // the walk pruned grids and never touches their headers.
    for (DataGridView *view : views) {
        GridModel *model = view->model();
        for (int c = 0; c < model->columns().size(); ++c)
            Replace(pairs, model->columns().at(c).caption,
                    [model, c](const QString &t) { model->setColumnCaption(c, t); });
    }
}

void TranslateForm(ADOHelper &db, QWidget *window, const QList<DataGridView *> &views)
{
    // The pairs are read from the database again on each call, so edits saved in the meantime take
    // effect on the next window shown.
    ApplyInterfaceTexts(InterfaceTexts(db).Pairs(), window, views);
}

TfrmTranslate::TfrmTranslate(const AppContext &context, QWidget *owner, MaintenanceCode code)
    : TfrmBase(owner)
    , m_context(context)
    , m_texts(context.db)
    , m_guard(context.db, std::move(code))
{
    // The "frm" prefix makes IsForeignContainer skip this window when it sits inside another
    // window's tree.
    setObjectName(QStringLiteral("frmTranslate"));
    setWindowTitle(QStringLiteral("更改界面文字"));
    resize(1060, 640);
    buildUi();
}

void TfrmTranslate::buildUi()
{
    lblHint = new QLabel(QStringLiteral("操作步骤：1.更改新文字  2.点击保存按钮  3.重新打开软件"), this);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setStyleSheet(QStringLiteral("color: red"));
    chkModifyOldText = new QCheckBox(QStringLiteral("同时修改原文字"), this);
    chkModifyOldText->setObjectName(QStringLiteral("chkModifyOldText"));
    // Stays hidden until the first dot label is double-clicked; updateEditability still reads its
    // state while it is hidden.
    chkModifyOldText->hide();
    lblEditOldText = new QLabel(QStringLiteral("."), this);
    lblEditOldText->setObjectName(QStringLiteral("lblEditOldText"));
    lblEditOldText->setToolTip(QStringLiteral("同时修改原文字"));
    lblDeveloper = new QLabel(QStringLiteral("."), this);
    lblDeveloper->setObjectName(QStringLiteral("lblDeveloper"));
    lblDeveloper->setToolTip(QStringLiteral("打开开发者维护窗口"));
    // QLabel emits no double-click signal, so both dots route their double-clicks through this
    // window's eventFilter.
    for (QLabel *dot : {lblEditOldText, lblDeveloper}) {
        dot->setStyleSheet(QStringLiteral("color: grey; font-size: 9px"));
        dot->installEventFilter(this);
    }
    auto *top = new QHBoxLayout;
    top->addWidget(lblHint);
    top->addWidget(chkModifyOldText);
    top->addStretch();
    top->addWidget(lblEditOldText);
    top->addWidget(lblDeveloper);

    sg = new QTableWidget(0, 5, this);
    sg->setObjectName(QStringLiteral("sg"));
    sg->setHorizontalHeaderLabels(
        {QStringLiteral("序号"), QStringLiteral("字段名"), QStringLiteral("显示数据模块（双击复制）"),
         QStringLiteral("原文字（双击此列恢复右侧新文字）"), QStringLiteral("新文字（该列可编辑）")});
    sg->setColumnWidth(ColNumber, 60);
    sg->setColumnWidth(ColSnippet, 350);
    sg->setColumnWidth(ColOld, 300);
    sg->setColumnWidth(ColNew, 300);
    // The hidden field column is what btnSaveClick sends as the key of each row.
    sg->setColumnHidden(ColField, true);
    sg->verticalHeader()->hide();
    sg->verticalHeader()->setDefaultSectionSize(30);
    sg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Any key press starts editing, but only cells that updateEditability made editable accept it.
    sg->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);

    lblMsg = new QLabel(this);
    lblMsg->setObjectName(QStringLiteral("lblMsg"));
    lblMsg->setStyleSheet(QStringLiteral("color: red"));
    btnSave = new QPushButton(QStringLiteral("保存"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(sg, 1);
    layout->addWidget(lblMsg);
    layout->addWidget(btnSave, 0, Qt::AlignHCenter);

    connect(sg, &QTableWidget::cellDoubleClicked, this, &TfrmTranslate::sgDblClickCell);
    // itemChanged also fires for setItem, setFlags and setForeground. The m_filling check ignores
    // those, and only user edits or restored texts recolour the row.
    connect(sg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (!m_filling)
            updateRowColour(item->row());
    });
    connect(chkModifyOldText, &QCheckBox::toggled, this, &TfrmTranslate::updateEditability);
    connect(btnSave, &QPushButton::clicked, this, &TfrmTranslate::btnSaveClick);
}

bool TfrmTranslate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == lblEditOldText) {
            lblEditOldTextDblClick();
            return true;
        }
        if (watched == lblDeveloper) {
            lblDeveloperDblClick();
            return true;
        }
    }
    return TfrmBase::eventFilter(watched, event);
}

void TfrmTranslate::FormShow()
{
    const QList<InterfaceTexts::Row> rows = m_texts.Load();
    m_filling = true;
    sg->setRowCount(0);
    // Setting the count to zero first deletes every old item, so no cells from an earlier load
    // remain.
    sg->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const InterfaceTexts::Row &row = rows.at(r);
        // The cells must follow the Column enum order. For the first row the number cell reads
        // "1".
        const QStringList cells = {QString::number(r + 1), row.column, InterfaceTexts::Snippet(row.column), row.oldText,
                                   row.newText};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells.at(c));
            item->setTextAlignment(c == ColNumber ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
            sg->setItem(r, c, item);
        }
    }
    m_filling = false;
    // Flags and colours are applied after the guard is cleared; both helpers raise the guard
    // themselves around their changes.
    updateEditability();
    for (int r = 0; r < sg->rowCount(); ++r)
        updateRowColour(r);
}

void TfrmTranslate::updateEditability()
{
    const bool oldTextsToo = chkModifyOldText->isChecked();
    m_filling = true;
    for (int r = 0; r < sg->rowCount(); ++r) {
        for (int c = 0; c < sg->columnCount(); ++c) {
            QTableWidgetItem *item = sg->item(r, c);
            if (item == nullptr)
                continue;
            // By default only the new text is editable. In the old-text mode the snippet and old
            // text become editable too, while the number and field columns never are.
            const bool editable = c == ColNew || (oldTextsToo && (c == ColSnippet || c == ColOld));
            item->setFlags(editable ? (item->flags() | Qt::ItemIsEditable) : (item->flags() & ~Qt::ItemIsEditable));
        }
    }
    m_filling = false;
}

void TfrmTranslate::updateRowColour(int row)
{
    const QTableWidgetItem *oldItem = sg->item(row, ColOld);
    const QTableWidgetItem *newItem = sg->item(row, ColNew);
    if (oldItem == nullptr || newItem == nullptr)
        return;
    const bool changed = oldItem->text() != newItem->text();
    // The guard is raised because setForeground emits itemChanged, which would otherwise call this
    // method again.
    m_filling = true;
    // The loop starts at the field column, so the number column never turns red.
    for (int c = ColField; c <= ColNew; ++c) {
        if (QTableWidgetItem *item = sg->item(row, c))
            item->setForeground(changed ? QBrush(Qt::red) : QBrush());
    }
    m_filling = false;
}

void TfrmTranslate::sgDblClickCell(int row, int column)
{
    QTableWidgetItem *item = sg->item(row, column);
    if (item == nullptr)
        return;
    if (column == ColSnippet) {
        QGuiApplication::clipboard()->setText(item->text());
        lblMsg->setText(QStringLiteral("已复制 ") + item->text());
    } else if (column != ColNew) {
        if (QTableWidgetItem *newItem = sg->item(row, ColNew); newItem != nullptr && sg->item(row, ColOld) != nullptr)
            newItem->setText(sg->item(row, ColOld)->text());
    }
}

void TfrmTranslate::btnSaveClick()
{
    QList<InterfaceTexts::Row> rows;
    for (int r = 0; r < sg->rowCount(); ++r) {
        // A missing cell reads as an empty string, so every row is saved even if some of its cells
        // are absent.
        auto text = [this, r](int c) { return sg->item(r, c) != nullptr ? sg->item(r, c)->text() : QString(); };
        rows.append({text(ColField), text(ColOld), text(ColNew)});
    }
    // The second argument passes the old-text mode, so old texts are saved as well only while the
    // box is checked.
    if (m_texts.Save(rows, chkModifyOldText->isChecked()))
        m_context.prompter.ShowTips(InterfaceTexts::SavedText());
    else
        m_context.prompter.ShowTips(InterfaceTexts::SaveFailedText());
}

void TfrmTranslate::lblEditOldTextDblClick()
{
    // Each double-click flips the check box between hidden and shown.
    chkModifyOldText->setVisible(chkModifyOldText->isHidden());
}

void TfrmTranslate::lblDeveloperDblClick()
{
    // While tries are refused the code is not even asked for.
    if (m_guard.LockedOut()) {
        m_context.prompter.ShowError(MaintenanceCodeGuard::LockedOutText(m_guard.MinutesLeft()));
        return;
    }
    QString typed;
    if (!m_context.prompter.GetPassword(QStringLiteral("请输入"), QStringLiteral("密码"), &typed))
        return;
    switch (m_guard.Check(typed)) {
    case MaintenanceCodeGuard::Result::Accepted:
        break;
    case MaintenanceCodeGuard::Result::Wrong:
        m_context.prompter.ShowError(QStringLiteral("密码错误"));
        return;
    case MaintenanceCodeGuard::Result::LockedOut:
        m_context.prompter.ShowError(MaintenanceCodeGuard::LockedOutText(m_guard.MinutesLeft()));
        return;
    case MaintenanceCodeGuard::Result::Unavailable:
        return; // already reported
    }
    // The developer window is created once, owned by this window, and reused; later accepted codes
    // only bring it to the front.
    if (m_developer == nullptr)
        m_developer = new TfrmDeveloper(m_context, this);
    m_developer->show();
    m_developer->raise();
    m_developer->activateWindow();
}
