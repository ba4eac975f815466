#pragma once

#include <QDialog>

// The base of every secondary window: modeless, owned by the main window, centred on it when
// shown, closed (hidden, not destroyed) by Esc. A window's red message line (its label "lblMsg")
// goes back to its first text as soon as the user changes a field or acts again (MessageLine).
class TfrmBase : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBase(QWidget *owner = nullptr);

    // The font the secondary windows are designed in, falling back to an installed CJK font.
    static QFont BaseFont();

    // Called each time the window is shown by the program (opened from its menu entry while it was
    // closed): the place to read what the window shows afresh. Not called when the window system
    // shows it again (a minimised window restored), nor when an open window is raised again, so
    // nothing typed is lost.
    virtual void FormShow() {}

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_placed = false;
};
