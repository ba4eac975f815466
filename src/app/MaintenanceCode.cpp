#include "app/MaintenanceCode.h"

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
    QString digits = day.toString(QStringLiteral("yyMMdd"));
    std::reverse(digits.begin(), digits.end());
    int sum = 0;
    for (const QChar c : digits)
        sum += c.digitValue();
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
