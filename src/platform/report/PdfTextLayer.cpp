#include "platform/report/PdfTextLayer.h"

#include <QByteArrayView>
#include <QSet>

#include <algorithm>
#include <iterator>

namespace Report {

namespace {

struct Equivalence
{
    char16_t from;
    char16_t to;
};

constexpr Equivalence kEquivalences[] = {
#include "platform/report/EquivalentUnifiedIdeographs.inc"
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Rewrites a "<XXXX>" destination at `at` (the '<') in place when it names a radical.
void UnifyToken(char *at)
{
    int value = 0;
    for (int i = 1; i <= 4; ++i) {
        const int digit = HexValue(at[i]);
        if (digit < 0)
            return;
        value = value * 16 + digit;
    }
    const char16_t unified = EquivalentUnifiedIdeograph(static_cast<char16_t>(value));
    if (unified == value)
        return;
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 4, rest = unified; i >= 1; --i, rest >>= 4)
        at[i] = kDigits[rest & 0xF];
}

// The destinations of one map: in "beginbfchar" sections the second token of each line, in
// "beginbfrange" sections the entries of "[...]" arrays and the third token of a range of one code
// ("<a> <a> <dst>"). A range of several codes with one start destination is left alone, since
// changing its start would move every code after it.
void UnifyCMap(char *begin, char *end)
{
    enum class Section { None, Char, Range } section = Section::None;
    char *line = begin;
    while (line < end) {
        char *lineEnd = std::find(line, end, '\n');
        const QByteArrayView text(line, lineEnd - line);
        if (text.contains("beginbfchar"))
            section = Section::Char;
        else if (text.contains("beginbfrange"))
            section = Section::Range;
        else if (text.contains("endbfchar") || text.contains("endbfrange"))
            section = Section::None;
        else if (section != Section::None) {
            // Every "<...>" token of the line; only those of exactly four hex digits are rewritten.
            struct Token
            {
                char *at;
                qsizetype length;
                bool inArray;
            };
            QList<Token> tokens;
            char *open = nullptr;
            bool inArray = false;
            for (char *p = line; p < lineEnd; ++p) {
                if (*p == '[') {
                    inArray = true;
                } else if (*p == ']') {
                    inArray = false;
                } else if (*p == '<') {
                    open = p;
                } else if (*p == '>' && open != nullptr) {
                    tokens.append(Token{open, p - open + 1, inArray});
                    open = nullptr;
                }
            }
            const auto rewrite = [](const Token &token) {
                if (token.length == 6)
                    UnifyToken(token.at);
            };
            if (section == Section::Char && tokens.size() == 2) {
                rewrite(tokens.at(1));
            } else if (section == Section::Range && tokens.size() >= 3) {
                const bool oneCode = QByteArrayView(tokens.at(0).at, tokens.at(0).length) ==
                                     QByteArrayView(tokens.at(1).at, tokens.at(1).length);
                for (qsizetype i = 2; i < tokens.size(); ++i) {
                    if (tokens.at(i).inArray || (oneCode && tokens.size() == 3))
                        rewrite(tokens.at(i));
                }
            }
        }
        line = lineEnd + 1;
    }
}

} // namespace

char16_t EquivalentUnifiedIdeograph(char16_t codePoint)
{
    const auto found = std::lower_bound(std::begin(kEquivalences), std::end(kEquivalences), codePoint,
                                        [](const Equivalence &e, char16_t c) { return e.from < c; });
    return found != std::end(kEquivalences) && found->from == codePoint ? found->to : codePoint;
}

QByteArray UnifyIdeographsInTextLayer(QByteArray pdf)
{
    // The objects named as text-layer maps: "/ToUnicode N 0 R".
    QSet<QByteArray> objects;
    for (qsizetype at = pdf.indexOf("/ToUnicode"); at >= 0; at = pdf.indexOf("/ToUnicode", at + 1)) {
        qsizetype p = at + 10;
        while (p < pdf.size() && pdf.at(p) == ' ')
            ++p;
        const qsizetype numberStart = p;
        while (p < pdf.size() && pdf.at(p) >= '0' && pdf.at(p) <= '9')
            ++p;
        if (p > numberStart && pdf.mid(p, 4) == " 0 R")
            objects.insert(pdf.mid(numberStart, p - numberStart));
    }
    char *data = pdf.data(); // detaches once; every change below keeps the size
    for (const QByteArray &number : objects) {
        const QByteArray header = "\n" + number + " 0 obj";
        const qsizetype object = pdf.indexOf(header);
        if (object < 0)
            continue;
        const qsizetype stream = pdf.indexOf("stream\n", object);
        const qsizetype dictionaryEnd = pdf.indexOf(">>", object);
        const qsizetype endStream = pdf.indexOf("endstream", stream);
        if (stream < 0 || endStream < 0 || dictionaryEnd < 0 || dictionaryEnd > stream)
            continue;
        // A compressed map is not touched.
        if (QByteArrayView(data + object, stream - object).contains("/Filter"))
            continue;
        UnifyCMap(data + stream + 7, data + endStream);
    }
    return pdf;
}

} // namespace Report
