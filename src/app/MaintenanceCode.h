#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <functional>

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

    // The prefixes chosen when the program was built.
    static std::array<PrefixPair, 3> DeployedPrefixes();

private:
    Clock m_clock;
    std::array<PrefixPair, 3> m_prefixes;
};
