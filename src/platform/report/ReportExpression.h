#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

// Where an expression finds its values while a report is laid out.
class ExpressionContext
{
public:
    virtual ~ExpressionContext();
    // The value of NAME."FIELD" for the current row of data set NAME (names matched without regard to
    // letter case). False when the data set or field is unknown.
    virtual bool field(const QString &dataset, const QString &field, QVariant *value) const = 0;
    // Every row's value of a field, for Sum/Count and friends.
    virtual QVariantList column(const QString &dataset, const QString &field) const = 0;
    virtual int rowCount(const QString &dataset) const = 0;
    virtual int page() const { return 1; }
    virtual int totalPages() const { return 1; }
    virtual int line() const { return 1; } // 1-based row number in the master data band
};

// One parsed expression of the template language, e.g. FormatMoney(d."Total", s."DecimalDigits", '$').
// Templates are user data, so this is a closed little language (no script engine): the text is parsed
// once into an immutable tree, and evaluating it can only read the context, never fail or throw.
// Copies share the tree.
//
// Values are Null (an invalid QVariant), Number (double), String (QString), DateTime (QDateTime, or QDate
// for a date without time) and Bytes (QByteArray). Values a context hands in are read the same way:
// integers and bools become numbers, a SQL NULL becomes Null.
class ReportExpression
{
public:
    ReportExpression(); // invalid

    // Null and an invalid expression on error; `error` gets a message and `errorPosition` the index of
    // the offending character in `text`.
    static ReportExpression parse(const QString &text, QString *error = nullptr, int *errorPosition = nullptr);
    bool isValid() const;

    // Problems met on the way (unknown field d."X", division by zero, text that is not a number) are
    // appended to `diagnostics`, each message once, and the offending part yields Null.
    QVariant evaluate(const ExpressionContext &context, QStringList *diagnostics = nullptr) const;

    // The layout needs a second pass only when something shows the page count.
    bool usesTotalPages() const;
    // Every NAME."FIELD" in the expression (aggregate arguments included), in order of appearance, once.
    QList<QPair<QString, QString>> fieldReferences() const;

    // How a value prints: Null -> "", numbers in plain decimals without exponent or trailing zeros
    // ("750", "120.5"; 15 significant digits), dates "yyyy-MM-dd HH:mm:ss" ("yyyy-MM-dd" for a QDate),
    // bytes -> "".
    static QString toText(const QVariant &value);
    // How a value reads as a condition (IIF, and/or/not, printWhen): Null, 0, "", "0" and "false" are
    // false.
    static bool toBool(const QVariant &value);

private:
    struct Node;
    struct Data;
    class Parser;
    class Evaluator;
    explicit ReportExpression(std::shared_ptr<const Data> data);

    std::shared_ptr<const Data> m_data;
};

// Literal text with [ ... ] expressions; "[[" is a literal "[". Parsed once.
//
// A part that does not parse prints as nothing (and is reported by parse() and again by every
// evaluate()), so a broken template still prints everything else.
class ReportText
{
public:
    ReportText(); // empty text

    // `errors` gets one message per broken [ ... ], with the position of the problem within `text`.
    static ReportText parse(const QString &text, QStringList *errors = nullptr);
    // An attribute value: "=" followed by an expression ("=s."LeftMargin"" or "=[s."LeftMargin"]") is
    // evaluated, anything else is literal text.
    static ReportText parseAttribute(const QString &value, QStringList *errors = nullptr);

    QString evaluate(const ExpressionContext &context, QStringList *diagnostics = nullptr) const;
    // The value itself when the text is exactly one expression (image bytes, a number for an offset or a
    // condition), otherwise evaluate() as a string.
    QVariant evaluateValue(const ExpressionContext &context, QStringList *diagnostics = nullptr) const;

    bool usesTotalPages() const;
    bool isConstant() const; // no expressions at all: the text prints as it is
    QList<QPair<QString, QString>> fieldReferences() const;

private:
    struct Segment;
    struct Data;
    explicit ReportText(std::shared_ptr<const Data> data);
    static ReportText parseAt(const QString &text, int offset, QStringList *errors);

    std::shared_ptr<const Data> m_data;
};
