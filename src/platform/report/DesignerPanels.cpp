/*
 * Builds the designer's three property panels and its field tree, each of which edits the shared
 * Document only by pushing undo commands and redraws from the Document's change signals. ItemPanel
 * is driven by a static table of Property rows, each with a getter, a setter and an editor kind;
 * it creates every editor once and shows only the rows that fit the kind of the single selected
 * object. Each user edit copies the current object, band or page, applies one change, and pushes a
 * command only when the copy differs; the key passed with it identifies the field being edited.
 * Loading back into the widgets blocks their signals or compares first, so it never pushes
 * commands itself. FieldTree offers data set columns for dragging as bracketed references.
 */
#include "platform/report/DesignerPanels.h"

#include "platform/report/DesignerCommands.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportExpression.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

namespace Designer {

// Parses the text only for its error list; the parsed result is thrown away. An empty list means
// the text parses.
QStringList TextErrors(const QString &text)
{
    QStringList errors;
    ReportText::parse(text, &errors);
    return errors;
}

// Same as TextErrors, but for an attribute value such as a source path or an `=` expression.
QStringList AttributeErrors(const QString &value)
{
    QStringList errors;
    ReportText::parseAttribute(value, &errors);
    return errors;
}

// A blank condition means "always print", so it has no errors. Otherwise it is checked as an
// attribute expression, adding the leading `=` when it was left out: `a > 1` is checked as `=a >
// 1`, and `=a > 1` is checked as typed.
QStringList ConditionErrors(const QString &value)
{
    if (value.trimmed().isEmpty())
        return {};
    return AttributeErrors(value.startsWith(QLatin1Char('=')) ? value : QStringLiteral("=") + value);
}

namespace {

// Starts hidden; ShowErrorList shows it only while there are errors.
QLabel *ErrorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #c00000;"));
    label->setWordWrap(true);
    label->setVisible(false);
    return label;
}

// One error per line. An empty list hides the label again, so the form keeps no blank gap.
void ShowErrorList(QLabel *label, const QStringList &errors)
{
    label->setText(errors.join(QLatin1Char('\n')));
    label->setVisible(!errors.isEmpty());
}

// Two decimals by default; number rows with other precision reset it after creation.
QDoubleSpinBox *MmBox(const QString &name, double minimum, double maximum, double step, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(minimum, maximum);
    box->setDecimals(2);
    box->setSingleStep(step);
    // Committed on Enter or leaving the field: one undo step per value typed, not per keystroke.
    box->setKeyboardTracking(false);
    return box;
}

// Upper-cases the first letter only, e.g. `frameWidth` becomes `FrameWidth`; the rest is untouched
// and an empty key stays empty.
QString Capitalised(const QString &key)
{
    return key.left(1).toUpper() + key.mid(1);
}

} // namespace

// One row of the property table.
struct ItemPanel::Property
{
    // Chooses which widget buildEditor makes, which Row pointer it fills, and how load and
    // showErrors treat the value.
    enum class Editor { Number, Line, Content, Attribute, Condition, Flag, Choice, Colour, Family, Sides };

    // Used in widget object names and, with the object id, as the key passed to the undo command.
    QString key;
    QString label;
    Editor editor = Editor::Line;
    // Bit n set means the row applies to ItemKind n; load hides the row for any other kind.
    unsigned kinds = 0; // bit per Report::ItemKind
    // Values pass through QVariant: double for numbers, QString for text, bool for flags, int for
    // choices and QColor for colours.
    std::function<QVariant(const Report::Item &)> get;
    std::function<void(Report::Item &, const QVariant &)> set;
    QList<QPair<QString, int>> choices;
    // Range, step and decimals are used only by Number editors.
    double minimum = -1000;
    double maximum = 5000;
    double step = 0.1;
    int decimals = 2;
};

// Only the pointers for its property's editor kind are set. The Colour editor uses `line` and the
// Family editor uses `choice`; `error` is set only for Content, Attribute and Condition rows.
struct ItemPanel::Row
{
    const Property *property = nullptr;
    // The widget added to the form, possibly a container around the editor; load hides and shows
    // the form row through it.
    QWidget *field = nullptr; // the form row's widget
    QDoubleSpinBox *number = nullptr;
    QLineEdit *line = nullptr;
    QPlainTextEdit *content = nullptr;
    QCheckBox *flag = nullptr;
    QComboBox *choice = nullptr;
    QCheckBox *sides[4] = {};
    QLabel *error = nullptr;
};

namespace {

using Property = ItemPanel::Property;
using Editor = Property::Editor;
using Item = Report::Item;

// One bit per item kind, the same layout Property::kinds and load test against.
constexpr unsigned kText = 1u << static_cast<int>(Report::ItemKind::Text);
constexpr unsigned kImage = 1u << static_cast<int>(Report::ItemKind::Image);
constexpr unsigned kLine = 1u << static_cast<int>(Report::ItemKind::Line);
constexpr unsigned kRect = 1u << static_cast<int>(Report::ItemKind::Rect);
constexpr unsigned kQr = 1u << static_cast<int>(Report::ItemKind::QrCode);
// Every kind except Line, which is placed by two end points rather than a box.
constexpr unsigned kBoxes = kText | kImage | kRect | kQr;
constexpr unsigned kAll = kBoxes | kLine;
// One letter per frame side in checkbox order: left, top, right, bottom. A frame string lists the
// checked sides in this order, so left plus bottom gives `lb`.
const QString kSides = QStringLiteral("ltrb");

// Keys are ASCII, so Latin-1 is enough; labels hold non-ASCII text and are read as UTF-8.
Property Make(const char *key, const char *label, Editor editor, unsigned kinds,
              std::function<QVariant(const Item &)> get, std::function<void(Item &, const QVariant &)> set)
{
    Property p;
    p.key = QString::fromLatin1(key);
    p.label = QString::fromUtf8(label);
    p.editor = editor;
    p.kinds = kinds;
    p.get = std::move(get);
    p.set = std::move(set);
    return p;
}

// Takes the property by value and returns the changed copy, so it can wrap the result of Make or
// Length.
Property Ranged(Property p, double minimum, double maximum, double step, int decimals)
{
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    p.decimals = decimals;
    return p;
}

Property WithChoices(Property p, QList<QPair<QString, int>> choices)
{
    p.choices = std::move(choices);
    return p;
}

// A length in mm held in `member`.
Property Length(const char *key, const char *label, unsigned kinds, double Item::*member, double minimum = -1000)
{
    return Ranged(Make(
                      key, label, Editor::Number, kinds, [member](const Item &i) { return QVariant(i.*member); },
                      [member](Item &i, const QVariant &v) { i.*member = RoundMm(v.toDouble()); }),
                  minimum, 5000, 0.1, 2);
}

// Toggles a bool inside the text object's font; these rows show only for text objects.
Property Flag(const char *key, const char *label, bool Report::Font::*member)
{
    return Make(
        key, label, Editor::Flag, kText, [member](const Item &i) { return QVariant(i.font.*member); },
        [member](Item &i, const QVariant &v) { i.font.*member = v.toBool(); });
}

// Like Flag, but the bool is a member of the object itself rather than of its font.
Property ItemFlag(const char *key, const char *label, bool Item::*member)
{
    return Make(
        key, label, Editor::Flag, kText, [member](const Item &i) { return QVariant(i.*member); },
        [member](Item &i, const QVariant &v) { i.*member = v.toBool(); });
}

// Edits only the bits under `mask` and keeps the other axis. With AlignRight|AlignTop stored,
// picking AlignHCenter for the horizontal row clears the horizontal bits and gives
// AlignHCenter|AlignTop; the getter returns the masked bits, which load matches against the choice
// data.
Property Alignment(const char *key, const char *label, Qt::Alignment mask, QList<QPair<QString, int>> choices)
{
    return WithChoices(
        Make(
            key, label, Editor::Choice, kText,
            [mask](const Item &i) { return QVariant(static_cast<int>(i.align & mask)); },
            [mask](Item &i, const QVariant &v) { i.align = (i.align & ~mask) | Qt::Alignment(v.toInt()); }),
        std::move(choices));
}

// Built once and never changed afterwards, so Row::property and the `&p` captured by the editor
// lambdas stay valid as long as the program runs. The table's order is the order of the form rows.
const std::vector<Property> &Properties()
{
    static const std::vector<Property> table = {
        Make(
            "name", "名称", Editor::Line, kAll, [](const Item &i) { return QVariant(i.name); },
            [](Item &i, const QVariant &v) { i.name = v.toString().trimmed(); }),
        Length("x", "X (mm)", kBoxes, &Item::x),
        Length("y", "Y (mm)", kBoxes, &Item::y),
        Length("w", "宽 (mm)", kBoxes, &Item::w, 0),
        Length("h", "高 (mm)", kBoxes, &Item::h, 0),
        Length("x1", "起点 X (mm)", kLine, &Item::x),
        Length("y1", "起点 Y (mm)", kLine, &Item::y),
        Length("x2", "终点 X (mm)", kLine, &Item::x2),
        Length("y2", "终点 Y (mm)", kLine, &Item::y2),
        Make(
            "text", "内容", Editor::Content, kText | kQr, [](const Item &i) { return QVariant(i.text); },
            [](Item &i, const QVariant &v) { i.text = v.toString(); }),
        Make(
            "font", "字体", Editor::Family, kText, [](const Item &i) { return QVariant(i.font.family); },
            [](Item &i, const QVariant &v) { i.font.family = v.toString().trimmed(); }),
        Ranged(Make(
                   "size", "字号 (pt)", Editor::Number, kText, [](const Item &i) { return QVariant(i.font.size); },
                   [](Item &i, const QVariant &v) { i.font.size = RoundMm(v.toDouble()); }),
               1, 200, 0.5, 1),
        Flag("bold", "粗体", &Report::Font::bold),
        Flag("italic", "斜体", &Report::Font::italic),
        Flag("underline", "下划线", &Report::Font::underline),
        Alignment("halign", "水平对齐", Qt::AlignHorizontal_Mask,
                  {{QStringLiteral("左"), Qt::AlignLeft},
                   {QStringLiteral("居中"), Qt::AlignHCenter},
                   {QStringLiteral("右"), Qt::AlignRight},
                   {QStringLiteral("两端"), Qt::AlignJustify}}),
        Alignment("valign", "垂直对齐", Qt::AlignVertical_Mask,
                  {{QStringLiteral("上"), Qt::AlignTop},
                   {QStringLiteral("中"), Qt::AlignVCenter},
                   {QStringLiteral("下"), Qt::AlignBottom}}),
        ItemFlag("wrap", "自动换行", &Item::wrap),
        ItemFlag("grow", "自动伸展", &Item::grow),
        Make(
            "frame", "边框", Editor::Sides, kText, [](const Item &i) { return QVariant(i.frame); },
            [](Item &i, const QVariant &v) { i.frame = v.toString(); }),
        Ranged(Length("frameWidth", "边框宽度 (mm)", kText, &Item::frameWidth, 0), 0, 5, 0.1, 2),
        Ranged(Length("padding", "内边距 (mm)", kText, &Item::padding, 0), 0, 20, 0.1, 2),
        Ranged(Length("lineWidth", "线宽 (mm)", kLine | kRect, &Item::lineWidth, 0), 0, 10, 0.1, 2),
        Make(
            "color", "颜色", Editor::Colour, kText | kLine | kRect, [](const Item &i) { return QVariant(i.color); },
            [](Item &i, const QVariant &v) { i.color = v.value<QColor>(); }),
        Make(
            "source", "图像来源", Editor::Attribute, kImage, [](const Item &i) { return QVariant(i.source); },
            [](Item &i, const QVariant &v) { i.source = v.toString(); }),
        WithChoices(Make(
                        "fit", "缩放方式", Editor::Choice, kImage,
                        [](const Item &i) { return QVariant(static_cast<int>(i.fit)); },
                        [](Item &i, const QVariant &v) { i.fit = static_cast<Report::ImageFit>(v.toInt()); }),
                    {{QStringLiteral("原始大小"), static_cast<int>(Report::ImageFit::None)},
                     {QStringLiteral("拉伸"), static_cast<int>(Report::ImageFit::Stretch)},
                     {QStringLiteral("保持比例"), static_cast<int>(Report::ImageFit::KeepAspect)},
                     {QStringLiteral("居中"), static_cast<int>(Report::ImageFit::Center)}}),
        WithChoices(Make(
                        "qrLevel", "纠错等级", Editor::Choice, kQr,
                        [](const Item &i) { return QVariant(static_cast<int>(i.qrLevel)); },
                        [](Item &i, const QVariant &v) { i.qrLevel = static_cast<Report::QrLevel>(v.toInt()); }),
                    {{QStringLiteral("L (7%)"), static_cast<int>(Report::QrLevel::L)},
                     {QStringLiteral("M (15%)"), static_cast<int>(Report::QrLevel::M)},
                     {QStringLiteral("Q (25%)"), static_cast<int>(Report::QrLevel::Q)},
                     {QStringLiteral("H (30%)"), static_cast<int>(Report::QrLevel::H)}}),
        Make(
            "printWhen", "打印条件", Editor::Condition, kAll, [](const Item &i) { return QVariant(i.printWhen); },
            [](Item &i, const QVariant &v) { i.printWhen = v.toString(); }),
    };
    // Lines reuse `x` and `y` as their start point, so x1 and y1 write the same members as X and
    // Y; kind masks keep only one pair visible at a time. Font size is rounded with RoundMm, like
    // the lengths.
    return table;
}

} // namespace

// Each property gets its row and editor here, once. Later selections only show or hide rows and
// refill values.
ItemPanel::ItemPanel(Document &document, QUndoStack &undo, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_undo(undo)
    , m_form(new QFormLayout)
    , m_info(new QLabel(this))
{
    setObjectName(QStringLiteral("itemPanel"));
    m_info->setObjectName(QStringLiteral("lblItemInfo"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_info);
    layout->addLayout(m_form);
    layout->addStretch();
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // The rows are heap-allocated, so their addresses stay fixed as m_rows grows; the sides lambda
    // in buildEditor captures a Row by reference.
    for (const Property &property : Properties()) {
        auto row = std::make_unique<Row>();
        row->property = &property;
        row->field = buildEditor(*row);
        m_form->addRow(property.label, row->field);
        m_rows.push_back(std::move(row));
    }
    connect(&m_document, &Document::selectionChanged, this, &ItemPanel::load);
    // Changes to other objects are ignored. The shown object reloads even after its own commit,
    // which is why load compares text before overwriting it.
    connect(&m_document, &Document::itemChanged, this, [this](int id) {
        if (id == m_itemId)
            load();
    });
    load();
}

ItemPanel::~ItemPanel() = default;

// Returns the form widget for the row and fills the matching Row pointers. Object names are `prop`
// plus the capitalised key, e.g. `propFrameWidth`, with `Error` appended for the error label.
QWidget *ItemPanel::buildEditor(Row &row)
{
    const Property &p = *row.property;
    const QString name = QStringLiteral("prop") + Capitalised(p.key);
    // Puts the editor and a hidden error label in a margin-free box, so the errors sit under the
    // field in the same form row.
    auto withError = [&](QWidget *editor) {
        auto *box = new QWidget(this);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(editor);
        row.error = ErrorLabel(name + QStringLiteral("Error"), box);
        layout->addWidget(row.error);
        return box;
    };
    switch (p.editor) {
    case Editor::Number: {
        row.number = MmBox(name, p.minimum, p.maximum, p.step, this);
        row.number->setDecimals(p.decimals);
        // valueChanged fires only when a value is committed, because MmBox turns keyboard tracking
        // off, and not while load sets values under a blocker.
        connect(row.number, &QDoubleSpinBox::valueChanged, this, [this, &p](double v) { commit(p, v); });
        return row.number;
    }
    case Editor::Line:
        row.line = new QLineEdit(this);
        row.line->setObjectName(name);
        // textEdited fires only for user edits, never for setText, so filling the field in load
        // does not commit back.
        connect(row.line, &QLineEdit::textEdited, this, [this, &p](const QString &v) { commit(p, v); });
        return row.line;
    case Editor::Attribute:
    case Editor::Condition: {
        row.line = new QLineEdit(this);
        row.line->setObjectName(name);
        row.line->setPlaceholderText(p.editor == Editor::Condition ? QStringLiteral("空：总是打印")
                                                                   : QStringLiteral("=表达式 或 文件路径"));
        connect(row.line, &QLineEdit::textEdited, this, [this, &p](const QString &v) { commit(p, v); });
        return withError(row.line);
    }
    case Editor::Content: {
        row.content = new QPlainTextEdit(this);
        row.content->setObjectName(name);
        row.content->setTabChangesFocus(true);
        // About four lines tall. Tab moves focus instead of inserting a tab character.
        row.content->setFixedHeight(row.content->fontMetrics().lineSpacing() * 4 + 12);
        QPlainTextEdit *edit = row.content;
        // textChanged also fires for programmatic changes, so load blocks it. Each keystroke
        // commits, and the per-field key keeps the typing together.
        connect(edit, &QPlainTextEdit::textChanged, this, [this, &p, edit] { commit(p, edit->toPlainText()); });
        return withError(row.content);
    }
    case Editor::Flag:
        row.flag = new QCheckBox(this);
        row.flag->setObjectName(name);
        connect(row.flag, &QCheckBox::toggled, this, [this, &p](bool on) { commit(p, on); });
        return row.flag;
    case Editor::Choice: {
        row.choice = new QComboBox(this);
        row.choice->setObjectName(name);
        for (const auto &[label, value] : p.choices)
            row.choice->addItem(label, value);
        QComboBox *combo = row.choice;
        // activated fires only when the user picks an entry, not when load calls setCurrentIndex.
        connect(combo, &QComboBox::activated, this,
                [this, &p, combo](int index) { commit(p, combo->itemData(index)); });
        return row.choice;
    }
    case Editor::Colour: {
        auto *box = new QWidget(this);
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        row.line = new QLineEdit(box);
        row.line->setObjectName(name);
        row.line->setPlaceholderText(QStringLiteral("#RRGGBB"));
        auto *pick = new QToolButton(box);
        pick->setText(QStringLiteral("…"));
        layout->addWidget(row.line, 1);
        layout->addWidget(pick);
        QLineEdit *edit = row.line;
        // Commits only when the user finishes editing and the text parses as a colour. Invalid
        // text is ignored and stays in the field until the next load.
        connect(edit, &QLineEdit::editingFinished, this, [this, &p, edit] {
            const QColor colour(edit->text().trimmed());
            if (colour.isValid())
                commit(p, colour);
        });
        connect(pick, &QToolButton::clicked, this, [this, &p, edit] {
            // The dialog starts from the colour in the field; if the field does not parse, it
            // starts from an invalid colour. Cancelling returns an invalid colour, so nothing is
            // committed.
            const QColor colour = QColorDialog::getColor(QColor(edit->text()), this, QStringLiteral("颜色"));
            if (colour.isValid())
                commit(p, colour);
        });
        return box;
    }
    case Editor::Family: {
        row.choice = new QComboBox(this);
        row.choice->setObjectName(name);
        row.choice->setEditable(true);
        // Editable without adding entries: typed names are committed as text but never join the
        // list.
        row.choice->setInsertPolicy(QComboBox::NoInsert);
        // Stored as typed: a template may name a font this computer lacks (the diagnostics say so).
        QStringList families = QFontDatabase::families();
        // Removed first so the default family appears once, at the top.
        families.removeAll(Report::kDefaultFontFamily);
        families.prepend(Report::kDefaultFontFamily);
        row.choice->addItems(families);
        // Fires for each keystroke in the editable field as well as for list picks.
        connect(row.choice, &QComboBox::currentTextChanged, this, [this, &p](const QString &v) { commit(p, v); });
        return row.choice;
    }
    case Editor::Sides: {
        auto *box = new QWidget(this);
        auto *layout = new QHBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        const QString labels[] = {QStringLiteral("左"), QStringLiteral("上"), QStringLiteral("右"),
                                  QStringLiteral("下")};
        for (int i = 0; i < 4; ++i) {
            row.sides[i] = new QCheckBox(labels[i], box);
            row.sides[i]->setObjectName(name + kSides.at(i).toUpper());
            layout->addWidget(row.sides[i]);
            // Any toggle rebuilds the whole frame string from all four boxes, in `ltrb` order.
            // With left and bottom checked it commits `lb`; with none checked, an empty string.
            connect(row.sides[i], &QCheckBox::toggled, this, [this, &p, &row] {
                QString frame;
                for (int side = 0; side < 4; ++side) {
                    if (row.sides[side]->isChecked())
                        frame += kSides.at(side);
                }
                commit(p, frame);
            });
        }
        layout->addStretch();
        return box;
    }
    }
    // Reached by no listed editor kind, since every case above returns.
    return nullptr;
}

// Fills the panel from the document. It shows values only when exactly one object is selected; for
// none or several, m_itemId is -1, every row is hidden and the info line gives the count.
void ItemPanel::load()
{
    const QList<int> &selected = m_document.selectedItems();
    m_itemId = selected.size() == 1 ? selected.first() : -1;
    const Report::Item *item = m_itemId >= 0 ? m_document.item(m_itemId) : nullptr;
    if (item != nullptr)
        m_info->setText(ItemKindTitle(item->kind) + QStringLiteral("  ") + item->name);
    else if (selected.isEmpty())
        m_info->setText(QStringLiteral("未选择对象"));
    else
        m_info->setText(QStringLiteral("已选择 %1 个对象").arg(selected.size()));

    for (const auto &row : m_rows) {
        const Property &p = *row->property;
        // A row shows when its kinds mask has the bit of the selected object's kind; with no
        // single object, nothing shows.
        const bool shown = item != nullptr && (p.kinds & (1u << static_cast<int>(item->kind))) != 0;
        m_form->setRowVisible(row->field, shown);
        if (!shown)
            continue;
        const QVariant value = p.get(*item);
        switch (p.editor) {
        case Editor::Number:
            // Setting only when the value differs avoids resetting the spin box while it has focus
            // after its own commit.
            if (row->number->value() != value.toDouble()) {
                const QSignalBlocker blocker(row->number);
                row->number->setValue(value.toDouble());
            }
            break;
        case Editor::Line:
        case Editor::Attribute:
        case Editor::Condition:
            // Skipping equal text keeps the user's cursor; the reload after each typed commit
            // would otherwise move it.
            if (row->line->text() != value.toString()) {
                const QSignalBlocker blocker(row->line);
                row->line->setText(value.toString());
            }
            break;
        case Editor::Content:
            if (row->content->toPlainText() != value.toString()) {
                const QSignalBlocker blocker(row->content);
                row->content->setPlainText(value.toString());
                // The caret goes to the end only when the text was actually replaced.
                row->content->moveCursor(QTextCursor::End);
            }
            break;
        case Editor::Flag: {
            const QSignalBlocker blocker(row->flag);
            row->flag->setChecked(value.toBool());
            break;
        }
        case Editor::Choice: {
            const QSignalBlocker blocker(row->choice);
            // findData returns -1 for a value with no choice entry, which leaves the combo blank
            // rather than showing a wrong entry.
            row->choice->setCurrentIndex(row->choice->findData(value));
            break;
        }
        case Editor::Colour: {
            const QSignalBlocker blocker(row->line);
            // QColor::name gives `#rrggbb`, the same format as the placeholder.
            row->line->setText(value.value<QColor>().name());
            break;
        }
        case Editor::Family:
            if (row->choice->currentText() != value.toString()) {
                const QSignalBlocker blocker(row->choice);
                row->choice->setCurrentText(value.toString());
            }
            break;
        case Editor::Sides:
            for (int i = 0; i < 4; ++i) {
                const QSignalBlocker blocker(row->sides[i]);
                // Each side's box is checked when its letter appears anywhere in the stored frame
                // string, whatever the order.
                row->sides[i]->setChecked(value.toString().contains(kSides.at(i)));
            }
            break;
        }
        // Runs for every shown row; rows without an error label return at once.
        showErrors(*row, value.toString());
    }
}

// Rows with an error label are only Content, Attribute and Condition, so the default branch
// handles Attribute values.
void ItemPanel::showErrors(const Row &row, const QString &value)
{
    if (row.error == nullptr)
        return;
    switch (row.property->editor) {
    case Editor::Content:
        ShowErrorList(row.error, TextErrors(value));
        break;
    case Editor::Condition:
        ShowErrorList(row.error, ConditionErrors(value));
        break;
    default:
        ShowErrorList(row.error, AttributeErrors(value));
        break;
    }
}

// Applies one property to a copy of the shown object and pushes a ChangeItemsCommand holding its
// before and after states. Nothing happens when no single object is selected or the value is
// unchanged.
void ItemPanel::commit(const Property &property, const QVariant &value)
{
    const Report::Item *current = m_itemId >= 0 ? m_document.item(m_itemId) : nullptr;
    if (current == nullptr)
        return;
    Report::Item after = *current;
    property.set(after, value);
    // Applied to the copy before comparing, so the command carries whatever SyncLineExtent adjusts
    // along with the edited value.
    SyncLineExtent(after);
    // Errors are refreshed from the value as the setter stored it, after trimming or rounding, and
    // even when the edit changes nothing.
    for (const auto &row : m_rows) {
        if (row->property == &property)
            showErrors(*row, property.get(after).toString());
    }
    if (SameItem(*current, after))
        return;
    // Typing into one field is one undo step.
    m_undo.push(new ChangeItemsCommand(m_document, {{m_itemId, *current, after}},
                                       QStringLiteral("修改%1").arg(property.label),
                                       property.key + QString::number(m_itemId)));
}

// Inserts at the content editor's caret, then writes the cursor back. The insert fires
// textChanged, so it is committed like typing. Nothing happens unless the content row is shown,
// which means a single text or QR object is selected.
void ItemPanel::insertIntoText(const QString &text)
{
    for (const auto &row : m_rows) {
        // isVisibleTo checks only the row's own visibility relative to this panel, so inserting
        // works while the panel itself sits in a hidden tab.
        if (row->content != nullptr && row->field->isVisibleTo(this)) {
            QTextCursor cursor = row->content->textCursor();
            cursor.insertText(text);
            row->content->setTextCursor(cursor);
        }
    }
}

// The table has one Content property, so this focuses that editor even while its row is hidden.
void ItemPanel::focusText()
{
    for (const auto &row : m_rows) {
        if (row->content != nullptr)
            row->content->setFocus(Qt::OtherFocusReason);
    }
}

// `dataSets` fill the data set combo; it stays editable, so a name not in the list can still be
// typed.
BandPanel::BandPanel(Document &document, QUndoStack &undo, const QStringList &dataSets, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_undo(undo)
    , m_list(new QListWidget(this))
    , m_newKind(new QComboBox(this))
    , m_add(new QPushButton(QStringLiteral("添加区域"), this))
    , m_remove(new QPushButton(QStringLiteral("删除区域"), this))
    , m_form(new QFormLayout)
    , m_height(MmBox(QStringLiteral("spnBandHeight"), 0.5, 2000, 1, this))
    , m_dataSet(new QComboBox(this))
    , m_extraRows(new QLineEdit(this))
    , m_extraRowsError(ErrorLabel(QStringLiteral("lblExtraRowsError"), this))
{
    setObjectName(QStringLiteral("bandPanel"));
    m_list->setObjectName(QStringLiteral("lstBands"));
    m_newKind->setObjectName(QStringLiteral("cbbNewBand"));
    m_add->setObjectName(QStringLiteral("btnAddBand"));
    m_remove->setObjectName(QStringLiteral("btnRemoveBand"));
    m_dataSet->setObjectName(QStringLiteral("cbbBandDataSet"));
    m_dataSet->setEditable(true);
    // addBand reads these entries to choose a new master data band's data set.
    m_dataSet->addItems(dataSets);
    m_extraRows->setObjectName(QStringLiteral("edtExtraRows"));
    m_extraRows->setPlaceholderText(QStringLiteral("=表达式，数据之后补的空行数"));

    auto *adding = new QHBoxLayout;
    adding->addWidget(m_newKind, 1);
    adding->addWidget(m_add);
    auto *extra = new QVBoxLayout;
    extra->addWidget(m_extraRows);
    extra->addWidget(m_extraRowsError);
    m_form->addRow(QStringLiteral("高度 (mm)"), m_height);
    m_form->addRow(QStringLiteral("数据集"), m_dataSet);
    m_form->addRow(QStringLiteral("补空行"), extra);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addLayout(adding);
    layout->addWidget(m_remove);
    layout->addLayout(m_form);

    // List entries store the band id, not the index, and selecting one clears the object
    // selection. The guard skips the -1 row reported while the list is emptied.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            m_document.select({}, m_list->item(row)->data(Qt::UserRole).toInt());
    });
    connect(m_add, &QPushButton::clicked, this, &BandPanel::addBand);
    connect(m_remove, &QPushButton::clicked, this, &BandPanel::removeBand);
    connect(m_height, &QDoubleSpinBox::valueChanged, this,
            [this](double v) { commit([v](Report::Band &b) { b.height = RoundMm(v); }, QStringLiteral("height")); });
    connect(m_dataSet, &QComboBox::currentTextChanged, this, [this](const QString &v) {
        commit([v](Report::Band &b) { b.dataset = v.trimmed(); }, QStringLiteral("dataset"));
    });
    connect(m_extraRows, &QLineEdit::textEdited, this, [this](const QString &v) {
        // Errors are shown for the text as typed, before and regardless of whether a command is
        // pushed.
        ShowErrorList(m_extraRowsError, AttributeErrors(v));
        commit([v](Report::Band &b) { b.extraRows = v; }, QStringLiteral("extraRows"));
    });
    connect(&m_document, &Document::structureChanged, this, &BandPanel::load);
    connect(&m_document, &Document::bandChanged, this, &BandPanel::load);
    connect(&m_document, &Document::selectionChanged, this, &BandPanel::load);
    load();
}

// Rebuilds the band list in print order and the list of band kinds that can still be added, then
// fills the form for the selected band, or disables it when no band is selected.
void BandPanel::load()
{
    const int selected = m_document.bandIndex(m_document.selectedBand());
    {
        // Blocked so that clearing and re-selecting entries does not report a row change back into
        // the document's selection.
        const QSignalBlocker blocker(m_list);
        m_list->clear();
        for (int index : m_document.printOrder()) {
            const Report::Band &band = m_document.band(index);
            auto *entry = new QListWidgetItem(
                QStringLiteral("%1    %2 mm").arg(BandKindTitle(band.kind), QString::number(band.height)), m_list);
            entry->setData(Qt::UserRole, m_document.bandId(index));
            if (index == selected)
                m_list->setCurrentItem(entry);
        }
    }
    {
        const QSignalBlocker blocker(m_newKind);
        m_newKind->clear();
        // Kinds from 0 through PageFooter are offered only while the template has no band of that
        // kind, so each kind can be added once; once all exist, the add button is disabled.
        for (int k = 0; k <= static_cast<int>(Report::BandKind::PageFooter); ++k) {
            const auto kind = static_cast<Report::BandKind>(k);
            if (m_document.findBand(kind) < 0)
                m_newKind->addItem(BandKindTitle(kind), k);
        }
    }
    m_add->setEnabled(m_newKind->count() > 0);
    m_remove->setEnabled(selected >= 0);
    m_height->setEnabled(selected >= 0);
    // The data set and extra rows settings apply only to a master data band.
    const bool master = selected >= 0 && m_document.band(selected).kind == Report::BandKind::MasterData;
    // These indexes are form rows in the order added above: 0 height, 1 data set, 2 extra rows.
    m_form->setRowVisible(1, master); // data set
    m_form->setRowVisible(2, master); // extra rows
    if (selected < 0)
        return;
    const Report::Band &band = m_document.band(selected);
    const QSignalBlocker heightBlocker(m_height);
    const QSignalBlocker dataSetBlocker(m_dataSet);
    m_height->setValue(band.height);
    m_dataSet->setCurrentText(band.dataset);
    // Compared rather than blocked: textEdited does not fire for setText, and skipping equal text
    // keeps the caret while typing.
    if (m_extraRows->text() != band.extraRows)
        m_extraRows->setText(band.extraRows);
    ShowErrorList(m_extraRowsError, AttributeErrors(band.extraRows));
}

// Adds a 10 mm band of the chosen kind where insertionIndex puts it, then selects the new band.
void BandPanel::addBand()
{
    if (m_newKind->currentIndex() < 0)
        return;
    Report::Band band;
    band.kind = static_cast<Report::BandKind>(m_newKind->currentData().toInt());
    band.height = 10;
    if (band.kind == Report::BandKind::MasterData) {
        // Receipts list their rows in "d"; other data show whatever set comes first.
        const bool hasD = m_dataSet->findText(QStringLiteral("d")) >= 0 || m_dataSet->count() == 0;
        band.dataset = hasD ? QStringLiteral("d") : m_dataSet->itemText(0);
    }
    const int index = m_document.insertionIndex(band.kind);
    m_undo.push(new BandCommand(m_document, BandCommand::Action::Add, index, band, QStringLiteral("添加区域")));
    // Selects by the id at the index where the band was inserted, once the push has added it.
    m_document.select({}, m_document.bandId(index));
}

// Removes the selected band. The empty Band is passed only because the command takes one.
void BandPanel::removeBand()
{
    const int index = m_document.bandIndex(m_document.selectedBand());
    if (index >= 0)
        m_undo.push(new BandCommand(m_document, BandCommand::Action::Remove, index, {}, QStringLiteral("删除区域")));
}

// Applies `change` to a copy of the selected band's settings and pushes a BandSettingsCommand only
// if they changed. `key` plus the band id, e.g. `height3`, identifies the field and band.
void BandPanel::commit(const std::function<void(Report::Band &)> &change, const QString &key)
{
    const int bandId = m_document.selectedBand();
    const int index = m_document.bandIndex(bandId);
    if (index < 0)
        return;
    Report::Band after = m_document.band(index);
    // The items are dropped from the copy, so the command carries settings only and not the band's
    // objects.
    after.items.clear();
    change(after);
    if (SameBandSettings(m_document.band(index), after))
        return;
    m_undo.push(
        new BandSettingsCommand(m_document, bandId, after, QStringLiteral("修改区域"), key + QString::number(bandId)));
}

namespace {

// Paper size in mm, listed with width before height.
struct PagePreset
{
    QString title;
    double width;
    double height;
};

// Combo index i + 1 is preset i, since index 0 is the custom entry.
const QList<PagePreset> &PagePresets()
{
    static const QList<PagePreset> presets = {
        {QStringLiteral("A4 (210 × 297)"), 210, 297},
        {QStringLiteral("A5 (148 × 210)"), 148, 210},
        {QStringLiteral("三分之一A4 (210 × 99)"), 210, 99},
        {QStringLiteral("241 × 93.1"), 241, 93.1},
    };
    return presets;
}

} // namespace

// Every edit goes through commit, which pushes a PageCommand for the report name and page setup
// together.
PagePanel::PagePanel(Document &document, QUndoStack &undo, QWidget *parent)
    : QWidget(parent)
    , m_document(document)
    , m_undo(undo)
    , m_name(new QLineEdit(this))
    , m_preset(new QComboBox(this))
    , m_width(MmBox(QStringLiteral("spnPageWidth"), 10, 2000, 1, this))
    , m_height(MmBox(QStringLiteral("spnPageHeight"), 10, 5000, 1, this))
    , m_continuous(new QCheckBox(QStringLiteral("连续纸（页长随内容）"), this))
    , m_offsetX(new QLineEdit(this))
    , m_offsetY(new QLineEdit(this))
    , m_offsetError(ErrorLabel(QStringLiteral("lblOffsetError"), this))
{
    setObjectName(QStringLiteral("pagePanel"));
    m_name->setObjectName(QStringLiteral("edtReportName"));
    m_preset->setObjectName(QStringLiteral("cbbPagePreset"));
    m_preset->addItem(QStringLiteral("自定义"));
    for (const PagePreset &preset : PagePresets())
        m_preset->addItem(preset.title);
    m_continuous->setObjectName(QStringLiteral("chkContinuous"));
    m_offsetX->setObjectName(QStringLiteral("edtOffsetX"));
    m_offsetY->setObjectName(QStringLiteral("edtOffsetY"));
    for (QLineEdit *offset : {m_offsetX, m_offsetY})
        offset->setPlaceholderText(QStringLiteral("mm，可用 =表达式 校准打印机"));
    auto *swap = new QPushButton(QStringLiteral("横向 / 纵向"), this);
    swap->setObjectName(QStringLiteral("btnSwapOrientation"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("报表名称"), m_name);
    form->addRow(QStringLiteral("纸张"), m_preset);
    form->addRow(QStringLiteral("宽 (mm)"), m_width);
    form->addRow(QStringLiteral("高 (mm)"), m_height);
    form->addRow(QString(), swap);
    form->addRow(QString(), m_continuous);
    form->addRow(QStringLiteral("水平偏移"), m_offsetX);
    form->addRow(QStringLiteral("垂直偏移"), m_offsetY);
    form->addRow(QString(), m_offsetError);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch();

    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &v) {
        commit([v](QString &name, Report::PageSetup &) { name = v; }, QStringLiteral("name"));
    });
    // Index 0 is the custom entry and changes nothing. A preset sets width and height as listed,
    // whatever the current orientation.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        if (index <= 0)
            return;
        const PagePreset &preset = PagePresets().at(index - 1);
        commit(
            [&preset](QString &, Report::PageSetup &page) {
                page.width = preset.width;
                page.height = preset.height;
            },
            QString());
    });
    connect(m_width, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        commit([v](QString &, Report::PageSetup &page) { page.width = RoundMm(v); }, QStringLiteral("width"));
    });
    connect(m_height, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        commit([v](QString &, Report::PageSetup &page) { page.height = RoundMm(v); }, QStringLiteral("height"));
    });
    connect(swap, &QPushButton::clicked, this, [this] {
        // Swaps width and height in one command; load then shows the same preset, since matching
        // ignores orientation.
        commit([](QString &, Report::PageSetup &page) { std::swap(page.width, page.height); }, QString());
    });
    connect(m_continuous, &QCheckBox::toggled, this,
            [this](bool on) { commit([on](QString &, Report::PageSetup &page) { page.continuous = on; }, QString()); });
    connect(m_offsetX, &QLineEdit::textEdited, this, [this](const QString &v) {
        commit([v](QString &, Report::PageSetup &page) { page.offsetX = v; }, QStringLiteral("offsetX"));
    });
    connect(m_offsetY, &QLineEdit::textEdited, this, [this](const QString &v) {
        commit([v](QString &, Report::PageSetup &page) { page.offsetY = v; }, QStringLiteral("offsetY"));
    });
    connect(&m_document, &Document::pageChanged, this, &PagePanel::load);
    load();
}

// Fills the page widgets after any page change. Buttons and spin boxes are blocked; the text
// fields are compared instead, since textEdited ignores setText and comparing keeps the caret.
void PagePanel::load()
{
    const Report::Template &report = m_document.report();
    const Report::PageSetup &page = report.page;
    const QSignalBlocker b1(m_preset), b2(m_width), b3(m_height), b4(m_continuous);
    if (m_name->text() != report.name)
        m_name->setText(report.name);
    m_width->setValue(page.width);
    m_height->setValue(page.height);
    m_continuous->setChecked(page.continuous);
    int preset = 0;
    // A preset matches in either orientation, so 297 × 210 selects A4 at index 1. If several
    // match, the last one wins; if none match, index 0, the custom entry, is shown.
    for (int i = 0; i < PagePresets().size(); ++i) {
        const PagePreset &p = PagePresets().at(i);
        if ((p.width == page.width && p.height == page.height) || (p.width == page.height && p.height == page.width))
            preset = i + 1;
    }
    m_preset->setCurrentIndex(preset);
    if (m_offsetX->text() != page.offsetX)
        m_offsetX->setText(page.offsetX);
    if (m_offsetY->text() != page.offsetY)
        m_offsetY->setText(page.offsetY);
    // Errors from both offsets are listed together under the offset fields.
    ShowErrorList(m_offsetError, AttributeErrors(page.offsetX) + AttributeErrors(page.offsetY));
}

// Applies `change` to copies of the report name and page setup, and pushes a PageCommand only when
// either differs. Preset, swap and continuous-paper edits pass an empty key.
void PagePanel::commit(const std::function<void(QString &, Report::PageSetup &)> &change, const QString &key)
{
    QString name = m_document.report().name;
    Report::PageSetup page = m_document.report().page;
    change(name, page);
    if (name == m_document.report().name && SamePage(page, m_document.report().page))
        return;
    m_undo.push(new PageCommand(m_document, name, page, key));
}

// One top-level entry per data set, holding only the set name, with one child per column holding
// set and field. Only children can be dragged or give a reference, and a set that `find` does not
// return gets no children.
FieldTree::FieldTree(const ReportData &reportData, QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("treFields"));
    setHeaderLabel(QStringLiteral("字段（双击插入）"));
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    for (const QString &name : reportData.names()) {
        auto *set = new QTreeWidgetItem(this, {name});
        set->setData(0, Qt::UserRole, name);
        if (const QueryResult *rows = reportData.find(name)) {
            for (const QString &field : rows->fieldNames()) {
                auto *entry = new QTreeWidgetItem(set, {field});
                entry->setData(0, Qt::UserRole, name);
                entry->setData(0, Qt::UserRole + 1, field);
            }
        }
    }
    expandAll();
}

// Returns `[set."field"]`, e.g. `[d."price"]` for column price of set d, or an empty string for
// data set entries and null.
QString FieldTree::Reference(const QTreeWidgetItem *item)
{
    if (item == nullptr || item->data(0, Qt::UserRole + 1).toString().isEmpty())
        return {};
    return QStringLiteral("[%1.\"%2\"]")
        .arg(item->data(0, Qt::UserRole).toString(), item->data(0, Qt::UserRole + 1).toString());
}

QStringList FieldTree::mimeTypes() const
{
    return {kFieldMimeType};
}

// Uses the first dragged entry that has a reference. The reference is stored under the field MIME
// type and as plain text for text drop targets; with only data set entries, there is no data.
QMimeData *FieldTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    for (const QTreeWidgetItem *item : items) {
        const QString reference = Reference(item);
        if (reference.isEmpty())
            continue;
        auto *mime = new QMimeData;
        mime->setData(kFieldMimeType, reference.toUtf8());
        mime->setText(reference);
        return mime;
    }
    return nullptr;
}

} // namespace Designer
