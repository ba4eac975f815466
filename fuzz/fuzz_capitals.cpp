// Capital amounts: an amount typed by a clerk (text) or stored in the data file (any double) must
// give either one of the two refusal texts or a numeral that reads back as the amount in cents.
#include "receipts/AmountToCapitals.h"

#include <QString>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// Reads a capital numeral back into cents, independently of how it was written; nothing when the
// text is not a well-formed numeral.
std::optional<qint64> ParseCapitals(const QString &text)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    qint64 total = 0;   // finished groups, in yuan
    qint64 section = 0; // the group below 万 being read, in yuan
    qint64 number = -1; // the digit waiting for its unit
    qint64 cents = 0;
    bool ended = false;
    for (const QChar c : text) {
        if (ended)
            return std::nullopt;
        const qsizetype digit = digits.indexOf(c);
        if (digit >= 0) {
            number = digit;
            continue;
        }
        const qint64 pending = number < 0 ? 0 : number;
        number = -1;
        switch (c.unicode()) {
        case u'拾':
            section += pending * 10;
            break;
        case u'佰':
            section += pending * 100;
            break;
        case u'仟':
            section += pending * 1000;
            break;
        case u'万':
            total += (section + pending) * 10000;
            section = 0;
            break;
        case u'亿':
            total = (total + section + pending) * 100000000;
            section = 0;
            break;
        case u'元':
            total += section + pending;
            section = 0;
            break;
        case u'角':
            cents += pending * 10;
            break;
        case u'分':
            cents += pending;
            break;
        case u'整':
            ended = true;
            break;
        default:
            return std::nullopt;
        }
    }
    if (number > 0 || section != 0)
        return std::nullopt; // a digit or a group without its unit
    return total * 100 + cents;
}

void Check(double amount)
{
    const QString text = AmountToCapitals(amount);
    if (amount < 0) {
        if (text != AmountCapitals::NegativeText())
            std::abort();
        return;
    }
    if (!std::isfinite(amount) || amount >= 1e13) {
        if (text != AmountCapitals::TooLargeText())
            std::abort();
        return;
    }
    const int previousMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double cents = std::nearbyint(amount * 100.0);
    std::fesetround(previousMode);
    if (cents >= 1e15) {
        if (text != AmountCapitals::TooLargeText())
            std::abort();
        return;
    }
    if (cents == 0) {
        if (!text.isEmpty())
            std::abort();
        return;
    }
    const std::optional<qint64> read = ParseCapitals(text);
    if (!read || *read != static_cast<qint64>(cents)) {
        fprintf(stderr, "%.17g gives %s\n", amount, qPrintable(text));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == sizeof(double)) {
        double amount = 0;
        std::memcpy(&amount, data, sizeof amount);
        Check(amount);
    }
    bool ok = false;
    const QString typed = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const double amount = typed.trimmed().toDouble(&ok);
    if (ok)
        Check(amount);
    return 0;
}
