/*
 * Keeps drop-downs and table cells from widening their windows. A box gets a fixed width in
 * characters, a capped width for its open list and its current text as tooltip. Table cells elide
 * their text and carry it whole as tooltip. The popup cap is an event filter owned by the box, so
 * it lives and dies with it.
 */
#include "platform/widgets/LongEntries.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QTableWidget>

namespace {

// The open list of a drop-down is a window of its own, sized each time it opens: its width is capped
// when it is shown.
class PopupWidthCap : public QObject
{
public:
    explicit PopupWidthCap(QComboBox *box)
        : QObject(box)
        , m_box(box)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            if (auto *popup = qobject_cast<QWidget *>(watched))
                popup->setMaximumWidth(std::max(m_box->width() * 2, 200));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QComboBox *m_box;
};

} // namespace

void KeepWidthWhateverEntries(QComboBox *box, int shownCharacters)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(shownCharacters);
    box->view()->setTextElideMode(Qt::ElideRight);
    if (QWidget *popup = box->view()->parentWidget())
        popup->installEventFilter(new PopupWidthCap(box));
    QObject::connect(box, &QComboBox::currentTextChanged, box, [box](const QString &text) { box->setToolTip(text); });
    box->setToolTip(box->currentText());
}

void ShowWholeTextInToolTips(QTableWidget *grid)
{
    grid->setTextElideMode(Qt::ElideRight);
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            // Only cells present now get a tooltip; text set later is not copied.
            if (QTableWidgetItem *cell = grid->item(r, c); cell != nullptr && !cell->text().isEmpty())
                cell->setToolTip(cell->text());
        }
    }
}
