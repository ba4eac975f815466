#pragma once

#include "storage/Records.h"

#include <QString>

class ADOHelper;

// The three entries of the password window.
struct TModify
{
    QString OldPassword;
    QString NewPassword;
    QString ConfPassword;
};

// Changes the logged-in user's own password, without the window. The user is always the one of
// the current-user record (by its Id), which this class only reads: the new password is needed
// from the next login on, and nobody is logged out.
class PasswordChange
{
public:
    enum class Outcome {
        Changed,
        WrongOldPassword,   // also for a missing row or a failed query
        NewPasswordsDiffer, // checked only after the old password matched
        Failed,             // the update changed no row (a database error is already reported)
    };

    PasswordChange(ADOHelper &db, const TUser &currentUser);

    // Blanks around each entry are ignored. An empty new password is accepted.
    Outcome Change(const TModify &entries);

    static QString MessageText(Outcome outcome);

private:
    ADOHelper &m_db;
    const TUser &m_currentUser;
};
