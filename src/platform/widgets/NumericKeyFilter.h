#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Key filters of entry fields. Only the characters a field allows (and backspace) can be typed;
// every other typed character is swallowed, and so is pasting. Keys that type nothing (arrows,
// Tab, Delete) pass, and so do Ctrl shortcuts other than paste.
namespace NumericKey {

// The number fields of the settings window: digits, one "-" and one "." (where the sign goes is
// not checked).
bool Accepted(const QString &text, const QString &typed);

} // namespace NumericKey

class NumericKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Digits, one "-", one "."; owned by the field.
    static void Install(QLineEdit *field);
    // Only the characters in `allowed` (for example "0123456789").
    static void InstallCharacters(QLineEdit *field, const QString &allowed);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    NumericKeyFilter(QObject *parent, QString allowed);

    QString m_allowed; // empty: the number rule of NumericKey::Accepted
};
