/*
 * Makes Tab and Shift+Tab leave a date or time picker in one step. An event filter owned by the
 * picker asks the picker's parent for the next or previous focus target.
 */
#include "platform/widgets/OneTabStop.h"

#include <QDateTimeEdit>
#include <QKeyEvent>

namespace {

// The focus chain of the window around `from`, as Tab would walk it from an ordinary control.
struct FocusChain : QWidget
{
    using QWidget::focusNextPrevChild;
};

class OneTabStopFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl, Alt and Meta chords pass untouched.
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const bool backward =
            key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        const bool forward = key->key() == Qt::Key_Tab && !backward;
        auto *picker = qobject_cast<QWidget *>(watched);
        QWidget *around = picker != nullptr ? picker->parentWidget() : nullptr;
        if ((!forward && !backward) || around == nullptr)
            return false;
        // focusNextPrevChild is protected; FocusChain republishes it so a member pointer to it can
        // be called on the parent.
        bool (QWidget::*step)(bool) = &FocusChain::focusNextPrevChild;
        (around->*step)(forward);
        // Swallowing the key keeps the picker from stepping through its own sections.
        return true;
    }
};

} // namespace

void KeepOneTabStop(QDateTimeEdit *picker)
{
    picker->installEventFilter(new OneTabStopFilter(picker));
}
