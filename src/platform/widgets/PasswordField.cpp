/*
 * Sets password echo, then draws each hidden character as "*" through a style sheet.
 */
#include "platform/widgets/PasswordField.h"

#include <QLineEdit>

void MaskWithAsterisks(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
}
