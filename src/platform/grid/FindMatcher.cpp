#include "platform/grid/FindMatcher.h"

#include <cstring>

namespace {

char FoldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `haystack` contains `needle` (already folded), folding A to Z in the haystack. UTF-8 is
// self-synchronising, so a match of bytes is a match of whole characters.
bool ContainsFolded(QByteArrayView haystack, const QByteArray &needle)
{
    const qsizetype n = needle.size();
    if (n > haystack.size())
        return false;
    const char *text = haystack.data();
    const qsizetype last = haystack.size() - n;
    const char first = needle.at(0);
    const bool letter = first >= 'a' && first <= 'z';
    for (qsizetype i = 0; i <= last; ++i) {
        if (!letter) {
            const void *hit = std::memchr(text + i, first, static_cast<size_t>(last - i + 1));
            if (hit == nullptr)
                return false;
            i = static_cast<const char *>(hit) - text;
        } else if (FoldAscii(text[i]) != first) {
            continue;
        }
        qsizetype k = 1;
        while (k < n && FoldAscii(text[i + k]) == needle.at(k))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

FindMatcher::FindMatcher(const QString &text)
    : m_text(text.trimmed())
{
    for (const QChar c : m_text) {
        if (c.unicode() >= 128 && (c.toLower() != c || c.toUpper() != c || c.toCaseFolded() != c))
            m_bytewise = false;
    }
    // What the text of a number can hold: digits, a sign, a point, an exponent, "inf" and "nan".
    m_numbersCanMatch = !m_text.isEmpty();
    for (const QChar c : m_text) {
        if (!QStringView(u"0123456789.-+eEinfaINFA").contains(c))
            m_numbersCanMatch = false;
    }
    m_folded = m_text.toUtf8();
    for (char &c : m_folded)
        c = FoldAscii(c);
}

bool FindMatcher::matches(const QueryResult &rows, int row, int column) const
{
    if (m_text.isEmpty() || column < 0)
        return false;
    QByteArrayView bytes;
    if (m_bytewise && rows.storedText(row, column, &bytes))
        return ContainsFolded(bytes, m_folded);
    const QVariant value = rows.value(row, column);
    if (value.isNull() || (QueryResult::isNumber(value) && !m_numbersCanMatch))
        return false;
    return QueryResult::toText(value).contains(m_text, Qt::CaseInsensitive);
}
