/*
 * Filters key presses of line edits through a filter owned by the field. It swallows paste and any
 * printable character its rule refuses by returning true from eventFilter. With an
 * allowed-character list, the rule is membership in that list; otherwise it is
 * NumericKey::Accepted.
 */
#include "platform/widgets/NumericKeyFilter.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>

namespace NumericKey {

bool Accepted(const QString &text, const QString &typed)
{
    if (typed.size() != 1)
        return false;
    const QChar c = typed.at(0);
    if (c == QLatin1Char('\b') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
        return true;
    // With "-12.5" in the field, "." and "-" are refused and "3" passes.
    if (c == QLatin1Char('.') || c == QLatin1Char('-'))
        return !text.contains(c);
    return false;
}

} // namespace NumericKey

NumericKeyFilter::NumericKeyFilter(QObject *parent, QString allowed)
    : QObject(parent)
    , m_allowed(std::move(allowed))
{}

void NumericKeyFilter::Install(QLineEdit *field)
{
    field->installEventFilter(new NumericKeyFilter(field, QString()));
}

void NumericKeyFilter::InstallCharacters(QLineEdit *field, const QString &allowed)
{
    field->installEventFilter(new NumericKeyFilter(field, allowed));
}

bool NumericKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    auto *field = qobject_cast<QLineEdit *>(watched);
    if (field == nullptr)
        return false;
    if (key->matches(QKeySequence::Paste))
        return true;
    if (key->key() == Qt::Key_Backspace)
        return false;
    const bool typesSomething = !key->text().isEmpty() && key->text().at(0).isPrint();
    // Keys with no printable text, and Ctrl chords other than paste, reach the field.
    if (!typesSomething || (key->modifiers() & Qt::ControlModifier))
        return false;
    // Key text longer than one character is swallowed too.
    if (!m_allowed.isEmpty())
        return key->text().size() != 1 || !m_allowed.contains(key->text());
    return !NumericKey::Accepted(field->text(), key->text());
}
