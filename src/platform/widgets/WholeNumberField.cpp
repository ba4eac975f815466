#include "platform/widgets/WholeNumberField.h"

#include <QLineEdit>
#include <QTimer>
#include <QValidator>

namespace {

// The line edit asks the validator about every change the user makes and undoes one it calls
// Invalid. The validator is also asked about text the program sets, which stays: a text offered
// and then shown was the program's; one offered and never shown was the user's, refused.
class WholeNumberValidator : public QValidator
{
public:
    WholeNumberValidator(QLineEdit *field, QString fieldName, WholeNumberField::Refusal refused)
        : QValidator(field)
        , m_fieldName(std::move(fieldName))
        , m_refused(std::move(refused))
    {
        m_current = field->text();
        connect(field, &QLineEdit::textChanged, this, [this](const QString &shown) {
            m_offered.removeAll(shown);
            if (shown != m_current) {
                m_previous = m_current;
                m_current = shown;
            }
        });
        // The line edit undoes nothing while it holds text that is already no whole number (a price
        // the program showed, "880.5"): a change the user makes then is undone here.
        connect(field, &QLineEdit::textEdited, this, [this, field](const QString &edited) {
            if (edited.isEmpty() || WholeNumberField::IsWholeNumber(edited))
                return;
            const QString before = edited == m_current ? m_previous : m_current;
            QTimer::singleShot(0, this, [this, field, edited, before] {
                if (field->text() != edited)
                    return;
                field->setText(before);
                m_refused(WholeNumberField::RefusedText(m_fieldName, edited));
            });
        });
    }

    State validate(QString &input, int &) const override
    {
        // Empty passes: its window says what an empty field means when it is left or read.
        if (input.isEmpty() || WholeNumberField::IsWholeNumber(input))
            return Acceptable;
        m_offered.append(input);
        QTimer::singleShot(0, this, [this, offered = input] {
            if (m_offered.removeOne(offered))
                m_refused(WholeNumberField::RefusedText(m_fieldName, offered));
        });
        return Invalid;
    }

private:
    QString m_fieldName;
    WholeNumberField::Refusal m_refused;
    mutable QStringList m_offered; // refused by validate, not yet known whether the program's
    QString m_current;             // the field's text, and the one before it
    QString m_previous;
};

} // namespace

namespace WholeNumberField {

void Install(QLineEdit *field, const QString &fieldName, Refusal refused)
{
    field->setValidator(new WholeNumberValidator(field, fieldName, std::move(refused)));
}

bool IsWholeNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

QString RefusedText(const QString &fieldName, const QString &text)
{
    return fieldName + QStringLiteral("只能填写整数，“") + text + QStringLiteral("”不是整数，没有填入");
}

} // namespace WholeNumberField
