/*
 * Parses and evaluates the expression language used by report templates. Parser tokenizes the text
 * and then descends recursively through or, and, not, comparison, additive, multiplicative, unary
 * minus and primary, building an immutable tree of shared Node values and recording field
 * references and any use of TotalPages. ReportExpression wraps one parse result in shared Data.
 * Evaluator walks the tree against an ExpressionContext, brings every value to null, double,
 * string, byte array, date or date-time through normalized, and turns problems into deduplicated
 * diagnostics and null results instead of failing. Numbers are rounded and printed from
 * 15-significant-digit decimal strings. ReportText splits text with [expression] segments and
 * parses each segment with the same parser.
 */
#include "platform/report/ReportExpression.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

ExpressionContext::~ExpressionContext() = default;

namespace {

// Deeper input is refused when parsing, so neither evaluating nor freeing a tree can exhaust the stack.
// Real templates stay far below it.
constexpr int kMaxDepth = 200;

enum class Function {
    Iif,
    FormatNumber,
    FormatMoney,
    Round,
    FormatDate,
    Today,
    Now,
    Str,
    Upper,
    Lower,
    Trim,
    Len,
    Page,
    TotalPages,
    Line,
    Sum,
    Count,
    Min,
    Max,
    Avg,
};

// What a function accepts as arguments: ordinary values, or (aggregates) the column named by a field
// reference, or for Count also a bare data set name.
enum class Arguments { Values, Field, DataSetOrField };

// minArgs and maxArgs are checked by parseCall only after every argument has been parsed.
// arguments decides whether parseCall accepts any value or demands a field reference.
struct FunctionInfo
{
    const char *name;
    Function function;
    int minArgs;
    int maxArgs;
    Arguments arguments;
};

// Function names match in any case through a linear search. Error messages use the spelling in
// this table, not the template's.
constexpr FunctionInfo kFunctions[] = {
    {"IIF", Function::Iif, 3, 3, Arguments::Values},
    {"FormatNumber", Function::FormatNumber, 2, 3, Arguments::Values},
    {"FormatMoney", Function::FormatMoney, 3, 3, Arguments::Values},
    {"Round", Function::Round, 1, 2, Arguments::Values},
    {"FormatDate", Function::FormatDate, 2, 2, Arguments::Values},
    {"Today", Function::Today, 0, 0, Arguments::Values},
    {"Now", Function::Now, 0, 0, Arguments::Values},
    {"Str", Function::Str, 1, 1, Arguments::Values},
    {"Upper", Function::Upper, 1, 1, Arguments::Values},
    {"Lower", Function::Lower, 1, 1, Arguments::Values},
    {"Trim", Function::Trim, 1, 1, Arguments::Values},
    {"Len", Function::Len, 1, 1, Arguments::Values},
    {"Page", Function::Page, 0, 0, Arguments::Values},
    {"TotalPages", Function::TotalPages, 0, 0, Arguments::Values},
    {"Line", Function::Line, 0, 0, Arguments::Values},
    {"Sum", Function::Sum, 1, 1, Arguments::Field},
    {"Count", Function::Count, 1, 1, Arguments::DataSetOrField},
    {"Min", Function::Min, 1, 1, Arguments::Field},
    {"Max", Function::Max, 1, 1, Arguments::Field},
    {"Avg", Function::Avg, 1, 1, Arguments::Field},
};

// Returns null for an unknown name, which parseCall reports as an unknown function. For example,
// "iif" and "Iif" both find IIF.
const FunctionInfo *findFunction(QStringView name)
{
    for (const FunctionInfo &info : kFunctions) {
        if (name.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    }
    return nullptr;
}

// The four arithmetic operators must stay first and in this order: binary() indexes its symbol
// table by the enum value, and isComparison treats everything else as a comparison.
enum class BinaryOp { Add, Subtract, Multiply, Divide, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

bool isComparison(BinaryOp op)
{
    return op != BinaryOp::Add && op != BinaryOp::Subtract && op != BinaryOp::Multiply && op != BinaryOp::Divide;
}

// A null list is accepted and simply drops the message.
void addDiagnostic(QStringList *diagnostics, const QString &message)
{
    // A data band evaluates the same expression once per row; one message per problem is enough.
    if (diagnostics && !diagnostics->contains(message))
        diagnostics->append(message);
}

// Pairs are compared without regard to case, so d."Price" and D."price" are recorded once, under
// the first spelling seen.
void addFieldReference(QList<QPair<QString, QString>> &references, const QPair<QString, QString> &reference)
{
    for (const auto &known : references) {
        if (known.first.compare(reference.first, Qt::CaseInsensitive) == 0 &&
            known.second.compare(reference.second, Qt::CaseInsensitive) == 0)
            return;
    }
    references.append(reference);
}

// Builds the reference the way templates write it, data set then a quoted field, for use in
// diagnostics.
QString fieldText(const QString &dataSet, const QString &field)
{
    return dataSet + QStringLiteral(".\"") + field + QLatin1Char('"');
}

// ---- decimal numbers ----------------------------------------------------------------------------

// A finite double as decimal digits at 15 significant digits, the precision a double always carries.
// At that precision a typed amount comes back as typed (12345.675, stored as 12345.67499...) and
// arithmetic noise disappears (0.1 + 0.2, 3 * 0.335), so rounding these digits half up gives what the
// customer computes by hand; rounding the binary value would print 12345.67.
struct Decimal
{
    bool negative = false;
    // Example: 12.5 gives "125", 0.0035 gives "35", and 1200 gives "12".
    std::string digits;    // significant digits without leading or trailing zeros; empty for zero
    // Example: 12.5 has 2 (12.5), 0.0035 has -2 (0.0035 is 0.|00|35), and 1200 has 4 with digits
    // "12".
    int pointPosition = 0; // how many digits stand before the decimal point (may be <= 0 or > digits)
};

Decimal toDecimal(double value)
{
    Decimal decimal;
    char buffer[64];
    // Scientific format with 14 digits after the point yields exactly 15 significant digits. For
    // example, 12345.675 becomes "1.23456750000000e+04", so digits are "12345675" with
    // pointPosition 5.
    const auto written =
        std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 14);
    const std::string text(buffer, written.ptr); // d.dddddddddddddde+XX
    const std::size_t e = text.find('e');
    // Infinity and NaN produce no 'e', so they come back as zero, the same as a conversion
    // failure.
    if (written.ec != std::errc() || e == std::string::npos)
        return decimal;
    for (std::size_t i = 0; i < e; ++i) {
        if (text[i] != '.')
            decimal.digits += text[i];
    }
    std::size_t exponentStart = e + 1;
    // from_chars accepts a leading '-' but not '+', so a '+' on the exponent is skipped here.
    if (exponentStart < text.size() && text[exponentStart] == '+')
        ++exponentStart;
    int exponent = 0;
    std::from_chars(text.data() + exponentStart, text.data() + text.size(), exponent);
    while (!decimal.digits.empty() && decimal.digits.back() == '0')
        decimal.digits.pop_back();
    // A mantissa times 10^e has e+1 digits before the point. For example, 3.5e-3 gives
    // pointPosition -2.
    decimal.pointPosition = exponent + 1;
    // Zero, including -0.0, has no digits and is never negative.
    decimal.negative = value < 0 && !decimal.digits.empty();
    return decimal;
}

// Splits the digits into plain integer and fraction strings. Examples: "35" at -2 gives "0" and
// "0035"; "12" at 4 gives "1200" and ""; "125" at 2 gives "12" and "5".
void splitDecimal(const Decimal &decimal, std::string &integerPart, std::string &fractionPart)
{
    const int count = static_cast<int>(decimal.digits.size());
    if (count == 0) {
        integerPart = "0";
        fractionPart.clear();
    } else if (decimal.pointPosition <= 0) {
        integerPart = "0";
        fractionPart = std::string(static_cast<std::size_t>(-decimal.pointPosition), '0') + decimal.digits;
    } else if (decimal.pointPosition >= count) {
        integerPart = decimal.digits + std::string(static_cast<std::size_t>(decimal.pointPosition - count), '0');
        fractionPart.clear();
    } else {
        integerPart = decimal.digits.substr(0, static_cast<std::size_t>(decimal.pointPosition));
        fractionPart = decimal.digits.substr(static_cast<std::size_t>(decimal.pointPosition));
    }
}

// Rounds the magnitude to `digits` fraction digits, half up, so a signed value rounds half away from zero.
void roundDecimal(std::string &integerPart, std::string &fractionPart, int digits)
{
    // Only the first dropped digit decides the rounding, since a digit of 5 or more means at least
    // half. A fraction shorter than `digits` is padded with zeros. Example: "12345"/"675" at 2
    // checks '5', keeps "67" and rounds it up to "68".
    const auto keep = static_cast<std::size_t>(digits);
    const bool up = fractionPart.size() > keep && fractionPart[keep] >= '5';
    fractionPart.resize(keep, '0');
    if (!up)
        return;
    // The carry runs right to left through the fraction, then through the integer part. For
    // example, 9.995 at 2 digits becomes "00", then "0" with a carry, and the '1' inserted below
    // makes it 10.00.
    for (auto i = fractionPart.size(); i-- > 0;) {
        if (fractionPart[i] != '9') {
            ++fractionPart[i];
            return;
        }
        fractionPart[i] = '0';
    }
    for (auto i = integerPart.size(); i-- > 0;) {
        if (integerPart[i] != '9') {
            ++integerPart[i];
            return;
        }
        integerPart[i] = '0';
    }
    integerPart.insert(integerPart.begin(), '1');
}

bool allZero(const std::string &digits)
{
    // Empty digit strings count as all zero.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
}

QString latin1(const std::string &text)
{
    // The number text is only ASCII digits, '-', '.', ',' and 'e', so Latin-1 is enough.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// Money text: always "." and (optionally) "," whatever the locale, because receipts must not change with
// the desktop language.
QString formatFixed(double value, int digits, bool thousandsSeparator)
{
    const Decimal decimal = toDecimal(value);
    std::string integerPart;
    std::string fractionPart;
    splitDecimal(decimal, integerPart, fractionPart);
    roundDecimal(integerPart, fractionPart, digits);
    std::string out;
    // The minus sign is printed only when the rounded value is not zero, so -0.004 at 2 digits
    // prints "0.00", not "-0.00".
    if (decimal.negative && !(allZero(integerPart) && allZero(fractionPart)))
        out += '-';
    if (thousandsSeparator) {
        for (std::size_t i = 0; i < integerPart.size(); ++i) {
            // A comma goes before each digit that has a multiple of three digits after it:
            // "1234567" becomes 1,234,567.
            if (i > 0 && (integerPart.size() - i) % 3 == 0)
                out += ',';
            out += integerPart[i];
        }
    } else {
        out += integerPart;
    }
    // With 0 digits there is no point at all: 2.5 prints "3".
    if (digits > 0)
        out += '.' + fractionPart;
    return latin1(out);
}

double roundNumber(double value, int digits)
{
    const Decimal decimal = toDecimal(value);
    std::string integerPart;
    std::string fractionPart;
    splitDecimal(decimal, integerPart, fractionPart);
    roundDecimal(integerPart, fractionPart, digits);
    // The appended '0' keeps the text a valid number when the fraction is empty: with 0 digits,
    // "3." becomes "3.0". Only the magnitude is parsed; the sign is reapplied below. Example:
    // 2.675 at 2 digits has decimal digits "2675" and returns 2.68.
    const std::string text = integerPart + '.' + fractionPart + '0';
    double result = 0;
    std::from_chars(text.data(), text.data() + text.size(), result);
    // A negative value that rounds to zero, such as -0.004 at 2 digits, returns +0.
    if (result == 0)
        return 0.0; // no "-0"
    return decimal.negative ? -result : result;
}

// The shortest plain text at 15 significant digits, with no grouping and no trailing zeros. For
// example, 0.1 + 0.2 prints "0.3" and 3.0 prints "3".
QString numberText(double value)
{
    const Decimal decimal = toDecimal(value);
    if (decimal.digits.empty())
        return QStringLiteral("0");
    std::string out = decimal.negative ? "-" : "";
    // More than 21 integer digits, or more than six zeros after the point, switch to d.ddde±N
    // form. For example, 1e25 prints "1e25" and 1.5e-8 prints "1.5e-8".
    if (decimal.pointPosition > 21 || decimal.pointPosition < -6) {
        // Far outside any amount; plain digits would only be long.
        out += decimal.digits.substr(0, 1);
        if (decimal.digits.size() > 1)
            out += '.' + decimal.digits.substr(1);
        out += 'e' + std::to_string(decimal.pointPosition - 1);
        return latin1(out);
    }
    std::string integerPart;
    std::string fractionPart;
    splitDecimal(decimal, integerPart, fractionPart);
    out += integerPart;
    if (!fractionPart.empty())
        out += '.' + fractionPart;
    return latin1(out);
}

// ---- values -------------------------------------------------------------------------------------

bool isString(const QVariant &value)
{
    // Only QString counts as text, not QByteArray, so '+' concatenates strings but never byte
    // arrays.
    return value.metaType().id() == QMetaType::QString;
}

bool isDate(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::QDateTime || type == QMetaType::QDate;
}

// A date counts as its midnight, so a date equals a date-time at 00:00 on the same day.
QDateTime asDateTime(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDate)
        return value.toDate().startOfDay();
    return value.toDateTime();
}

// Brings whatever a context hands in (database values above all) to the five kinds of value.
QVariant normalized(const QVariant &value)
{
    // An invalid variant and a typed SQL null both become the single null: an invalid QVariant.
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // NaN and infinity become null, so no non-finite number reaches arithmetic or formatting.
        return std::isfinite(number) ? QVariant(number) : QVariant();
    }
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return value.toDouble();
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // Beyond 2^53 a double loses digits; such numbers are identifiers, so keep them exact as text.
        constexpr double kExact = 9007199254740992.0;
        const double number = value.toDouble();
        // 2^53 is the largest point up to which every integer has an exact double. A 17-digit key
        // such as 12345678901234567 is therefore returned as text, so it prints exactly.
        if (std::fabs(number) <= kExact)
            return number;
        return value.toString();
    }
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? value : QVariant();
    case QMetaType::QDate:
        return value.toDate().isValid() ? value : QVariant();
    case QMetaType::QTime: {
        const QTime time = value.toTime();
        // A time of day becomes "HH:mm:ss" text, so afterwards it compares and prints as a string,
        // not as a date.
        return time.isValid() ? QVariant(time.toString(QStringLiteral("HH:mm:ss"))) : QVariant();
    }
    default:
        // Any other type becomes its string form if it has one, and null if not.
        if (value.canConvert<QString>())
            return value.toString();
        return {};
    }
}

// Accepts only doubles and text that parses as a finite number after trimming, such as " 750 " or
// "1e3". It expects a normalized value: an int QVariant is not recognised. Dates, byte arrays and
// null return false.
bool toNumber(const QVariant &value, double *number)
{
    const int type = value.metaType().id();
    if (type == QMetaType::Double) {
        *number = value.toDouble();
        return true;
    }
    if (type != QMetaType::QString)
        return false;
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return false;
    bool ok = false;
    const double parsed = text.toDouble(&ok); // always "." whatever the locale
    if (!ok || !std::isfinite(parsed))
        return false;
    *number = parsed;
    return true;
}

QString describe(const QVariant &value)
{
    // Formats values for diagnostics: null shows as Null, and text longer than 40 characters is
    // cut and marked with "...".
    if (!value.isValid())
        return QStringLiteral("Null");
    QString text = ReportExpression::toText(value);
    if (text.size() > 40)
        text = text.left(40) + QStringLiteral("...");
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QDateTime dateTimeFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // The fixed formats are tried in turn and the first valid result wins. ISO 8601 is the last
    // resort.
    static const char *const formats[] = {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm",
                                          "yyyy-MM-dd"};
    for (const char *format : formats) {
        const QDateTime dateTime = QDateTime::fromString(trimmed, QString::fromLatin1(format));
        if (dateTime.isValid())
            return dateTime;
    }
    return QDateTime::fromString(trimmed, Qt::ISODate);
}

QVariant numberValue(bool value)
{
    // Conditions have no separate boolean kind: true is 1.0 and false is 0.0.
    return value ? 1.0 : 0.0;
}

// Neumaier's compensated sum: a long receipt adds up without visible drift.
class Accumulator
{
public:
    // Neumaier summation: the compensation collects the low-order part lost when the smaller
    // magnitude is added to the larger. Example: adding 1e16, then 1, then -1e16 gives 0 when
    // summed plainly, but here the compensation holds the 1 and sum() returns 1.
    void add(double value)
    {
        const double total = m_sum + value;
        if (std::fabs(m_sum) >= std::fabs(value))
            m_compensation += (m_sum - total) + value;
        else
            m_compensation += (value - total) + m_sum;
        m_sum = total;
        // Minimum and maximum are seeded from the first value, so a column of only negative
        // numbers still reports correctly.
        m_minimum = m_count == 0 ? value : std::min(m_minimum, value);
        m_maximum = m_count == 0 ? value : std::max(m_maximum, value);
        ++m_count;
    }
    double sum() const { return m_sum + m_compensation; }
    int count() const { return m_count; }
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }

private:
    double m_sum = 0;
    double m_compensation = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    int m_count = 0;
};

} // namespace

// ---- tree -----------------------------------------------------------------------------------------

struct ReportExpression::Node
{
    // DataSet appears only as Count's bare argument. Negate and Not have one child, And, Or and
    // Binary have two, and Call has its arguments.
    enum class Kind { Literal, Field, DataSet, Negate, Not, And, Or, Binary, Call };

    Kind kind = Kind::Literal;
    // The height of the subtree, 1 for a leaf, set by make to one more than the deepest child.
    int depth = 1;
    QVariant value;  // Literal
    QString dataSet; // Field, DataSet
    QString field;   // Field
    BinaryOp op = BinaryOp::Add;
    Function function = Function::Iif;
    // Children are shared and const: copies of an expression share one tree, and nothing changes a
    // node after make.
    std::vector<std::shared_ptr<const Node>> children;
};

struct ReportExpression::Data
{
    std::shared_ptr<const Node> root;
    bool usesTotalPages = false;
    // Distinct (data set, field) pairs, found in the text whether or not their branch is ever
    // evaluated.
    QList<QPair<QString, QString>> fields;
};

// ---- parser ---------------------------------------------------------------------------------------

class ReportExpression::Parser
{
public:
    // Only a reference to the text is kept, so the text must outlive the parser.
    explicit Parser(const QString &text)
        : m_text(text)
    {}

    std::shared_ptr<const Node> parse();

    // Only the first failure is kept; see fail().
    QString error;
    int errorPosition = 0;
    bool usesTotalPages = false;
    QList<QPair<QString, QString>> fields;

private:
    using NodePtr = std::shared_ptr<const Node>;
    enum class Kind { End, Number, String, FieldName, Identifier, LeftParen, RightParen, Comma, Dot, Operator };
    struct Token
    {
        Kind kind = Kind::End;
        int position = 0;
        // source is the token exactly as written and is used in messages. text is the unquoted
        // string, field name, identifier or operator.
        QString source; // as written
        QString text;   // string contents, field name, operator
        double number = 0;
    };
    // A scope guard on the nesting count, so every return path undoes its increment.
    struct Nesting
    {
        explicit Nesting(int &count)
            : m_count(count)
        {
            ++m_count;
        }
        ~Nesting() { --m_count; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;
        int &m_count;
    };

    bool tokenize();
    const Token &peek(int ahead = 0) const
    {
        // The index is clamped to the last token, which tokenize always makes End, so looking past
        // the end keeps returning End. This is valid only after tokenize has succeeded.
        const auto index = std::min(m_next + static_cast<std::size_t>(ahead), m_tokens.size() - 1);
        return m_tokens[index];
    }
    // Uses the same clamp as peek. The returned reference stays valid because m_tokens never
    // changes after tokenize.
    const Token &take() { return m_tokens[std::min(m_next++, m_tokens.size() - 1)]; }
    bool isKeyword(const Token &token, const char *word) const
    {
        // Keywords are identifiers compared without regard to case, so "AND" and "and" are the
        // same.
        return token.kind == Kind::Identifier && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isOperator(const Token &token, const char *op) const
    {
        return token.kind == Kind::Operator && token.text == QLatin1String(op);
    }
    static QString describe(const Token &token)
    {
        if (token.kind == Kind::End)
            return QStringLiteral("the end");
        // Quotes the token as written in error messages, cut after 30 characters.
        const QString source = token.source.size() > 30 ? token.source.left(30) + QStringLiteral("...") : token.source;
        return QLatin1Char('\'') + source + QLatin1Char('\'');
    }

    NodePtr fail(int position, const QString &message);
    NodePtr make(Node &&node, int position);
    NodePtr parseOr();
    NodePtr parseAnd();
    NodePtr parseNot();
    NodePtr parseComparison();
    NodePtr parseAdditive();
    NodePtr parseMultiplicative();
    NodePtr parseUnary();
    NodePtr parsePrimary();
    NodePtr parseCall();

    const QString &m_text;
    std::vector<Token> m_tokens;
    std::size_t m_next = 0;
    int m_nesting = 0;
    bool m_failed = false;
};

ReportExpression::Parser::NodePtr ReportExpression::Parser::fail(int position, const QString &message)
{
    // Only the first error is recorded. Callers unwinding after a failure may call fail again
    // without overwriting it. The null result tells every caller to stop.
    if (!m_failed) {
        m_failed = true;
        error = message;
        errorPosition = position;
    }
    return {};
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::make(Node &&node, int position)
{
    // Example: in a+b+c the inner a+b has depth 2 and the outer node has depth 3, so about 200
    // chained additions exceed kMaxDepth even without parentheses.
    for (const auto &child : node.children)
        node.depth = std::max(node.depth, child->depth + 1);
    if (node.depth > kMaxDepth)
        return fail(position, QStringLiteral("expression is too long or nested too deeply"));
    return std::make_shared<const Node>(std::move(node));
}

bool ReportExpression::Parser::tokenize()
{
    const auto isAsciiDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const int length = static_cast<int>(m_text.size());
    int i = 0;
    while (i < length) {
        const QChar c = m_text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token token;
        token.position = i;
        // A number is digits with an optional '.' that must be followed by another digit. It has
        // no sign or exponent: "5." leaves the '.' as a Dot token, and "-" becomes a unary
        // operator.
        if (isAsciiDigit(c)) {
            while (i < length && isAsciiDigit(m_text.at(i)))
                ++i;
            if (i + 1 < length && m_text.at(i) == QLatin1Char('.') && isAsciiDigit(m_text.at(i + 1))) {
                ++i;
                while (i < length && isAsciiDigit(m_text.at(i)))
                    ++i;
            }
            token.kind = Kind::Number;
            bool ok = false;
            token.number = m_text.mid(token.position, i - token.position).toDouble(&ok);
            // A very long run of digits parses to infinity and is rejected here.
            if (!ok || !std::isfinite(token.number)) {
                fail(token.position, QStringLiteral("number is too large"));
                return false;
            }
        } else if (c == QLatin1Char('\'')) {
            token.kind = Kind::String;
            ++i;
            for (;;) {
                if (i >= length) {
                    fail(token.position, QStringLiteral("unterminated string: a closing ' is missing"));
                    return false;
                }
                if (m_text.at(i) == QLatin1Char('\'')) {
                    if (i + 1 < length && m_text.at(i + 1) == QLatin1Char('\'')) {
                        token.text += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                token.text += m_text.at(i++);
            }
        } else if (c == QLatin1Char('"')) {
            // A field name runs up to the next double quote and has no escape, so it may hold
            // spaces or brackets but never a '"'.
            const auto end = m_text.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0) {
                fail(token.position, QStringLiteral("unterminated field name: a closing \" is missing"));
                return false;
            }
            token.kind = Kind::FieldName;
            token.text = m_text.mid(i + 1, end - i - 1);
            i = static_cast<int>(end) + 1;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            while (i < length && (m_text.at(i).isLetterOrNumber() || m_text.at(i) == QLatin1Char('_')))
                ++i;
            token.kind = Kind::Identifier;
            token.text = m_text.mid(token.position, i - token.position);
        } else if (c == QLatin1Char('(') || c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char('.')) {
            token.kind = c == QLatin1Char('(')   ? Kind::LeftParen
                         : c == QLatin1Char(')') ? Kind::RightParen
                         : c == QLatin1Char(',') ? Kind::Comma
                                                 : Kind::Dot;
            ++i;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            token.kind = Kind::Operator;
            ++i;
            const QChar following = i < length ? m_text.at(i) : QChar();
            // Recognises "<=", ">=" and "<>". "><" becomes two tokens, and the parser then rejects
            // it.
            if (following == QLatin1Char('=') || (c == QLatin1Char('<') && following == QLatin1Char('>')))
                ++i;
            token.text = m_text.mid(token.position, i - token.position);
        } else if (QStringLiteral("=+-*/").contains(c)) {
            token.kind = Kind::Operator;
            token.text = c;
            ++i;
        } else {
            fail(i, QStringLiteral("unexpected character '") + c + QLatin1Char('\''));
            return false;
        }
        token.source = m_text.mid(token.position, i - token.position);
        m_tokens.push_back(std::move(token));
    }
    Token end;
    // The End token sits just past the last character, so errors at the end point there.
    end.position = length;
    m_tokens.push_back(std::move(end));
    return true;
}

std::shared_ptr<const ReportExpression::Node> ReportExpression::Parser::parse()
{
    if (!tokenize())
        return {};
    // Empty or blank text fails at position 0.
    if (peek().kind == Kind::End)
        return fail(0, QStringLiteral("empty expression"));
    NodePtr root = parseOr();
    // Tokens left over after a complete expression are an error. For example, "1 2" reports
    // "unexpected '2' after the expression".
    if (root && peek().kind != Kind::End)
        return fail(peek().position,
                    QStringLiteral("unexpected ") + describe(peek()) + QStringLiteral(" after the expression"));
    return root;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseOr()
{
    // Parentheses and call arguments come back through parseOr, so this guard bounds their
    // recursion.
    const Nesting nesting(m_nesting);
    if (m_nesting > kMaxDepth)
        return fail(peek().position, QStringLiteral("expression is nested too deeply"));
    NodePtr left = parseAnd();
    // The loop makes "a or b or c" group to the left. Or binds loosest of all operators.
    while (left && isKeyword(peek(), "or")) {
        const int position = take().position;
        NodePtr right = parseAnd();
        if (!right)
            return {};
        Node node;
        node.kind = Node::Kind::Or;
        node.children = {left, right};
        left = make(std::move(node), position);
    }
    return left;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseAnd()
{
    NodePtr left = parseNot();
    // And binds tighter than or, so "a or b and c" means a or (b and c).
    while (left && isKeyword(peek(), "and")) {
        const int position = take().position;
        NodePtr right = parseNot();
        if (!right)
            return {};
        Node node;
        node.kind = Node::Kind::And;
        node.children = {left, right};
        left = make(std::move(node), position);
    }
    return left;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseNot()
{
    // Not can repeat ("not not x") and binds looser than comparison, so "not a = b" means not (a =
    // b).
    if (!isKeyword(peek(), "not"))
        return parseComparison();
    const int position = take().position;
    const Nesting nesting(m_nesting);
    if (m_nesting > kMaxDepth)
        return fail(position, QStringLiteral("expression is nested too deeply"));
    NodePtr operand = parseNot();
    if (!operand)
        return {};
    Node node;
    node.kind = Node::Kind::Not;
    node.children = {operand};
    return make(std::move(node), position);
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseComparison()
{
    NodePtr left = parseAdditive();
    if (!left)
        return {};
    // Each operator token holds its whole text, so checking "<" before "<=" cannot mismatch.
    static const struct
    {
        const char *text;
        BinaryOp op;
    } operators[] = {{"=", BinaryOp::Equal},      {"<>", BinaryOp::NotEqual}, {"<", BinaryOp::Less},
                     {"<=", BinaryOp::LessEqual}, {">", BinaryOp::Greater},   {">=", BinaryOp::GreaterEqual}};
    // At most one comparison is parsed. "1 < 2 < 3" stops after "1 < 2", and parse() then reports
    // the second '<'.
    for (const auto &candidate : operators) {
        if (!isOperator(peek(), candidate.text))
            continue;
        const int position = take().position;
        NodePtr right = parseAdditive();
        if (!right)
            return {};
        Node node;
        node.kind = Node::Kind::Binary;
        node.op = candidate.op;
        node.children = {left, right};
        return make(std::move(node), position);
    }
    return left;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseAdditive()
{
    NodePtr left = parseMultiplicative();
    // Left-associative: 10 - 3 - 2 parses as (10 - 3) - 2, which is 5.
    while (left && (isOperator(peek(), "+") || isOperator(peek(), "-"))) {
        const Token &op = take();
        NodePtr right = parseMultiplicative();
        if (!right)
            return {};
        Node node;
        node.kind = Node::Kind::Binary;
        node.op = op.text == QLatin1String("+") ? BinaryOp::Add : BinaryOp::Subtract;
        node.children = {left, right};
        left = make(std::move(node), op.position);
    }
    return left;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseMultiplicative()
{
    NodePtr left = parseUnary();
    while (left && (isOperator(peek(), "*") || isOperator(peek(), "/"))) {
        const Token &op = take();
        NodePtr right = parseUnary();
        if (!right)
            return {};
        Node node;
        node.kind = Node::Kind::Binary;
        node.op = op.text == QLatin1String("*") ? BinaryOp::Multiply : BinaryOp::Divide;
        node.children = {left, right};
        left = make(std::move(node), op.position);
    }
    return left;
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseUnary()
{
    // Unary minus binds tighter than * and /, so "-2 * 3" is (-2) * 3. There is no unary plus.
    if (!isOperator(peek(), "-"))
        return parsePrimary();
    const int position = take().position;
    const Nesting nesting(m_nesting);
    if (m_nesting > kMaxDepth)
        return fail(position, QStringLiteral("expression is nested too deeply"));
    NodePtr operand = parseUnary();
    if (!operand)
        return {};
    Node node;
    node.kind = Node::Kind::Negate;
    node.children = {operand};
    return make(std::move(node), position);
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parsePrimary()
{
    const Token &token = peek();
    switch (token.kind) {
    case Kind::Number: {
        Node node;
        node.value = take().number;
        return make(std::move(node), token.position);
    }
    case Kind::String: {
        Node node;
        node.value = take().text;
        return make(std::move(node), token.position);
    }
    case Kind::LeftParen: {
        take();
        NodePtr inner = parseOr();
        if (!inner)
            return {};
        if (peek().kind != Kind::RightParen)
            return fail(peek().position, QStringLiteral("expected ')' but found ") + describe(peek()));
        take();
        // Parentheses add no node; grouping lives only in the shape of the tree.
        return inner;
    }
    case Kind::Identifier:
        // A keyword where a value is expected is reported below as an unexpected token.
        if (isKeyword(token, "and") || isKeyword(token, "or") || isKeyword(token, "not"))
            break;
        // One token of lookahead decides the form: a name followed by '(' is a call, and a name
        // followed by '.' must be a field reference such as d."Price". A bare name is an error.
        if (peek(1).kind == Kind::LeftParen)
            return parseCall();
        if (peek(1).kind == Kind::Dot) {
            if (peek(2).kind != Kind::FieldName) {
                return fail(peek(2).position, QStringLiteral("expected a field name in double quotes after ") +
                                                  describe(token) + QStringLiteral("."));
            }
            Node node;
            node.kind = Node::Kind::Field;
            // Consumes three tokens: the data set identifier, the '.', and the quoted field name.
            node.dataSet = take().text;
            take();
            node.field = take().text;
            if (node.field.isEmpty())
                return fail(token.position, QStringLiteral("empty field name"));
            addFieldReference(fields, {node.dataSet, node.field});
            return make(std::move(node), token.position);
        }
        return fail(token.position, QStringLiteral("expected .\"FIELD\" or ( after ") + describe(token));
    case Kind::End:
        return fail(token.position, QStringLiteral("expected a value but the expression ends"));
    default:
        break;
    }
    return fail(token.position, QStringLiteral("unexpected ") + describe(token));
}

ReportExpression::Parser::NodePtr ReportExpression::Parser::parseCall()
{
    const Token &name = take();
    const FunctionInfo *info = findFunction(name.text);
    if (!info)
        return fail(name.position, QStringLiteral("unknown function ") + describe(name));
    take(); // (
    const QString functionName = QLatin1String(info->name);
    Node node;
    node.kind = Node::Kind::Call;
    node.function = info->function;
    if (peek().kind == Kind::RightParen) {
        take();
    } else {
        for (;;) {
            const Token &start = peek();
            NodePtr argument;
            // Count(d) becomes a DataSet node only when the name stands alone, directly followed
            // by ')' or ','. Count(d."Id") takes the field path.
            if (info->arguments == Arguments::DataSetOrField && start.kind == Kind::Identifier &&
                (peek(1).kind == Kind::RightParen || peek(1).kind == Kind::Comma)) {
                Node dataSet;
                dataSet.kind = Node::Kind::DataSet;
                dataSet.dataSet = take().text;
                argument = make(std::move(dataSet), start.position);
            } else {
                argument = parseOr();
                // Aggregates need a plain field reference: Sum(d."Price" * 2) is rejected, but
                // (d."Price") passes because parentheses add no node.
                if (argument && info->arguments != Arguments::Values && argument->kind != Node::Kind::Field) {
                    return fail(start.position, functionName + QStringLiteral(" needs a field such as d.\"Price\"") +
                                                    (info->arguments == Arguments::DataSetOrField
                                                         ? QStringLiteral(" or a data set name")
                                                         : QString()));
                }
            }
            if (!argument)
                return {};
            node.children.push_back(argument);
            // The token after each argument must be ',' or ')'. Reaching the end reports "found
            // the end".
            const Token &separator = take();
            if (separator.kind == Kind::RightParen)
                break;
            if (separator.kind != Kind::Comma) {
                return fail(separator.position, QStringLiteral("expected ',' or ')' in ") + functionName +
                                                    QStringLiteral("(...) but found ") + describe(separator));
            }
        }
    }
    const int count = static_cast<int>(node.children.size());
    // Example: Round(1, 2, 3) fails with "Round takes 1 or 2 arguments, not 3".
    if (count < info->minArgs || count > info->maxArgs) {
        QString expected;
        if (info->maxArgs == 0)
            expected = QStringLiteral("no arguments");
        else if (info->minArgs == info->maxArgs)
            expected = QString::number(info->minArgs) +
                       (info->minArgs == 1 ? QStringLiteral(" argument") : QStringLiteral(" arguments"));
        else
            expected = QString::number(info->minArgs) + QStringLiteral(" or ") + QString::number(info->maxArgs) +
                       QStringLiteral(" arguments");
        return fail(name.position, functionName + QStringLiteral(" takes ") + expected + QStringLiteral(", not ") +
                                       QString::number(count));
    }
    // Recorded so that callers can ask usesTotalPages() whether the expression needs the page
    // total.
    if (info->function == Function::TotalPages)
        usesTotalPages = true;
    return make(std::move(node), name.position);
}

// ---- evaluator ------------------------------------------------------------------------------------

class ReportExpression::Evaluator
{
public:
    // Built for each evaluation. A null diagnostics list is allowed.
    Evaluator(const ExpressionContext &context, QStringList *diagnostics)
        : m_context(context)
        , m_diagnostics(diagnostics)
    {}

    QVariant evaluate(const Node &node);

private:
    QVariant binary(BinaryOp op, const QVariant &left, const QVariant &right);
    QVariant call(const Node &node);
    QVariant aggregate(const Node &node);
    QVariant fieldValue(const Node &node);
    bool number(const QVariant &value, double *out, const QString &where);
    int digits(const Node &node, const QString &where);
    QString formatNumber(const Node &node, const QString &where, bool thousandsSeparator);
    void note(const QString &message) { addDiagnostic(m_diagnostics, message); }

    const ExpressionContext &m_context;
    QStringList *m_diagnostics;
};

QVariant ReportExpression::Evaluator::evaluate(const Node &node)
{
    switch (node.kind) {
    case Node::Kind::Literal:
        return node.value;
    case Node::Kind::Field:
        return fieldValue(node);
    case Node::Kind::DataSet:
        // Count reads its DataSet argument directly in aggregate without evaluating it, so this
        // case only yields null.
        return {};
    case Node::Kind::Negate: {
        const QVariant operand = evaluate(*node.children[0]);
        double value = 0;
        // A null operand stays null without a note. Text that is not a number notes "-: not a
        // number".
        if (!operand.isValid() || !number(operand, &value, QStringLiteral("-")))
            return {};
        // Negating 0 gives +0, never -0.
        return value == 0 ? 0.0 : -value;
    }
    case Node::Kind::Not:
        // Null is false, so "not null" is 1.
        return numberValue(!ReportExpression::toBool(evaluate(*node.children[0])));
    case Node::Kind::And:
        // Both sides short-circuit, like IIF, so a guard such as Count(d) > 0 and ... protects the rest.
        return numberValue(ReportExpression::toBool(evaluate(*node.children[0])) &&
                           ReportExpression::toBool(evaluate(*node.children[1])));
    case Node::Kind::Or:
        return numberValue(ReportExpression::toBool(evaluate(*node.children[0])) ||
                           ReportExpression::toBool(evaluate(*node.children[1])));
    case Node::Kind::Binary: {
        // Left before right (C++ may evaluate call arguments in any order), so diagnostics come in reading order.
        const QVariant left = evaluate(*node.children[0]);
        return binary(node.op, left, evaluate(*node.children[1]));
    }
    case Node::Kind::Call:
        return call(node);
    }
    return {};
}

QVariant ReportExpression::Evaluator::fieldValue(const Node &node)
{
    QVariant value;
    if (!m_context.field(node.dataSet, node.field, &value)) {
        note(QStringLiteral("unknown field ") + fieldText(node.dataSet, node.field));
        return {};
    }
    return normalized(value);
}

bool ReportExpression::Evaluator::number(const QVariant &value, double *out, const QString &where)
{
    if (toNumber(value, out))
        return true;
    note(where + QStringLiteral(": not a number: ") + describe(value));
    return false;
}

QVariant ReportExpression::Evaluator::binary(BinaryOp op, const QVariant &left, const QVariant &right)
{
    if (isComparison(op)) {
        // Null is unknown, so it equals nothing and differs from nothing (SQL's rule).
        if (!left.isValid() || !right.isValid())
            return numberValue(false);
        int order = 0;
        double a = 0;
        double b = 0;
        // Date against date-time compares as date-times. Mixed kinds such as a date against a
        // number fall through to text comparison.
        if (isDate(left) && isDate(right)) {
            const QDateTime l = asDateTime(left);
            const QDateTime r = asDateTime(right);
            order = l < r ? -1 : (r < l ? 1 : 0);
        } else if (toNumber(left, &a) && toNumber(right, &b)) {
            // Database text such as "750" compares with 750 as the number it is.
            order = a < b ? -1 : (b < a ? 1 : 0);
        } else {
            // A case-sensitive comparison of the two texts.
            order = QString::compare(ReportExpression::toText(left), ReportExpression::toText(right));
        }
        switch (op) {
        case BinaryOp::Equal:
            return numberValue(order == 0);
        case BinaryOp::NotEqual:
            return numberValue(order != 0);
        case BinaryOp::Less:
            return numberValue(order < 0);
        case BinaryOp::LessEqual:
            return numberValue(order <= 0);
        case BinaryOp::Greater:
            return numberValue(order > 0);
        default:
            // The remaining comparison is GreaterEqual.
            return numberValue(order >= 0);
        }
    }
    // '+' with text on either side joins the texts, and null joins as "". So 'No. ' + 5 gives "No.
    // 5", and '750' + 1 gives "7501".
    if (op == BinaryOp::Add && (isString(left) || isString(right)))
        return QVariant(ReportExpression::toText(left) + ReportExpression::toText(right));
    // Any other arithmetic with a null operand gives null without a note.
    if (!left.isValid() || !right.isValid())
        return {};
    static const char *const symbols[] = {"+", "-", "*", "/"};
    // The symbol is indexed by the operator value, which holds only for the four arithmetic
    // operators that come first in BinaryOp.
    const QString where = QLatin1String(symbols[static_cast<int>(op)]);
    double a = 0;
    double b = 0;
    // Numeric text takes part as a number: '12' * 2 gives 24.
    if (!number(left, &a, where) || !number(right, &b, where))
        return {};
    double result = 0;
    switch (op) {
    case BinaryOp::Add:
        result = a + b;
        break;
    case BinaryOp::Subtract:
        result = a - b;
        break;
    case BinaryOp::Multiply:
        result = a * b;
        break;
    default:
        if (b == 0) {
            note(QStringLiteral("division by zero"));
            return {};
        }
        result = a / b;
        break;
    }
    // Overflow such as 1e308 * 10 becomes null with a note.
    if (!std::isfinite(result)) {
        note(QStringLiteral("number too large"));
        return {};
    }
    return result;
}

// Null gives 0 fraction digits, and non-numeric input gives 0 with a note. 2.7 truncates to 2, a
// negative count becomes 0, and anything above 9 becomes 9.
int ReportExpression::Evaluator::digits(const Node &node, const QString &where)
{
    const QVariant value = evaluate(node);
    double count = 0;
    if (!value.isValid())
        return 0;
    if (!number(value, &count, where))
        return 0;
    // Ten digits already exceed what a double holds for amounts; negative makes no sense.
    return static_cast<int>(std::clamp(count, 0.0, 9.0));
}

QString ReportExpression::Evaluator::formatNumber(const Node &node, const QString &where, bool thousandsSeparator)
{
    const QVariant value = evaluate(*node.children[0]);
    // The digit count is evaluated even when the value is null, so its diagnostics still appear. A
    // null or non-numeric value gives an empty string.
    const int fractionDigits = digits(*node.children[1], where);
    double amount = 0;
    if (!value.isValid() || !number(value, &amount, where))
        return {};
    return formatFixed(amount, fractionDigits, thousandsSeparator);
}

QVariant ReportExpression::Evaluator::call(const Node &node)
{
    const auto &args = node.children;
    switch (node.function) {
    case Function::Iif:
        // Only the branch taken is evaluated: the other may divide by zero or name a field this data
        // does not have.
        return evaluate(*args[ReportExpression::toBool(evaluate(*args[0])) ? 1 : 2]);
    case Function::FormatNumber: {
        // The separator flag is evaluated before the value and the digit count, so its diagnostics
        // are listed first.
        const bool separator = args.size() > 2 && ReportExpression::toBool(evaluate(*args[2]));
        return formatNumber(node, QStringLiteral("FormatNumber"), separator);
    }
    case Function::FormatMoney: {
        // Example: FormatMoney(1234.5, 2, '$') gives "$1,234.50". When the amount formats to
        // nothing, the symbol is dropped too.
        const QString text = formatNumber(node, QStringLiteral("FormatMoney"), true);
        const QString symbol = ReportExpression::toText(evaluate(*args[2]));
        return text.isEmpty() ? QString() : symbol + text;
    }
    case Function::Round: {
        const QVariant value = evaluate(*args[0]);
        const int fractionDigits = args.size() > 1 ? digits(*args[1], QStringLiteral("Round")) : 0;
        double amount = 0;
        if (!value.isValid() || !number(value, &amount, QStringLiteral("Round")))
            return {};
        // Round returns a number, not text. Round(2.675, 2) gives 2.68 because rounding works on
        // the decimal digits "2675".
        return roundNumber(amount, fractionDigits);
    }
    case Function::FormatDate: {
        const QVariant value = evaluate(*args[0]);
        const QString pattern = ReportExpression::toText(evaluate(*args[1]));
        // A null date gives an empty string without a note.
        if (!value.isValid())
            return QString();
        QDateTime dateTime;
        if (isDate(value))
            dateTime = asDateTime(value);
        else if (isString(value))
            dateTime = dateTimeFromText(value.toString());
        if (!dateTime.isValid()) {
            note(QStringLiteral("FormatDate: not a date: ") + describe(value));
            return QString();
        }
        return dateTime.toString(pattern);
    }
    case Function::Today:
        // Today is a date and Now is a date-time, so both compare and format as dates.
        return QDate::currentDate();
    case Function::Now:
        return QDateTime::currentDateTime();
    case Function::Str:
        return ReportExpression::toText(evaluate(*args[0]));
    case Function::Upper:
        return ReportExpression::toText(evaluate(*args[0])).toUpper();
    case Function::Lower:
        return ReportExpression::toText(evaluate(*args[0])).toLower();
    case Function::Trim:
        return ReportExpression::toText(evaluate(*args[0])).trimmed();
    case Function::Len: {
        // Characters as a reader counts them, so a character outside the BMP counts once.
        const QString text = ReportExpression::toText(evaluate(*args[0]));
        const auto lowSurrogates = std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
        // Example: "a" followed by one emoji counts as 2, not 3.
        return static_cast<double>(text.size() - lowSurrogates);
    }
    case Function::Page:
        return static_cast<double>(m_context.page());
    case Function::TotalPages:
        return static_cast<double>(m_context.totalPages());
    case Function::Line:
        return static_cast<double>(m_context.line());
    case Function::Sum:
    case Function::Count:
    case Function::Min:
    case Function::Max:
    case Function::Avg:
        return aggregate(node);
    }
    return {};
}

QVariant ReportExpression::Evaluator::aggregate(const Node &node)
{
    const Node &argument = *node.children[0];
    // Count(d) asks the context for the row count, and a negative answer becomes 0.
    if (argument.kind == Node::Kind::DataSet)
        return static_cast<double>(std::max(0, m_context.rowCount(argument.dataSet)));
    QVariant probe;
    // The field is checked first so that an unknown field gives null and a note instead of a count
    // or sum of 0. The probe value itself is not used.
    if (!m_context.field(argument.dataSet, argument.field, &probe)) {
        note(QStringLiteral("unknown field ") + fieldText(argument.dataSet, argument.field));
        return {};
    }
    const QVariantList values = m_context.column(argument.dataSet, argument.field);
    if (node.function == Function::Count) {
        // Count of a field counts every non-null value, text and dates included. A NaN counts as
        // null.
        const auto present = std::count_if(values.begin(), values.end(),
                                           [](const QVariant &value) { return normalized(value).isValid(); });
        return static_cast<double>(present);
    }
    Accumulator accumulator;
    for (const QVariant &value : values) {
        double number = 0;
        // Values that are not numbers are skipped without a note. Text such as "750" counts as
        // 750.
        if (toNumber(normalized(value), &number))
            accumulator.add(number);
    }
    double result = 0;
    switch (node.function) {
    case Function::Sum:
        // The sum of no values is 0, while Min, Max and Avg of no values are null.
        result = accumulator.sum();
        break;
    case Function::Min:
        if (accumulator.count() == 0)
            return {};
        result = accumulator.minimum();
        break;
    case Function::Max:
        if (accumulator.count() == 0)
            return {};
        result = accumulator.maximum();
        break;
    default:
        if (accumulator.count() == 0)
            return {};
        // Avg divides by the number of numeric values, not rows: 10, null and 20 average to 15.
        result = accumulator.sum() / accumulator.count();
        break;
    }
    if (!std::isfinite(result)) {
        note(QStringLiteral("number too large"));
        return {};
    }
    return result;
}

// ---- ReportExpression -----------------------------------------------------------------------------

ReportExpression::ReportExpression() = default;

ReportExpression::ReportExpression(std::shared_ptr<const Data> data)
    : m_data(std::move(data))
{}

// On failure, returns an invalid expression and fills the optional error and position. On success,
// clears the error and sets the position to -1.
ReportExpression ReportExpression::parse(const QString &text, QString *error, int *errorPosition)
{
    Parser parser(text);
    std::shared_ptr<const Node> root = parser.parse();
    if (!root) {
        if (error)
            *error = parser.error;
        if (errorPosition)
            *errorPosition = parser.errorPosition;
        return {};
    }
    if (error)
        error->clear();
    if (errorPosition)
        *errorPosition = -1;
    auto data = std::make_shared<Data>();
    data->root = std::move(root);
    data->usesTotalPages = parser.usesTotalPages;
    data->fields = std::move(parser.fields);
    return ReportExpression(std::move(data));
}

bool ReportExpression::isValid() const
{
    return m_data != nullptr;
}

QVariant ReportExpression::evaluate(const ExpressionContext &context, QStringList *diagnostics) const
{
    // A default or failed expression evaluates to null and adds the note "invalid expression".
    if (!m_data) {
        addDiagnostic(diagnostics, QStringLiteral("invalid expression"));
        return {};
    }
    Evaluator evaluator(context, diagnostics);
    return evaluator.evaluate(*m_data->root);
}

bool ReportExpression::usesTotalPages() const
{
    return m_data && m_data->usesTotalPages;
}

QList<QPair<QString, QString>> ReportExpression::fieldReferences() const
{
    return m_data ? m_data->fields : QList<QPair<QString, QString>>();
}

QString ReportExpression::toText(const QVariant &value)
{
    // The value is normalized first. Numbers print through numberText (3.0 as "3"), dates use a
    // fixed pattern, and null and byte arrays print as empty text.
    const QVariant plain = normalized(value);
    switch (plain.metaType().id()) {
    case QMetaType::Double:
        return numberText(plain.toDouble());
    case QMetaType::QString:
        return plain.toString();
    case QMetaType::QDateTime:
        return plain.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case QMetaType::QDate:
        return plain.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    default:
        return {};
    }
}

bool ReportExpression::toBool(const QVariant &value)
{
    const QVariant plain = normalized(value);
    double number = 0;
    // Numbers and numeric text are true when not zero, so "0" and "0.0" are false.
    if (toNumber(plain, &number))
        return number != 0;
    switch (plain.metaType().id()) {
    case QMetaType::QString: {
        const QString text = plain.toString().trimmed();
        // Other text is true unless it is blank or "false" in any case: " FALSE " is false, but
        // "no" is true.
        return !text.isEmpty() && text.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return true;
    case QMetaType::QByteArray:
        return !plain.toByteArray().isEmpty();
    default:
        return false;
    }
}

// ---- ReportText -----------------------------------------------------------------------------------

struct ReportText::Segment
{
    // A Broken segment keeps its message so that evaluate can report it each time while still
    // printing the rest of the text.
    enum class Kind { Literal, Expression, Broken };
    Kind kind = Kind::Literal;
    QString literal;             // Literal
    ReportExpression expression; // Expression
    QString error;               // Broken: the message, position included
};

struct ReportText::Data
{
    QList<Segment> segments;
    bool usesTotalPages = false;
    QList<QPair<QString, QString>> fields;
};

ReportText::ReportText() = default;

ReportText::ReportText(std::shared_ptr<const Data> data)
    : m_data(std::move(data))
{}

namespace {

QString errorAt(const QString &message, int position)
{
    // Positions are reported counting from 0 within the caller's full string.
    return message + QStringLiteral(" (at position ") + QString::number(position) + QLatin1Char(')');
}

// The index of the "]" closing the expression that starts at `from`, or -1. A "]" inside a string or a
// field name does not close it.
qsizetype closingBracket(const QString &text, qsizetype from)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(']'))
            return i;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = text.indexOf(c, i + 1); // '' inside a string is two quotes in a row: fine
            if (end < 0)
                return -1;
            i = end;
        }
    }
    return -1;
}

} // namespace

ReportText ReportText::parse(const QString &text, QStringList *errors)
{
    return parseAt(text, 0, errors);
}

// offset shifts every reported position so it refers to the caller's string; parseAttribute passes
// 1 to account for its '='.
ReportText ReportText::parseAt(const QString &text, int offset, QStringList *errors)
{
    auto data = std::make_shared<Data>();
    QString literal;
    const auto flushLiteral = [&] {
        if (literal.isEmpty())
            return;
        Segment segment;
        segment.literal = literal;
        data->segments.append(segment);
        literal.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // "[[" stands for a literal '['. A lone ']' outside an expression is already plain text.
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('[')) {
            literal += c;
            i += 2;
            continue;
        }
        const qsizetype close = closingBracket(text, i + 1);
        // Without a closing ']' the rest of the text is still parsed, so that a more specific
        // error can be reported.
        const qsizetype sourceEnd = close < 0 ? text.size() : close;
        const int sourceStart = static_cast<int>(i + 1);
        QString error;
        int errorPosition = 0;
        const ReportExpression expression =
            ReportExpression::parse(text.mid(sourceStart, sourceEnd - sourceStart), &error, &errorPosition);
        if (close < 0) {
            // Without its "]" the rest is most likely text; keep it visible and say what is missing.
            if (expression.isValid()) {
                error = QStringLiteral("missing ']' for this '['");
                // With position -1 the message points at the '[' itself. For example, in "Total:
                // [Sum(d."x")" it points at position 7.
                errorPosition = -1;
            }
            const QString message = errorAt(error, offset + sourceStart + errorPosition);
            if (errors)
                errors->append(message);
            // The unclosed '[' and everything after it stay as literal text, and the scan stops
            // there.
            literal += text.mid(i);
            break;
        }
        // Any pending literal is written out first, so segments keep the order of the text.
        flushLiteral();
        Segment segment;
        if (expression.isValid()) {
            segment.kind = Segment::Kind::Expression;
            segment.expression = expression;
            data->usesTotalPages = data->usesTotalPages || expression.usesTotalPages();
            for (const auto &reference : expression.fieldReferences())
                addFieldReference(data->fields, reference);
        } else {
            segment.kind = Segment::Kind::Broken;
            segment.error = errorAt(error, offset + sourceStart + errorPosition);
            if (errors)
                errors->append(segment.error);
        }
        data->segments.append(segment);
        // Scanning resumes just after the ']'.
        i = close + 1;
    }
    flushLiteral();
    return ReportText(std::move(data));
}

ReportText ReportText::parseAttribute(const QString &value, QStringList *errors)
{
    // Without a leading '=' the value is plain text. An empty value has no segments and evaluates
    // to "".
    if (!value.startsWith(QLatin1Char('='))) {
        auto data = std::make_shared<Data>();
        if (!value.isEmpty()) {
            Segment segment;
            segment.literal = value;
            data->segments.append(segment);
        }
        return ReportText(std::move(data));
    }
    const QString rest = value.mid(1);
    // "=[a] and [b]" is read as text with embedded expressions. The rest is passed on untrimmed,
    // so leading spaces stay as literal text.
    if (rest.trimmed().startsWith(QLatin1Char('[')))
        return parseAt(rest, 1, errors);
    // A bare expression: the whole rest is one [ ... ].
    auto data = std::make_shared<Data>();
    QString error;
    int errorPosition = 0;
    Segment segment;
    segment.expression = ReportExpression::parse(rest, &error, &errorPosition);
    if (segment.expression.isValid()) {
        segment.kind = Segment::Kind::Expression;
        data->usesTotalPages = segment.expression.usesTotalPages();
        data->fields = segment.expression.fieldReferences();
    } else {
        segment.kind = Segment::Kind::Broken;
        // The +1 accounts for the '=' that was stripped.
        segment.error = errorAt(error, 1 + errorPosition);
        if (errors)
            errors->append(segment.error);
    }
    data->segments.append(segment);
    return ReportText(std::move(data));
}

QString ReportText::evaluate(const ExpressionContext &context, QStringList *diagnostics) const
{
    // A default-constructed ReportText evaluates to "".
    if (!m_data)
        return {};
    QString out;
    for (const Segment &segment : m_data->segments) {
        switch (segment.kind) {
        case Segment::Kind::Literal:
            out += segment.literal;
            break;
        case Segment::Kind::Expression:
            out += ReportExpression::toText(segment.expression.evaluate(context, diagnostics));
            break;
        case Segment::Kind::Broken:
            // A broken segment adds nothing to the output, only a diagnostic.
            addDiagnostic(diagnostics, QStringLiteral("invalid expression: ") + segment.error);
            break;
        }
    }
    return out;
}

QVariant ReportText::evaluateValue(const ExpressionContext &context, QStringList *diagnostics) const
{
    // A lone expression keeps its own type, such as a double or a date; anything else comes back
    // as text.
    if (m_data && m_data->segments.size() == 1 && m_data->segments.first().kind == Segment::Kind::Expression)
        return m_data->segments.first().expression.evaluate(context, diagnostics);
    return evaluate(context, diagnostics);
}

bool ReportText::usesTotalPages() const
{
    return m_data && m_data->usesTotalPages;
}

bool ReportText::isConstant() const
{
    // A default-constructed or empty text counts as constant. A broken segment does not.
    if (!m_data)
        return true;
    return std::all_of(m_data->segments.begin(), m_data->segments.end(),
                       [](const Segment &segment) { return segment.kind == Segment::Kind::Literal; });
}

QList<QPair<QString, QString>> ReportText::fieldReferences() const
{
    return m_data ? m_data->fields : QList<QPair<QString, QString>>();
}
