#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Number entry fields take only digits, one "-", one "." and backspace; every other typed
// character is swallowed. Where the sign goes is not checked. Keys that type nothing (arrows,
// Tab, Delete) pass, and so do Ctrl shortcuts other than paste.
namespace NumericKey {

// Whether typing `typed` into a field holding `text` is let through.
bool Accepted(const QString &text, const QString &typed);

} // namespace NumericKey

class NumericKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Filters `field`'s key presses; owned by the field.
    static void Install(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
