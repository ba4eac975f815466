#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

class ADOHelper;

// The daily maintenance code that opens the developer console and allows purging the recycle bin.
// It is built at run time from the local date and never stored: today's six date digits (yyMMdd)
// reversed, preceded by one of two prefixes of the pair that the digit sum modulo 3 selects. The
// three prefix pairs are a deployment setting (QELVARO_MAINTENANCE_PREFIXES at configure time); like
// the database key they are never shown, logged or written anywhere by the program.
class MaintenanceCode
{
public:
    using Clock = std::function<QDateTime()>;
    struct PrefixPair
    {
        QString first;
        QString second;
    };

    explicit MaintenanceCode(Clock clock = &QDateTime::currentDateTime);
    MaintenanceCode(Clock clock, std::array<PrefixPair, 3> prefixes);

    // True when `entered` equals one of the two forms of today's code exactly (no trimming: callers
    // that accept surrounding blanks trim first). The day changes at local midnight.
    bool Accepts(const QString &entered) const;

    // The two accepted forms for a day; for support tools and tests.
    std::array<QString, 2> FormsFor(const QDate &day) const;

    // The moment by the code's clock.
    QDateTime Now() const { return m_clock(); }

    // The prefixes chosen when the program was built.
    static std::array<PrefixPair, 3> DeployedPrefixes();

private:
    Clock m_clock;
    std::array<PrefixPair, 3> m_prefixes;
};

// The attempt limit of the daily maintenance code, shared by every place that asks for it: after
// five wrong codes in a row, tries are refused for ten minutes, the right code included. Most of
// the code is the date, so without a limit the few prefixes could simply be tried one by one.
//
// The count and the end of a lock-out live in the data file (tb_MaintenanceAttempts, one row), so
// closing the program does not reset them. What was typed is never kept. A clock set back does not
// lengthen a lock-out beyond ten minutes from the moment it is noticed.
class MaintenanceCodeGuard
{
public:
    static constexpr int MaxFailures = 5;
    static constexpr int LockMinutes = 10;

    enum class Result {
        Accepted,
        Wrong,       // counted as a failure, unless nothing was typed
        LockedOut,   // refused without looking at the code; also the answer to the failure that starts it
        Unavailable, // the count could not be read or written (already reported): refused
    };

    explicit MaintenanceCodeGuard(ADOHelper &db, MaintenanceCode code = MaintenanceCode());

    // True while tries are refused; MinutesLeft() then says for how long.
    bool LockedOut();
    // Checks `entered` (exactly as typed: callers that accept surrounding blanks trim first) and
    // counts the outcome. A right code ends a run of failures.
    Result Check(const QString &entered);
    // Whole minutes, rounded up, until tries are taken again: after LockedOut() answered true or
    // Check() answered LockedOut.
    int MinutesLeft() const { return m_minutesLeft; }

    // The refusal shown while locked out.
    static QString LockedOutText(int minutesLeft);

private:
    struct State
    {
        int failures = 0;
        QDateTime lockedUntil; // UTC; invalid when tries are taken
    };
    bool Read(State *state);
    bool Write(const State &state);
    // True (and MinutesLeft() set) when `state` refuses tries at `now`; a lock-out that ends further
    // away than LockMinutes (the clock was set back) is shortened to LockMinutes from `now`.
    bool Locked(State &state, const QDateTime &now);

    ADOHelper &m_db;
    MaintenanceCode m_code;
    int m_minutesLeft = 0;
};
