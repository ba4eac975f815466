/*
 * Writes values and names into SQL text: strings as apostrophe literals, and names in brackets
 * only after a plain-identifier check.
 */
#include "storage/SqlText.h"

QString QuotedStr(const QString &value)
{
    QString quoted = value;
    // O'Brien becomes 'O''Brien'.
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool IsPlainIdentifier(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
        const bool digit = c >= QLatin1Char('0') && c <= QLatin1Char('9');
        // ASCII letters and underscore fit anywhere, digits only after the first character:
        // tb_Guest passes, 1abc and "a b" fail.
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

QString QuotedIdentifier(const QString &name)
{
    if (!IsPlainIdentifier(name))
        return {};
    return QLatin1Char('[') + name + QLatin1Char(']');
}
