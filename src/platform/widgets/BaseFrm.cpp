/*
 * A modeless dialog base: it sets the program's font at construction, closes on a plain Esc,
 * centres itself on its owner's window (or the screen) the first time it is shown, and calls
 * FormShow whenever the program, not the window system, shows it.
 */
#include "platform/widgets/BaseFrm.h"

#include "platform/widgets/MessageLine.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

TfrmBase::TfrmBase(QWidget *owner)
    : QDialog(owner)
{
    setFont(BaseFont());
    setModal(false);
}

QFont TfrmBase::BaseFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("新宋体"), QStringLiteral("NSimSun"), QStringLiteral("Noto Serif CJK SC"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(15);
    return font;
}

void TfrmBase::keyPressEvent(QKeyEvent *event)
{
    // Only Esc without modifiers closes the window; any other key goes to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmBase::showEvent(QShowEvent *event)
{
    // Centred once, on first showing; later the window reopens where the user left it.
    if (!m_placed) {
        m_placed = true;
        // Without a parent, the window is centred on the available area of its screen.
        const QRect area =
            parentWidget() != nullptr ? parentWidget()->window()->frameGeometry() : screen()->availableGeometry();
        move(area.center() - rect().center());
        if (auto *line = findChild<QLabel *>(QStringLiteral("lblMsg")))
            ClearOnUserInput(line, this);
    }
    // Spontaneous shows come from the window system, such as restoring a minimised window, and
    // skip FormShow.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}
