/*
 * A combo box whose entries each carry a check box, kept in its own QStandardItemModel. An event
 * filter on the popup's view and its viewport handles clicks and keys itself, so ticking an entry
 * leaves the list open. paintEvent draws the ticked short descriptions instead of a current item.
 * Each change to the ticks emits checkedChanged, which also refreshes the tooltip.
 */
#include "platform/widgets/CheckComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

namespace {
// A separate role holds the short description shown in the box, while the display role keeps the
// full description shown in the list.
constexpr int kShortDescriptionRole = Qt::UserRole + 1;
}

CheckComboBox::CheckComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_model(new QStandardItemModel(this))
{
    setModel(m_model);
    // Every change to the ticks emits checkedChanged, so the tooltip always matches the text the
    // box shows.
    connect(this, &CheckComboBox::checkedChanged, this, [this] { setToolTip(checkedText()); });
    // Mouse presses and releases arrive at the viewport and key presses at the view, so both are
    // filtered.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
}

void CheckComboBox::clearItems()
{
    // Emitted even when nothing was ticked, so listeners always see the list emptied.
    m_model->clear();
    Q_EMIT checkedChanged();
    update();
}

void CheckComboBox::addCheckItem(const QString &description, const QString &shortDescription)
{
    auto *item = new QStandardItem(description);
    item->setData(shortDescription, kShortDescriptionRole);
    // Selectable, so the entry the keyboard is on shows as the current one.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setToolTip(description); // whole, where the entry is cut
    m_model->appendRow(item);
}

int CheckComboBox::checkItemCount() const
{
    return m_model->rowCount();
}

QString CheckComboBox::description(int index) const
{
    const QStandardItem *item = m_model->item(index);
    return item != nullptr ? item->text() : QString();
}

bool CheckComboBox::isChecked(int index) const
{
    const QStandardItem *item = m_model->item(index);
    return item != nullptr && item->checkState() == Qt::Checked;
}

void CheckComboBox::setChecked(int index, bool checked)
{
    QStandardItem *item = m_model->item(index);
    // An index out of range, or a state that is already set, changes nothing and emits no signal.
    if (item == nullptr || isChecked(index) == checked)
        return;
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    Q_EMIT checkedChanged();
    update();
}

QString CheckComboBox::checkedText() const
{
    QStringList names;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        // Entries ticked with the short descriptions "现金" and "微信" give "现金、微信", in list order.
        if (isChecked(i))
            names.append(m_model->item(i)->data(kShortDescriptionRole).toString());
    }
    return names.join(QStringLiteral("、"));
}

QStringList CheckComboBox::checkedDescriptions() const
{
    QStringList names;
    for (int i = 0; i < m_model->rowCount(); ++i) {
        if (isChecked(i))
            names.append(description(i));
    }
    return names;
}

void CheckComboBox::toggle(int index)
{
    setChecked(index, !isChecked(index));
}

bool CheckComboBox::eventFilter(QObject *watched, QEvent *event)
{
    // Records the row the press began on, or -1 when it began outside any entry.
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        m_pressedRow = index.isValid() ? index.row() : -1;
    }
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        // A release toggles only the row its press began on: when the list opens under the
        // pointer, the press was on the box, so m_pressedRow is -1 and the release ticks nothing.
        if (index.isValid() && index.row() == m_pressedRow)
            toggle(index.row());
        m_pressedRow = -1;
        // Every release is consumed, including one outside the entries, so the combo box never
        // closes the list on a click.
        return true; // keep the list open
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->key() == Qt::Key_Space) {
                // With no current entry the row is -1, and setChecked ignores it.
                toggle(view()->currentIndex().row());
                return true;
            }
            // Return and Enter close the list without changing a tick.
            hidePopup();
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CheckComboBox::showPopup()
{
    // Cleared so the release of the opening click cannot match a stale row from an earlier
    // opening.
    m_pressedRow = -1; // the press that opens the list was on the box, not on an entry
    QComboBox::showPopup();
    // The keyboard starts on the first entry, whatever was ticked or passed over last time.
    if (m_model->rowCount() > 0)
        view()->setCurrentIndex(m_model->index(0, 0));
}

void CheckComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QString text = checkedText();
    // Cut with "…" where it does not fit; the tooltip shows it whole.
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The placeholder stands in when nothing is ticked; the width is never negative, even in a
    // very narrow box.
    option.currentText = fontMetrics().elidedText(text.isEmpty() ? placeholderText() : text, Qt::ElideRight,
                                                  std::max(0, field.width() - 2));
    // The icon is cleared so only the text is drawn in the field.
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}
