/*
 * A modal dialog that opens one template file for editing. It loads the file into the Document and
 * builds the toolbar, Canvas, field tree, diagnostics text and property panels around the shared
 * Document and QUndoStack. It turns toolbar, canvas and field-tree requests into undo commands.
 * Each change of the undo stack's index restarts a 300 ms timer that re-checks expressions, fonts
 * and a prepared layout against the data. The stack's clean state tracks saving: save marks it
 * clean, and closing with changes asks whether to save or rolls back to the saved state.
 */
#include "platform/report/DesignerFrm.h"

#include "platform/prompt/Prompter.h"
#include "platform/report/DesignerCanvas.h"
#include "platform/report/DesignerCommands.h"
#include "platform/report/DesignerPanels.h"
#include "platform/report/PreviewFrm.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"
#include "platform/report/ReportLayout.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Copied objects travel as a small template of our own format, so they keep everything they have.
const QString kItemsMimeType = QStringLiteral("application/x-qelvaro-report-items");
// The first entry means fit to width. Every other entry must end in a percent sign, which
// applyZoom chops off before reading the number.
const QStringList kZoomChoices = {QStringLiteral("适合宽度"), QStringLiteral("50%"),  QStringLiteral("75%"),
                                  QStringLiteral("100%"),     QStringLiteral("150%"), QStringLiteral("200%"),
                                  QStringLiteral("300%")};
constexpr int kDefaultZoom = 0; // fit width

// A new receipt: one third of an A4 sheet, one row per line of "d".
Report::Template NewTemplate(const QString &name)
{
    Report::Template report;
    report.name = name;
    report.page.width = 210;
    report.page.height = 99;
    Report::Band band;
    band.kind = Report::BandKind::MasterData;
    band.dataset = QStringLiteral("d");
    band.height = 10;
    report.bands.append(band);
    return report;
}

// Syntax errors of one expression slot, and the fields it names that the data does not have.
void CheckSlot(const ReportData &data, const QString &where, const ReportText &parsed, const QStringList &errors,
               QStringList *out, QStringList *unknownFields)
{
    // Each syntax error is reported prefixed with its location. Each field reference is then
    // checked: a missing data set is reported per reference, and an unknown field is also added to
    // unknownFields so that the engine's matching message can be dropped later.
    for (const QString &error : errors)
        out->append(where + QStringLiteral("：") + error);
    for (const auto &[set, field] : parsed.fieldReferences()) {
        const QueryResult *rows = data.find(set);
        const QString reference = set + QStringLiteral(".\"") + field + QLatin1Char('"');
        if (rows == nullptr) {
            out->append(where + QStringLiteral("：没有数据集 ") + set);
        } else if (rows->fieldIndex(field) < 0) {
            out->append(where + QStringLiteral("：未知字段 ") + reference);
            unknownFields->append(reference);
        }
    }
}

// Checks a whole text with [ ... ] expressions, as text and QR-code objects hold.
void CheckText(const ReportData &data, const QString &where, const QString &text, QStringList *out,
               QStringList *unknownFields)
{
    QStringList errors;
    const ReportText parsed = ReportText::parse(text, &errors);
    CheckSlot(data, where, parsed, errors, out, unknownFields);
}

// Checks an attribute value, which is parsed by parseAttribute rather than as text.
void CheckAttribute(const ReportData &data, const QString &where, const QString &value, QStringList *out,
                    QStringList *unknownFields)
{
    QStringList errors;
    const ReportText parsed = ReportText::parseAttribute(value, &errors);
    CheckSlot(data, where, parsed, errors, out, unknownFields);
}

} // namespace

TfrmDesigner::TfrmDesigner(const QString &templatePath, const ReportData &reportData, Report::PrintService &printer,
                           Prompter &prompter, QWidget *parent)
    : QDialog(parent)
    , m_path(templatePath)
    , m_data(reportData)
    , m_printer(printer)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmDesigner"));
    setModal(true);
    resize(1280, 800);
    // The template is loaded before the UI is built, so the canvas and panels are created over the
    // loaded document.
    loadTemplate();
    buildUi();

    m_diagnosticsTimer.setSingleShot(true);
    m_diagnosticsTimer.setInterval(300); // after a drag or typing pauses, not at every step
    connect(&m_diagnosticsTimer, &QTimer::timeout, this, &TfrmDesigner::refreshDiagnostics);
    // Every push, undo or redo restarts the timer, so a burst of changes leads to a single check
    // after the last one.
    connect(&m_undo, &QUndoStack::indexChanged, &m_diagnosticsTimer, qOverload<>(&QTimer::start));
    // The title's asterisk follows the stack's clean state.
    connect(&m_undo, &QUndoStack::cleanChanged, this, &TfrmDesigner::updateTitle);
    connect(&m_document, &Designer::Document::selectionChanged, this, &TfrmDesigner::updateActions);
    connect(&m_document, &Designer::Document::structureChanged, this, &TfrmDesigner::updateActions);
    // Selecting any object brings the object tab to the front.
    connect(&m_document, &Designer::Document::selectionChanged, this, [this] {
        if (!m_document.selectedItems().isEmpty())
            m_tabs->setCurrentIndex(0);
    });

    // Starts with a band selected (the selected one, the master data band, or the first in print
    // order), so inserts and the band panel have a target from the start.
    const int band = targetBand();
    m_document.select({}, band >= 0 ? m_document.bandId(band) : -1);
    updateTitle();
    updateActions();
    // The first check runs at once rather than waiting for the timer.
    refreshDiagnostics();
}

TfrmDesigner::~TfrmDesigner()
{
    // The views hold on to the document and the undo stack, which are gone before QWidget deletes the
    // children; a view losing focus on the way out must not find them missing, and the stack's last
    // signals (it clears itself when destroyed) must not reach a dialog half taken apart.
    m_diagnosticsTimer.stop();
    m_undo.disconnect();
    m_document.disconnect();
    // The direct children are deleted here, while the document and undo stack still exist, so
    // QWidget's own cleanup later finds none left.
    const QList<QWidget *> children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

// There are three cases. An unreadable file makes the dialog read-only and shows the error, yet
// whatever read.report holds is still loaded. A missing file starts a new template named after the
// file's base name, so receipt.xml gives receipt. A newer format makes the dialog read-only
// without a message; the reason appears only when saving is tried.
void TfrmDesigner::loadTemplate()
{
    const Report::ReadResult read = Report::ReadTemplate(m_path);
    Report::Template report = read.report;
    if (!read.error.isEmpty()) {
        // Saving over a file we could not read would lose it.
        m_readOnly = true;
        m_readOnlyNote = QStringLiteral("文件无法读取");
        m_readOnlyReason = QStringLiteral("模板文件无法读取，为免覆盖原文件，不能保存：") + read.error;
        m_prompter.ShowError(QStringLiteral("模板文件无法读取：") + read.error);
    } else if (!read.exists) {
        report = NewTemplate(QFileInfo(m_path).completeBaseName());
    } else if (report.newerVersion) {
        m_readOnly = true;
        m_readOnlyNote = QStringLiteral("由更新版本的程序保存");
        m_readOnlyReason = QStringLiteral("该模板由更新版本的程序保存（格式版本 %1），在此版本中只能查看和预览，"
                                          "不能保存。")
                               .arg(report.formatVersion);
    }
    m_document.reset(report);
}

void TfrmDesigner::buildUi()
{
    auto *toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("toolBar"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Creates an action owned by the dialog, sets its objectName for lookup, and adds it to the
    // toolbar.
    auto action = [this, toolBar](const char *name, const QString &text, const QString &tip) {
        auto *a = new QAction(text, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(tip);
        toolBar->addAction(a);
        return a;
    };

    m_save = action("actSave", QStringLiteral("保存"), QStringLiteral("保存模板 (Ctrl+S)"));
    m_save->setShortcut(QKeySequence::Save);
    connect(m_save, &QAction::triggered, this, &TfrmDesigner::save);
    // Fixed captions: the stack's own actions put the step into the caption, which widens the button
    // and shifts every button after it under the pointer. The step goes into the tooltip instead.
    QAction *undo = action("actUndo", QStringLiteral("撤销"), QStringLiteral("撤销 (Ctrl+Z)"));
    undo->setShortcut(QKeySequence::Undo);
    // The initial enabled state is set by hand, because the stack's signals only fire on change.
    undo->setEnabled(m_undo.canUndo());
    connect(undo, &QAction::triggered, &m_undo, &QUndoStack::undo);
    connect(&m_undo, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(&m_undo, &QUndoStack::undoTextChanged, undo, [undo](const QString &step) {
        undo->setToolTip(step.isEmpty() ? QStringLiteral("撤销 (Ctrl+Z)")
                                        : QStringLiteral("撤销%1 (Ctrl+Z)").arg(step));
    });
    QAction *redo = action("actRedo", QStringLiteral("重做"), QStringLiteral("重做 (Ctrl+Y)"));
    // Ctrl+Y is added beside the platform's Redo key, which is not Ctrl+Y everywhere.
    redo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    redo->setEnabled(m_undo.canRedo());
    connect(redo, &QAction::triggered, &m_undo, &QUndoStack::redo);
    connect(&m_undo, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
    connect(&m_undo, &QUndoStack::redoTextChanged, redo, [redo](const QString &step) {
        redo->setToolTip(step.isEmpty() ? QStringLiteral("重做 (Ctrl+Y)")
                                        : QStringLiteral("重做%1 (Ctrl+Y)").arg(step));
    });
    toolBar->addSeparator();

    const QList<QPair<Report::ItemKind, const char *>> inserts = {{Report::ItemKind::Text, "actInsertText"},
                                                                  {Report::ItemKind::Image, "actInsertImage"},
                                                                  {Report::ItemKind::Line, "actInsertLine"},
                                                                  {Report::ItemKind::Rect, "actInsertRect"},
                                                                  {Report::ItemKind::QrCode, "actInsertQrCode"}};
    // One insert action per item kind. These and paste go into m_editActions, which updateActions
    // enables only while there is a band to insert into.
    for (const auto &[kind, name] : inserts) {
        QAction *insert = action(name, Designer::ItemKindTitle(kind),
                                 QStringLiteral("在选中的区域里插入%1").arg(Designer::ItemKindTitle(kind)));
        // kind is copied into the lambda, so each action inserts its own kind.
        connect(insert, &QAction::triggered, this, [this, k = kind] { insertItem(k); });
        m_editActions.append(insert);
    }
    toolBar->addSeparator();
    m_delete = action("actDelete", QStringLiteral("删除"), QStringLiteral("删除选中的对象 (Delete)"));
    connect(m_delete, &QAction::triggered, this, &TfrmDesigner::deleteSelection);
    m_cut = action("actCut", QStringLiteral("剪切"), QStringLiteral("剪切 (Ctrl+X)"));
    connect(m_cut, &QAction::triggered, this, &TfrmDesigner::cutSelection);
    m_copy = action("actCopy", QStringLiteral("复制"), QStringLiteral("复制 (Ctrl+C)"));
    connect(m_copy, &QAction::triggered, this, &TfrmDesigner::copySelection);
    QAction *pasteAction = action("actPaste", QStringLiteral("粘贴"), QStringLiteral("粘贴到选中的区域 (Ctrl+V)"));
    connect(pasteAction, &QAction::triggered, this, &TfrmDesigner::paste);
    m_editActions.append(pasteAction);
    toolBar->addSeparator();
    QAction *preview = action("actPreview", QStringLiteral("预览"), QStringLiteral("用当前数据预览"));
    connect(preview, &QAction::triggered, this, &TfrmDesigner::showPreview);
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(QStringLiteral("缩放 "), toolBar));
    m_zoom = new QComboBox(toolBar);
    m_zoom->setObjectName(QStringLiteral("cbbZoom"));
    m_zoom->addItems(kZoomChoices);
    m_zoom->setCurrentIndex(kDefaultZoom);
    toolBar->addWidget(m_zoom);
    connect(m_zoom, &QComboBox::currentIndexChanged, this, &TfrmDesigner::applyZoom);

    m_canvas = new Designer::Canvas(m_document, m_undo, this);
    m_canvas->setReadOnly(m_readOnly);
    // Runs once by hand because the combo box's index was set before it was connected, and
    // applyZoom needs m_canvas, which only exists from here on.
    applyZoom();
    m_itemPanel = new Designer::ItemPanel(m_document, m_undo);
    m_bandPanel = new Designer::BandPanel(m_document, m_undo, m_data.names());
    m_pagePanel = new Designer::PagePanel(m_document, m_undo);
    // When read-only, the panels are disabled as a whole; the canvas is switched with setReadOnly
    // instead.
    for (QWidget *panel : std::initializer_list<QWidget *>{m_itemPanel, m_bandPanel, m_pagePanel})
        panel->setEnabled(!m_readOnly);
    auto *itemScroll = new QScrollArea;
    itemScroll->setWidget(m_itemPanel);
    itemScroll->setWidgetResizable(true);
    m_tabs = new QTabWidget;
    m_tabs->setObjectName(QStringLiteral("tabProperties"));
    m_tabs->addTab(itemScroll, QStringLiteral("对象"));
    m_tabs->addTab(m_bandPanel, QStringLiteral("区域"));
    m_tabs->addTab(m_pagePanel, QStringLiteral("页面"));

    m_fields = new Designer::FieldTree(m_data);
    // Plain text rather than a list: messages name the object and the problem, and wrap to be read whole.
    m_diagnostics = new QPlainTextEdit;
    m_diagnostics->setObjectName(QStringLiteral("txtDiagnostics"));
    m_diagnostics->setReadOnly(true);
    auto *checks = new QWidget;
    auto *checksLayout = new QVBoxLayout(checks);
    checksLayout->setContentsMargins(0, 0, 0, 0);
    checksLayout->addWidget(new QLabel(QStringLiteral("检查结果")));
    checksLayout->addWidget(m_diagnostics);
    auto *left = new QSplitter(Qt::Vertical);
    left->addWidget(m_fields);
    left->addWidget(checks);
    left->setSizes({450, 250});

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(m_canvas);
    splitter->addWidget(m_tabs);
    // Only the canvas grows with the dialog; the field column and the property tabs keep their
    // sizes.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 740, 320});

    auto *saveButton = new QPushButton(QStringLiteral("保存"));
    saveButton->setObjectName(QStringLiteral("btnSave"));
    saveButton->setAutoDefault(false);
    connect(saveButton, &QPushButton::clicked, this, &TfrmDesigner::save);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"));
    closeButton->setObjectName(QStringLiteral("btnClose"));
    closeButton->setAutoDefault(false);
    connect(closeButton, &QPushButton::clicked, this, &TfrmDesigner::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(
        QStringLiteral("方向键移动 0.1 mm，Ctrl+方向键 1 mm，Shift+方向键改变大小；拖动时按住 Alt 不对齐网格")));
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(closeButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(toolBar);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    // Enter confirms the field it is typed in; it must not press some button of the dialog.
    for (QPushButton *button : findChildren<QPushButton *>())
        button->setAutoDefault(false);

    connect(m_canvas, &Designer::Canvas::deleteRequested, this, &TfrmDesigner::deleteSelection);
    connect(m_canvas, &Designer::Canvas::copyRequested, this, &TfrmDesigner::copySelection);
    connect(m_canvas, &Designer::Canvas::cutRequested, this, &TfrmDesigner::cutSelection);
    connect(m_canvas, &Designer::Canvas::pasteRequested, this, &TfrmDesigner::paste);
    connect(m_canvas, &Designer::Canvas::editTextRequested, this, [this] {
        m_tabs->setCurrentIndex(0);
        m_itemPanel->focusText();
    });
    connect(m_canvas, &Designer::Canvas::fieldDropped, this, &TfrmDesigner::fieldDropped);
    // Rows without a reference do nothing. For a field row, the data set and field come from the
    // item's UserRole and UserRole + 1 data.
    connect(m_fields, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (!Designer::FieldTree::Reference(item).isEmpty())
            insertField(item->data(0, Qt::UserRole).toString(), item->data(0, Qt::UserRole + 1).toString());
    });
}

void TfrmDesigner::updateTitle()
{
    QString title = QStringLiteral("报表设计器 - ") + QFileInfo(m_path).fileName();
    if (m_readOnly)
        title += QStringLiteral("（只读：%1）").arg(m_readOnlyNote);
    if (isModified())
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

// Insert and paste need a writable template with at least one band. Delete and cut also need a
// selection. Copy needs only a selection, so it works when read-only.
void TfrmDesigner::updateActions()
{
    const bool selected = !m_document.selectedItems().isEmpty();
    for (QAction *edit : std::as_const(m_editActions))
        edit->setEnabled(!m_readOnly && m_document.bandCount() > 0);
    m_delete->setEnabled(!m_readOnly && selected);
    m_cut->setEnabled(!m_readOnly && selected);
    m_copy->setEnabled(selected);
}

// For a fixed choice, fit width is switched off first, then for example "150%" is chopped to "150"
// and gives a zoom of 1.5.
void TfrmDesigner::applyZoom()
{
    const QString choice = m_zoom->currentText();
    const bool fit = choice == kZoomChoices.first();
    m_canvas->setFitWidth(fit);
    if (!fit)
        m_canvas->setZoom(QStringView(choice).chopped(1).toDouble() / 100.0);
}

// The whole list is rebuilt on every run, in this order: page offsets; then bands in print order,
// with their data set, extra rows, and each item's text, image source and print condition; then
// missing fonts; then the diagnostics Report::Prepare produces for the data.
void TfrmDesigner::refreshDiagnostics()
{
    const Report::Template &report = m_document.report();
    QStringList list;
    QStringList unknownFields;
    QStringList missingFonts;
    CheckAttribute(m_data, QStringLiteral("页面 水平偏移"), report.page.offsetX, &list, &unknownFields);
    CheckAttribute(m_data, QStringLiteral("页面 垂直偏移"), report.page.offsetY, &list, &unknownFields);
    for (int index : m_document.printOrder()) {
        const Report::Band &band = report.bands.at(index);
        const QString bandTitle = Designer::BandKindTitle(band.kind);
        if (band.kind == Report::BandKind::MasterData && m_data.find(band.dataset) == nullptr)
            list.append(bandTitle + QStringLiteral("：没有数据集 ") + band.dataset);
        CheckAttribute(m_data, bandTitle + QStringLiteral(" 补空行"), band.extraRows, &list, &unknownFields);
        for (qsizetype i = 0; i < band.items.size(); ++i) {
            const Report::Item &item = band.items.at(i);
            // An unnamed item is named by its kind and its 1-based position, so the third item of
            // a band, if unnamed and a text, shows as the text kind title followed by 3.
            const QString where =
                bandTitle + QLatin1Char(' ') +
                (item.name.isEmpty() ? Designer::ItemKindTitle(item.kind) + QString::number(i + 1) : item.name);
            if (item.kind == Report::ItemKind::QrCode)
                CheckText(m_data, where, item.text, &list, &unknownFields);
            if (item.kind == Report::ItemKind::Text) {
                CheckText(m_data, where, item.text, &list, &unknownFields);
                // Each missing family is listed once, however many items use it.
                if (!QFontDatabase::hasFamily(item.font.family) && !missingFonts.contains(item.font.family))
                    missingFonts.append(item.font.family);
            }
            if (item.kind == Report::ItemKind::Image)
                CheckAttribute(m_data, where + QStringLiteral(" 图像来源"), item.source, &list, &unknownFields);
            if (!item.printWhen.trimmed().isEmpty()) {
                // A print condition is checked as an attribute that starts with '='; the '=' is
                // added when it is missing.
                const QString condition =
                    item.printWhen.startsWith(QLatin1Char('=')) ? item.printWhen : QStringLiteral("=") + item.printWhen;
                CheckAttribute(m_data, where + QStringLiteral(" 打印条件"), condition, &list, &unknownFields);
            }
        }
    }
    // The fallback is the default family if it is installed, otherwise a generic label. A missing
    // family that equals the fallback is not reported.
    const QString fallback = QFontDatabase::hasFamily(Report::kDefaultFontFamily) ? Report::kDefaultFontFamily
                                                                                  : QStringLiteral("系统默认字体");
    for (const QString &family : std::as_const(missingFonts)) {
        if (family != fallback)
            list.append(QStringLiteral("本机没有字体“%1”，将以%2代替").arg(family, fallback));
    }
    // What the engine met laying the template out over the data; unknown fields are already listed with
    // the object that names them.
    for (const QString &message : Report::Prepare(report, m_data).diagnostics) {
        bool known = false;
        // An engine message is dropped only if it is exactly "unknown field " followed by a
        // reference already listed with its object.
        for (const QString &field : std::as_const(unknownFields))
            known = known || message == QStringLiteral("unknown field ") + field;
        if (!known)
            list.append(QStringLiteral("预览：") + message);
    }
    // The same message coming from several slots appears only once.
    list.removeDuplicates();
    m_diagnosticList = list;
    m_diagnostics->setPlainText(list.isEmpty() ? QStringLiteral("没有发现问题。") : list.join(QLatin1Char('\n')));
}

void TfrmDesigner::commitPendingEdit()
{
    // A number typed but not yet confirmed with Enter still counts.
    for (QWidget *w = focusWidget(); w != nullptr && w != this; w = w->parentWidget()) {
        // Only the nearest spin box among the focus widget and its parents is committed. Its typed
        // text is applied before the document is saved, previewed or the dialog closes.
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            spin->interpretText();
            break;
        }
    }
}

// Returns false without writing when read-only or when writing fails. On success, the current undo
// index becomes the clean one, which drops the title's asterisk, and m_saved makes the dialog end
// as Accepted.
bool TfrmDesigner::save()
{
    commitPendingEdit();
    if (m_readOnly) {
        m_prompter.ShowError(m_readOnlyReason);
        return false;
    }
    QString error;
    if (!Report::WriteTemplate(m_document.report(), m_path, &error)) {
        m_prompter.ShowError(QStringLiteral("模板保存失败：") + error);
        return false;
    }
    m_undo.setClean();
    m_saved = true;
    updateTitle();
    return true;
}

// Unsaved changes in a writable template prompt a question. Cancel keeps the dialog open. Yes
// closes only if the save succeeds. No rolls the stack back to the clean index when one exists. A
// template saved at any point in the session closes as Accepted, even if later changes were
// discarded.
void TfrmDesigner::reject()
{
    commitPendingEdit();
    if (isModified() && !m_readOnly) {
        const Prompter::Choice choice = m_prompter.AskYesNoCancel(QStringLiteral("模板已修改，是否保存？"));
        if (choice == Prompter::Choice::Cancel)
            return;
        if (choice == Prompter::Choice::Yes) {
            if (!save())
                return;
        } else if (m_undo.cleanIndex() >= 0) {
            // Discarded: whoever looks at the template afterwards sees what is on disk.
            m_undo.setIndex(m_undo.cleanIndex());
        }
    }
    done(m_saved ? QDialog::Accepted : QDialog::Rejected);
}

// The selected band, else the first master data band, else the first band in print order, or -1
// when there are no bands.
int TfrmDesigner::targetBand() const
{
    const int selected = m_document.bandIndex(m_document.selectedBand());
    if (selected >= 0)
        return selected;
    const int master = m_document.findBand(Report::BandKind::MasterData);
    if (master >= 0)
        return master;
    const QList<int> order = m_document.printOrder();
    return order.isEmpty() ? -1 : order.first();
}

// Steps 5 mm to the right while another item's top-left corner lies within 0.5 mm of the spot in
// both x and y. Past the page width minus 5 mm it wraps back to the starting x, 2 mm lower. For
// example, with items at (0,0) and (5,0), wanted (0,0) gives (10,0). After 200 tries it returns
// wanted.
QPointF TfrmDesigner::freeSpot(int band, QPointF wanted) const
{
    const QList<Report::Item> &items = m_document.band(band).items;
    QPointF spot = wanted;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const bool taken = std::any_of(items.cbegin(), items.cend(), [&spot](const Report::Item &item) {
            return std::abs(item.x - spot.x()) < 0.5 && std::abs(item.y - spot.y()) < 0.5;
        });
        if (!taken)
            return spot;
        // Side by side along the band, as the fields of a receipt line sit.
        spot.rx() += 5;
        if (spot.x() > m_document.report().page.width - 5)
            spot = QPointF(wanted.x(), spot.y() + 2);
    }
    return wanted;
}

// The items are appended after the band's current items, with fresh ids and consecutive indices,
// as one undo step. push runs redo at once, so the new ids exist when select checks them;
// selecting them also selects their band.
void TfrmDesigner::addItems(int band, QList<Report::Item> items, const QString &text)
{
    QList<Designer::PlacedItem> placed;
    QList<int> ids;
    int index = static_cast<int>(m_document.band(band).items.size());
    for (const Report::Item &item : items) {
        const int id = m_document.newId();
        placed.append({m_document.bandId(band), index++, id, item});
        ids.append(id);
    }
    m_undo.push(new Designer::ItemsCommand(m_document, Designer::ItemsCommand::Action::Add, placed, text));
    m_document.select(ids);
}

// Default sizes are capped by the band height so that a new object fits a short band. In a 3 mm
// band, a text item is 30 × 3 and a QR code is 3 × 3. A new line is horizontal, with h = 0.
void TfrmDesigner::insertItem(Report::ItemKind kind)
{
    if (m_readOnly)
        return;
    const int band = targetBand();
    if (band < 0) {
        m_prompter.ShowTips(QStringLiteral("请先在“区域”页添加一个区域。"));
        return;
    }
    const double bandHeight = m_document.band(band).height;
    Report::Item item;
    item.kind = kind;
    item.name = m_document.newItemName(kind);
    switch (kind) {
    case Report::ItemKind::Text:
        item.w = 30;
        item.h = std::min(5.0, bandHeight);
        break;
    case Report::ItemKind::Image:
        item.w = 20;
        item.h = std::min(15.0, bandHeight);
        break;
    case Report::ItemKind::Line:
        item.w = 50;
        item.h = 0;
        break;
    case Report::ItemKind::Rect:
        item.w = 30;
        item.h = std::min(10.0, bandHeight);
        break;
    case Report::ItemKind::QrCode:
        item.w = std::min(20.0, bandHeight);
        item.h = item.w;
        break;
    }
    const QPointF spot = freeSpot(band, QPointF(0, 0));
    item.x = spot.x();
    item.y = spot.y();
    // The end point is set from w/h, so a line placed at (0,0) ends at (50,0), consistent with its
    // extent.
    item.x2 = item.x + item.w;
    item.y2 = item.y + item.h;
    addItems(band, {item}, QStringLiteral("插入%1").arg(Designer::ItemKindTitle(kind)));
    // Objects that hold text open their text field straight away, ready for typing.
    if (kind == Report::ItemKind::Text || kind == Report::ItemKind::QrCode) {
        m_tabs->setCurrentIndex(0);
        m_itemPanel->focusText();
    }
}

// If exactly one text or QR-code object is selected, the reference goes into its text through the
// panel. Otherwise a new text item holding just the reference is placed in the target band. Data
// set d and field Name give [d."Name"].
void TfrmDesigner::insertField(const QString &dataSet, const QString &field)
{
    if (m_readOnly)
        return;
    const QString reference = QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
    const QList<int> &selected = m_document.selectedItems();
    if (selected.size() == 1 && Designer::HasText(*m_document.item(selected.first()))) {
        m_itemPanel->insertIntoText(reference);
        return;
    }
    const int band = targetBand();
    if (band < 0)
        return;
    Report::Item item;
    item.kind = Report::ItemKind::Text;
    item.name = m_document.newItemName(item.kind);
    item.text = reference;
    item.w = 30;
    item.h = std::min(5.0, m_document.band(band).height);
    const QPointF spot = freeSpot(band, QPointF(0, 0));
    item.x = spot.x();
    item.y = spot.y();
    addItems(band, {item}, QStringLiteral("插入字段"));
}

// A drop on a text or QR-code object appends the reference to its text as an unmerged step, with
// an empty key. A drop elsewhere inside a band creates a text item at the drop point, rounded to
// whole millimetres and kept at 0 or more; 12.6 mm right and -1.2 mm down from the band's origin
// gives (13, 0). A drop outside every band does nothing.
void TfrmDesigner::fieldDropped(const QString &reference, const QPointF &scenePos)
{
    const int target = m_canvas->itemAt(scenePos);
    if (target >= 0 && Designer::HasText(*m_document.item(target))) {
        Report::Item after = *m_document.item(target);
        after.text += reference;
        m_undo.push(new Designer::ChangeItemsCommand(m_document, {{target, *m_document.item(target), after}},
                                                     QStringLiteral("插入字段"), QString()));
        m_document.select({target});
        return;
    }
    const int band = m_canvas->bandAt(scenePos);
    if (band < 0)
        return;
    const QPointF local = scenePos - m_canvas->bandOrigin(band);
    Report::Item item;
    item.kind = Report::ItemKind::Text;
    item.name = m_document.newItemName(item.kind);
    item.text = reference;
    item.w = 30;
    item.h = std::min(5.0, m_document.band(band).height);
    item.x = std::max(0.0, std::round(local.x()));
    item.y = std::max(0.0, std::round(local.y()));
    addItems(band, {item}, QStringLiteral("插入字段"));
}

// Collect reads the selected items' places and contents now, so undo restores them where they
// were. Removing them then prunes the selection.
void TfrmDesigner::deleteSelection()
{
    if (m_readOnly || m_document.selectedItems().isEmpty())
        return;
    m_undo.push(new Designer::ItemsCommand(m_document, Designer::ItemsCommand::Action::Remove,
                                           Designer::ItemsCommand::Collect(m_document, m_document.selectedItems()),
                                           QStringLiteral("删除对象")));
}

// All selected items go into one band of a throwaway template, in selection order, keeping their
// band-relative coordinates. The paste counter restarts, so the first paste of this copy is offset
// by 2 mm.
void TfrmDesigner::copySelection()
{
    if (m_document.selectedItems().isEmpty())
        return;
    Report::Template clip;
    Report::Band band;
    for (int id : m_document.selectedItems())
        band.items.append(*m_document.item(id));
    clip.bands.append(band);
    auto *mime = new QMimeData;
    mime->setData(kItemsMimeType, Report::SerializeTemplate(clip));
    QGuiApplication::clipboard()->setMimeData(mime);
    m_pasteCount = 0;
}

void TfrmDesigner::cutSelection()
{
    if (m_readOnly)
        return;
    // The copy has to happen before the delete, because removing the items empties the selection.
    copySelection();
    deleteSelection();
}

// Each paste since the last copy shifts the items 2 mm further: +2 mm on both axes the first time,
// +4 mm the second. A name that is empty or already taken, including names given earlier in this
// same paste, is replaced by newItemName. Everything goes into the target band as one step.
void TfrmDesigner::paste()
{
    if (m_readOnly)
        return;
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    if (mime == nullptr || !mime->hasFormat(kItemsMimeType))
        return;
    const Report::ReadResult read = Report::ParseTemplate(mime->data(kItemsMimeType));
    const int band = targetBand();
    // Clipboard data that fails to parse, or having no band, pastes nothing.
    if (!read.error.isEmpty() || band < 0)
        return;
    // Each paste lands a little further down and right, so copies never hide their original.
    ++m_pasteCount;
    const double offset = 2.0 * m_pasteCount;
    QList<Report::Item> items;
    QStringList taken;
    for (const Report::Band &existing : m_document.report().bands) {
        for (const Report::Item &item : existing.items)
            taken.append(item.name);
    }
    for (const Report::Band &copied : read.report.bands) {
        for (Report::Item item : copied.items) {
            Designer::MoveItem(item, offset, offset);
            if (item.name.isEmpty() || taken.contains(item.name))
                item.name = m_document.newItemName(item.kind, taken);
            taken.append(item.name);
            items.append(item);
        }
    }
    if (!items.isEmpty())
        addItems(band, items, QStringLiteral("粘贴"));
}

// Pending edits are committed first. The preview then gets a layout prepared from the current
// document and data, its pagesPrinted signal is forwarded, and exec blocks until the preview
// closes.
void TfrmDesigner::showPreview()
{
    commitPendingEdit();
    TfrmPreview preview(Report::Prepare(m_document.report(), m_data), m_printer, m_prompter, this);
    connect(&preview, &TfrmPreview::pagesPrinted, this, &TfrmDesigner::pagesPrinted);
    preview.exec();
}
