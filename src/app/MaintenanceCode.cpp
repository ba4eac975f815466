/*
 * Checks a typed daily maintenance code and limits how often it may be tried. MaintenanceCode
 * builds the day's two accepted forms from the local date and one of three prefix pairs, then
 * compares the input exactly. MaintenanceCodeGuard wraps it with a failure count and lock-out end
 * kept in one database row. Check reads that row, refuses while a lock runs, clears the row on a
 * match, and otherwise counts the miss, starting a lock at MaxFailures. LockedOut lets callers ask
 * before prompting; MinutesLeft is meaningful only after either reports a lock.
 */
#include "app/MaintenanceCode.h"

#include "storage/ADOHelper.h"
#include "storage/Schema.h"

#include <algorithm>

MaintenanceCode::MaintenanceCode(Clock clock)
    : MaintenanceCode(std::move(clock), DeployedPrefixes())
{}

MaintenanceCode::MaintenanceCode(Clock clock, std::array<PrefixPair, 3> prefixes)
    : m_clock(std::move(clock))
    , m_prefixes(std::move(prefixes))
{}

std::array<QString, 2> MaintenanceCode::FormsFor(const QDate &day) const
{
    // Worked example: 15 March 2024 gives "240315", reversed "513042"; digit sum 15, 15 % 3 = 0,
    // so pair 0 is used and both forms end in "513042".
    QString digits = day.toString(QStringLiteral("yyMMdd"));
    std::reverse(digits.begin(), digits.end());
    int sum = 0;
    for (const QChar c : digits)
        sum += c.digitValue();
    // The sum of decimal digits is never negative, so the index is always 0, 1 or 2.
    const PrefixPair &pair = m_prefixes.at(static_cast<std::size_t>(sum % 3));
    return {pair.first + digits, pair.second + digits};
}

bool MaintenanceCode::Accepts(const QString &entered) const
{
    if (entered.isEmpty())
        return false;
    // The local date: the code changes at local midnight.
    const auto forms = FormsFor(m_clock().toLocalTime().date());
    return entered == forms[0] || entered == forms[1];
}

MaintenanceCodeGuard::MaintenanceCodeGuard(ADOHelper &db, MaintenanceCode code)
    : m_db(db)
    , m_code(std::move(code))
{}

QString MaintenanceCodeGuard::LockedOutText(int minutesLeft)
{
    return QStringLiteral("密码错误次数过多，请%1分钟后再试").arg(minutesLeft);
}

bool MaintenanceCodeGuard::Read(State *state)
{
    QueryResult query;
    if (!m_db.GetQuery(query, QStringLiteral("select Failures, LockedUntil\nfrom ") + Table::MaintenanceAttempts +
                                  QStringLiteral("\nwhere Id = 1")))
        return false;
    *state = State();
    // No row yet means no failures and no lock, the state a fresh data file starts in.
    if (!query.isEmpty()) {
        state->failures = std::max(0, query.value(0, 0).toInt());
        state->lockedUntil = QDateTime::fromString(query.text(0, 1), Qt::ISODate).toUTC();
    }
    return true;
}

bool MaintenanceCodeGuard::Write(const State &state)
{
    // An invalid end is stored as NULL; Read turns that back into an invalid QDateTime.
    const QVariant lockedUntil =
        state.lockedUntil.isValid() ? QVariant(state.lockedUntil.toUTC().toString(Qt::ISODate)) : QVariant();
    // One unit on either engine: the row replaced, never two rows nor none.
    return m_db.ExecSQL(QStringLiteral("delete from ") + Table::MaintenanceAttempts +
                            QStringLiteral(" where Id = 1;\n") + QStringLiteral("insert into ") +
                            Table::MaintenanceAttempts +
                            QStringLiteral(" (Id, Failures, LockedUntil)\nvalues (1, ?, ?)"),
                        {{state.failures, lockedUntil}, {}});
}

bool MaintenanceCodeGuard::Locked(State &state, const QDateTime &now)
{
    if (!state.lockedUntil.isValid() || state.lockedUntil <= now)
        return false;
    const QDateTime longest = now.addSecs(LockMinutes * 60);
    // A stored end more than LockMinutes ahead can only come from the clock moving back, so it is
    // pulled in and saved.
    if (state.lockedUntil > longest) {
        state.lockedUntil = longest;
        Write(state);
    }
    const qint64 seconds = now.secsTo(state.lockedUntil);
    // Rounds up: 61 seconds left gives (61 + 59) / 60 = 2 minutes, 60 seconds gives 1.
    m_minutesLeft = static_cast<int>((seconds + 59) / 60);
    return true;
}

bool MaintenanceCodeGuard::LockedOut()
{
    State state;
    if (!Read(&state))
        return false; // Check() refuses then
    return Locked(state, m_code.Now().toUTC());
}

MaintenanceCodeGuard::Result MaintenanceCodeGuard::Check(const QString &entered)
{
    State state;
    if (!Read(&state))
        return Result::Unavailable;
    const QDateTime now = m_code.Now().toUTC();
    if (Locked(state, now))
        return Result::LockedOut;
    if (entered.isEmpty())
        return Result::Wrong; // nothing typed is no guess
    if (m_code.Accepts(entered)) {
        // Skips the write when the row is already clear, so each accepted code does not rewrite
        // it.
        if (state.failures != 0 || state.lockedUntil.isValid())
            Write(State());
        return Result::Accepted;
    }
    State next;
    next.failures = state.failures + 1;
    // The count restarts at zero with the lock, so after it ends another five misses are needed
    // for the next one.
    if (next.failures >= MaxFailures) {
        next.failures = 0;
        next.lockedUntil = now.addSecs(LockMinutes * 60);
    }
    if (!Write(next))
        return Result::Unavailable;
    if (!next.lockedUntil.isValid())
        return Result::Wrong;
    m_minutesLeft = LockMinutes;
    return Result::LockedOut;
}
