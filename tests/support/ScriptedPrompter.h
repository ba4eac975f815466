#pragma once

#include "platform/prompt/Prompter.h"

#include <QList>
#include <QString>

// Answers questions from a queue and records every box shown. A question with no answer queued
// fails the test (it would have blocked a real user).
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString title;
        QString text;
        bool defaultNo = false; // a question asked with 否 as its default button
    };

    void ShowDone(const QString &text) override { m_shown.append({kDoneTitle, text}); }
    void ShowError(const QString &text) override { m_shown.append({kErrorTitle, text}); }
    void ShowTips(const QString &text) override { m_shown.append({kTipsTitle, text}); }
    bool AskConfirm(const QString &text) override;
    // Answered from the same queue as AskConfirm; recorded with defaultNo set.
    bool AskDestructive(const QString &text) override;
    QString GetSaveFileName(const QString &proposedName, const QString &filter, const QString &defaultSuffix) override;
    QString GetOpenFileName(const QString &filter) override;
    // Records the box as (caption, label); answers from the queue (a null string: cancelled).
    bool GetPassword(const QString &caption, const QString &label, QString *text) override;

    // Answered from its own queue of choices; recorded with the "确认" title.
    Choice AskYesNoCancel(const QString &text) override;

    void queueAnswer(bool yes) { m_answers.append(yes); }
    void queueChoice(Choice choice) { m_choices.append(choice); }
    // The next save-file dialog answers `path` (empty: cancelled); the name it proposed is kept.
    void queueSaveFileName(const QString &path) { m_saveNames.append(path); }
    void queueOpenFileName(const QString &path) { m_openNames.append(path); }
    void queuePassword(const QString &typed) { m_passwords.append(typed); }
    const QStringList &proposedFileNames() const { return m_proposed; }
    const QList<Shown> &shown() const { return m_shown; }
    QStringList shownTexts() const;
    // The number of boxes with this title.
    int count(const QString &title) const;
    void clear() { m_shown.clear(); }
    bool unansweredQuestion() const { return m_unanswered; }

private:
    QList<Shown> m_shown;
    QList<bool> m_answers;
    QList<Choice> m_choices;
    QStringList m_saveNames;
    QStringList m_openNames;
    QStringList m_passwords;
    QStringList m_proposed;
    bool m_unanswered = false;
};
