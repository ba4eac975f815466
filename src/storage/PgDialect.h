#pragma once

#include <QString>
#include <QStringList>

// The program writes its statements once, in the data file's dialect. The server speaks another
// one; this is the one place that knows the differences:
//   `?`, `:name`, `@name`, `$name`   → `$1`, `$2`, … (in order of appearance)
//   `[name]`, `"Name"`              → `"name"` (the server folds unquoted names to lower case, and
//                                     the schema is created with unquoted names)
//   `IfNull(`                       → `coalesce(`
//   `like`                          → `ilike` (the file's LIKE ignores the letter case)
//   `BEGIN IMMEDIATE`               → `BEGIN`
// String literals and comments are left exactly as written.
namespace PgDialect {

struct Parameter
{
    bool named = false;
    QString name; // for a named one
};

struct Statement
{
    QString sql;
    QList<Parameter> parameters; // one per `$n`, in order
};

// Translates one statement.
Statement Translate(const QString &statement);

// Splits a text of several statements at the semicolons outside literals, names and comments;
// statements holding nothing but blanks and comments are left out.
QStringList SplitStatements(const QString &text);

// The first word of a statement, in lower case ("select", "with", "begin", …).
QString FirstKeyword(const QString &statement);

// A CREATE statement of the schema with the server's column types: identity keys, 64-bit integers,
// byte strings for pictures, and texts compared by code point as the file compares them (so lists
// sort alike). Still in the program's dialect: the connection translates it like any statement.
QString TranslateDefinition(const QString &createStatement);

// The program's spelling of a table or column name the server reports in lower case ("receiptno"
// → "ReceiptNO"); any other name unchanged. The data file keeps names as they were declared, and
// what the program shows (column snippets, the console's table list) should not depend on the engine.
QString ProgramSpelling(const QString &serverName);

// The program's tables with a description of their columns, as the file's catalogue lists them
// (columns "name" and "sql").
QString TablesQuery();

} // namespace PgDialect
