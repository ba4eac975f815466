/*
 * Rewrites statements written in the data file's dialect into the server's. One left-to-right scan
 * per statement copies literals and comments untouched through SkipVerbatim, lower-cases and
 * double-quotes bracketed or quoted names, numbers every placeholder as $n while recording whether
 * it was named, and swaps a few keywords. SplitStatements and FirstKeyword use the same skipping,
 * so semicolons, words and quotes inside literals and comments are never taken for code.
 * TranslateDefinition changes column types by pattern, and ProgramSpelling maps names the server
 * folded to lower case back to the spelling in the schema's own CREATE statements.
 */
#include "storage/PgDialect.h"

#include "storage/Schema.h"

#include <QHash>
#include <QRegularExpression>

namespace PgDialect {

namespace {

// Digits cannot start a name, so a number such as 12 never begins a word or a named placeholder.
bool IsNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool IsNamePart(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Copies a literal or a comment starting at `i` unchanged; answers the index after it, or `i` when
// nothing of the kind starts there.
qsizetype SkipVerbatim(const QString &text, qsizetype i, QString *out)
{
    const qsizetype n = text.size();
    const QChar c = text.at(i);
    qsizetype end = i;
    // A doubled quote inside a literal is an escaped quote, not its end: 'it''s' is copied whole
    // as one literal. A literal without a closing quote runs to the end of the text.
    if (c == QLatin1Char('\'')) {
        end = i + 1;
        while (end < n) {
            if (text.at(end) == QLatin1Char('\'')) {
                if (end + 1 < n && text.at(end + 1) == QLatin1Char('\''))
                    end += 2;
                else {
                    ++end;
                    break;
                }
            } else {
                ++end;
            }
        }
    } else if (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1) == QLatin1Char('-')) {
        // A line comment stops before its newline, which the caller then copies as ordinary text.
        end = text.indexOf(QLatin1Char('\n'), i);
        end = end < 0 ? n : end;
    } else if (c == QLatin1Char('/') && i + 1 < n && text.at(i + 1) == QLatin1Char('*')) {
        // An unclosed block comment takes the rest of the text.
        end = text.indexOf(QStringLiteral("*/"), i + 2);
        end = end < 0 ? n : end + 2;
    } else {
        return i;
    }
    if (out != nullptr)
        out->append(QStringView(text).mid(i, end - i));
    return end;
}

} // namespace

// Example: select * from [Receipt] where No = :no and Name like ? becomes select * from "receipt"
// where No = $1 and Name ilike $2, with parameters {named, "no"} then {positional}. Positional and
// named placeholders share one count, in order of appearance.
Statement Translate(const QString &statement)
{
    Statement result;
    QString &out = result.sql;
    out.reserve(statement.size() + 16);
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = SkipVerbatim(statement, i, &out);
        if (after != i) {
            i = after;
            continue;
        }
        const QChar c = statement.at(i);
        // The closing bracket or quote is searched for without escapes. When there is none, the
        // name runs to the end and i passes n, which ends the loop.
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            qsizetype end = statement.indexOf(close, i + 1);
            end = end < 0 ? n : end;
            out += QLatin1Char('"') + statement.mid(i + 1, end - i - 1).toLower() + QLatin1Char('"');
            i = end + 1;
            continue;
        }
        if (c == QLatin1Char('?')) {
            result.parameters.append(Parameter{});
            out += QLatin1Char('$') + QString::number(result.parameters.size());
            ++i;
            continue;
        }
        // The character before must not belong to a name, so a colon or at sign inside a word is
        // copied as is. A $ followed by a digit, as in an already numbered $1, is not a name start
        // and passes through unchanged.
        if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$')) && i + 1 < n &&
            IsNameStart(statement.at(i + 1)) && (i == 0 || !IsNamePart(statement.at(i - 1)))) {
            qsizetype end = i + 1;
            while (end < n && IsNamePart(statement.at(end)))
                ++end;
            result.parameters.append(Parameter{true, statement.mid(i + 1, end - i - 1)});
            out += QLatin1Char('$') + QString::number(result.parameters.size());
            i = end;
            continue;
        }
        // Only whole words are matched, so a keyword inside a longer name, such as the like in
        // unlikely, is left alone.
        if (IsNameStart(c) && (i == 0 || !IsNamePart(statement.at(i - 1)))) {
            qsizetype end = i + 1;
            while (end < n && IsNamePart(statement.at(end)))
                ++end;
            const QStringView word = QStringView(statement).mid(i, end - i);
            // The comparison ignores letter case, so IfNull and IFNULL both become coalesce; other
            // words are written back in their own case. The word immediate is dropped only in a
            // statement whose first word is begin; anywhere else it is kept.
            if (word.compare(QLatin1String("ifnull"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("coalesce");
            else if (word.compare(QLatin1String("like"), Qt::CaseInsensitive) == 0)
                out += QStringLiteral("ilike");
            else if (word.compare(QLatin1String("immediate"), Qt::CaseInsensitive) == 0 &&
                     FirstKeyword(statement) == QLatin1String("begin"))
                ; // BEGIN IMMEDIATE: the server has no such lock mode
            else
                out += word;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return result;
}

// Only a literal or non-blank code marks a piece as worth keeping; comments alone do not. Example:
// select 1; -- done followed by a newline and ; gives the single statement "select 1", because the
// second piece holds only a comment and blanks. Comments inside a kept statement stay in its text.
QStringList SplitStatements(const QString &text)
{
    QStringList statements;
    QString current;
    bool meaningful = false;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = SkipVerbatim(text, i, &current);
        if (after != i) {
            if (text.at(i) == QLatin1Char('\''))
                meaningful = true;
            i = after;
            continue;
        }
        const QChar c = text.at(i);
        // Names are copied here with their brackets or quotes unchanged; Translate rewrites them
        // later, statement by statement.
        if (c == QLatin1Char('[') || c == QLatin1Char('"')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            qsizetype end = text.indexOf(close, i + 1);
            end = end < 0 ? n : end + 1;
            current += QStringView(text).mid(i, end - i);
            meaningful = true;
            i = end;
            continue;
        }
        if (c == QLatin1Char(';')) {
            if (meaningful)
                statements.append(current.trimmed());
            current.clear();
            meaningful = false;
            ++i;
            continue;
        }
        if (!c.isSpace())
            meaningful = true;
        current += c;
        ++i;
    }
    if (meaningful)
        statements.append(current.trimmed());
    return statements;
}

QString FirstKeyword(const QString &statement)
{
    const qsizetype n = statement.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype after = SkipVerbatim(statement, i, nullptr);
        if (after != i && statement.at(i) != QLatin1Char('\'')) {
            i = after;
            continue;
        }
        if (statement.at(i).isSpace() || statement.at(i) == QLatin1Char('(')) {
            ++i;
            continue;
        }
        break;
    }
    qsizetype end = i;
    while (end < n && IsNamePart(statement.at(end)))
        ++end;
    return statement.mid(i, end - i).toLower();
}

// Order matters here. The AUTOINCREMENT key is replaced before plain INTEGER, which would
// otherwise already have become BIGINT and no longer match. Each pattern runs once over the text,
// so the inserted TEXT COLLATE ucs_basic is not expanded a second time.
QString TranslateDefinition(const QString &createStatement)
{
    QString sql = createStatement;
    static const QRegularExpression autoKey(QStringLiteral("\\bINTEGER\\s+PRIMARY\\s+KEY\\s+AUTOINCREMENT\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression integer(QStringLiteral("\\bINTEGER\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression text(QStringLiteral("\\bTEXT\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blob(QStringLiteral("\\bBLOB\\b"), QRegularExpression::CaseInsensitiveOption);
    sql.replace(autoKey, QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    sql.replace(integer, QStringLiteral("BIGINT"));
    sql.replace(text, QStringLiteral("TEXT COLLATE ucs_basic"));
    sql.replace(blob, QStringLiteral("BYTEA"));
    return sql;
}

QString ProgramSpelling(const QString &serverName)
{
    // The map is built once, on first use. The table pattern is case-sensitive and expects single
    // spaces. A column is a line that starts with blanks, an optional bracket, the name and then
    // an upper-case letter (its type): "  Amount REAL" maps "amount" to "Amount". A later table or
    // column with the same lower-case key replaces an earlier one.
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> names;
        static const QRegularExpression table(QStringLiteral("CREATE TABLE (?:IF NOT EXISTS )?(\\w+)"));
        static const QRegularExpression column(QStringLiteral("^\\s+\\[?(\\w+)\\]?\\s+[A-Z]"),
                                               QRegularExpression::MultilineOption);
        for (const QString &statement : Schema::CreateStatements()) {
            const QRegularExpressionMatch name = table.match(statement);
            if (name.hasMatch())
                names.insert(name.captured(1).toLower(), name.captured(1));
            for (auto it = column.globalMatch(statement); it.hasNext();) {
                const QString spelled = it.next().captured(1);
                names.insert(spelled.toLower(), spelled);
            }
        }
        return names;
    }();
    return spellings.value(serverName, serverName);
}

// Gives one row per table of the current schema. Its sql column is rebuilt from information_schema
// as CREATE TABLE name (column TYPE, …), with columns in declared order and type names upper-cased
// as the server reports them (bigint becomes BIGINT).
QString TablesQuery()
{
    return QStringLiteral("select c.table_name as name,\n"
                          "'CREATE TABLE ' || c.table_name || ' (' || string_agg(c.column_name || ' ' || "
                          "upper(c.data_type), ', ' order by c.ordinal_position) || ')' as sql\n"
                          "from information_schema.columns c\n"
                          "where c.table_schema = current_schema()\n"
                          "group by c.table_name\n"
                          "order by c.table_name");
}

} // namespace PgDialect
