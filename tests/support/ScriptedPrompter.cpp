/*
 * Answers prompts from separate first-in, first-out queues while recording the boxes shown.
 * Confirmations, yes/no/cancel questions and password boxes are appended to the shown list before
 * their queue is checked; file dialogs are not, though a save dialog keeps its proposed name. An
 * empty queue sets the unanswered flag, reports a test failure through QTest::qFail and returns a
 * refusal: false, Cancel or an empty path.
 */
#include "ScriptedPrompter.h"

#include <QTest>

bool ScriptedPrompter::AskConfirm(const QString &text)
{
    m_shown.append({kConfirmTitle, text});
    if (m_answers.isEmpty()) {
        m_unanswered = true;
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return false;
    }
    return m_answers.takeFirst();
}

bool ScriptedPrompter::AskDestructive(const QString &text)
{
    const bool yes = AskConfirm(text);
    // AskConfirm appends this box before looking at its queue, even when no answer is queued, so
    // last() is this box.
    m_shown.last().defaultNo = true;
    return yes;
}

Prompter::Choice ScriptedPrompter::AskYesNoCancel(const QString &text)
{
    m_shown.append({kConfirmTitle, text});
    if (m_choices.isEmpty()) {
        m_unanswered = true;
        QTest::qFail(qPrintable(QStringLiteral("unexpected question: ") + text), __FILE__, __LINE__);
        return Choice::Cancel;
    }
    return m_choices.takeFirst();
}

QStringList ScriptedPrompter::shownTexts() const
{
    QStringList texts;
    for (const Shown &box : m_shown)
        texts.append(box.text);
    return texts;
}

int ScriptedPrompter::count(const QString &title) const
{
    int n = 0;
    for (const Shown &box : m_shown)
        n += box.title == title ? 1 : 0;
    return n;
}

QString ScriptedPrompter::GetSaveFileName(const QString &proposedName, const QString &, const QString &)
{
    m_proposed.append(proposedName);
    if (m_saveNames.isEmpty()) {
        m_unanswered = true;
        QTest::qFail(qPrintable(QStringLiteral("unexpected save dialog: ") + proposedName), __FILE__, __LINE__);
        return {};
    }
    return m_saveNames.takeFirst();
}

QString ScriptedPrompter::GetOpenFileName(const QString &)
{
    if (m_openNames.isEmpty()) {
        m_unanswered = true;
        QTest::qFail("unexpected open-file dialog", __FILE__, __LINE__);
        return {};
    }
    return m_openNames.takeFirst();
}

bool ScriptedPrompter::GetPassword(const QString &caption, const QString &label, QString *text)
{
    m_shown.append({caption, label});
    if (m_passwords.isEmpty()) {
        m_unanswered = true;
        QTest::qFail(qPrintable(QStringLiteral("unexpected password box: ") + label), __FILE__, __LINE__);
        return false;
    }
    const QString typed = m_passwords.takeFirst();
    // A queued null string means cancel; an empty string that is not null is returned as the typed
    // text.
    if (typed.isNull())
        return false;
    *text = typed;
    return true;
}
