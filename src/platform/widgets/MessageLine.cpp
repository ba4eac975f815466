/*
 * Resets a message label to the text it had at install time whenever the user acts in a given
 * widget. One filter object, owned by the label, is installed on every descendant of the scope
 * that exists at the call. Each event it sees passes through IsUserInput. Widgets added later are
 * not watched.
 */
#include "platform/widgets/MessageLine.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>

namespace {

bool IsUserInput(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Drop:
        return true;
    case QEvent::InputMethod:
        // Preedit text from an input method changes nothing yet; only committed text counts.
        return !static_cast<QInputMethodEvent *>(event)->commitString().isEmpty();
    case QEvent::Wheel: // turns a picker's or a drop-down's value
        // Wheel turns over other widgets only scroll, so they keep the message.
        return qobject_cast<QAbstractSpinBox *>(watched) != nullptr || qobject_cast<QComboBox *>(watched) != nullptr;
    case QEvent::KeyPress: {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_NumLock:
            return false;
        default:
            return true;
        }
    }
    default:
        return false;
    }
}

class MessageLineReset : public QObject
{
public:
    MessageLineReset(QLabel *line, QString restingText)
        : QObject(line)
        , m_line(line)
        , m_restingText(std::move(restingText))
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The QPointer guard skips the reset once the label is gone.
        if (m_line != nullptr && IsUserInput(watched, event) && m_line->text() != m_restingText)
            m_line->setText(m_restingText);
        // The event always goes on to the widget; the filter only watches.
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QLabel> m_line;
    QString m_restingText;
};

} // namespace

void ClearOnUserInput(QLabel *line, QWidget *scope)
{
    auto *reset = new MessageLineReset(line, line->text());
    for (QWidget *widget : scope->findChildren<QWidget *>())
        widget->installEventFilter(reset);
}
