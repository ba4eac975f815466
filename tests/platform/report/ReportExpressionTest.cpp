/*
 * Tests the report expression language and the bracketed report text built on it. Covered are
 * parsing, evaluation over mixed value kinds, printing of values, error offsets, diagnostics for
 * unknown fields, branches left unevaluated, attribute values, and deep nesting and random damage.
 * TestContext stands in for the data the engine supplies: it holds named data sets in memory and
 * counts field reads, so a test can prove a branch was never evaluated. receiptContext fills it
 * with a settings set s and three detail rows d mixing text, numbers, nulls, date-times and bytes,
 * and randomExpression builds valid expressions from the whole grammar for the random test.
 */
#include "platform/report/ReportExpression.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Data sets in memory, looked up without regard to letter case like the real data registry.
class TestContext : public ExpressionContext
{
public:
    // Each row lists its values in columns order; a cell past the end of a row reads as an invalid
    // QVariant.
    struct DataSet
    {
        QString name;
        QStringList columns;
        QList<QVariantList> rows;
    };

    // Sets are searched in the order they were added, so the first set whose name matches wins.
    void addDataSet(const QString &name, const QStringList &columns, const QList<QVariantList> &rows)
    {
        m_dataSets.append({name, columns, rows});
    }

    // Returns false for an unknown set or column and leaves value untouched.
    bool field(const QString &dataset, const QString &field, QVariant *value) const override
    {
        ++lookups;
        const DataSet *set = find(dataset);
        const int column = set ? columnIndex(*set, field) : -1;
        if (column < 0)
            return false;
        // Only the master data set moves row by row; the others print their first row.
        const int row = set->name == QLatin1String("d") ? currentRow : 0;
        *value = set->rows.value(row).value(column);
        return true;
    }
    // Returns every row's value of one column, nulls included; an unknown set or column gives an
    // empty list.
    QVariantList column(const QString &dataset, const QString &field) const override
    {
        ++lookups;
        QVariantList values;
        const DataSet *set = find(dataset);
        const int column = set ? columnIndex(*set, field) : -1;
        if (column >= 0) {
            for (const QVariantList &row : set->rows)
                values.append(row.value(column));
        }
        return values;
    }
    int rowCount(const QString &dataset) const override
    {
        const DataSet *set = find(dataset);
        return set ? static_cast<int>(set->rows.size()) : 0;
    }
    int page() const override { return pageNumber; }
    int totalPages() const override { return pageCount; }
    int line() const override { return lineNumber; }

    // currentRow picks the d row; the other three are returned by page(), totalPages() and line().
    int currentRow = 0;
    int pageNumber = 1;
    int pageCount = 1;
    int lineNumber = 1;
    // mutable so that the const lookup methods can count.
    mutable int lookups = 0;

private:
    const DataSet *find(const QString &name) const
    {
        for (const DataSet &set : m_dataSets) {
            if (set.name.compare(name, Qt::CaseInsensitive) == 0)
                return &set;
        }
        return nullptr;
    }
    static int columnIndex(const DataSet &set, const QString &field)
    {
        for (int i = 0; i < set.columns.size(); ++i) {
            if (set.columns.at(i).compare(field, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QList<DataSet> m_dataSets;
};

// Decodes a UTF-8 literal, so the Chinese and currency characters in this file reach QString
// intact.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The IssueDate of every row, and the expected value in the date tests.
const QDateTime kIssued(QDate(2024, 3, 5), QTime(14, 7, 9));

// A receipt as the program registers it: settings `s` (values often stored as text), detail rows `d`
// with the mixed types a database hands back, and SQL NULLs.
TestContext receiptContext()
{
    TestContext context;
    // Typed as QString but holding no value.
    const QVariant sqlNull(QMetaType::fromType<QString>()); // what a NULL text column reads as
    // DecimalDigits is the text 2 and Size [mm] is the text 3.5, so numeric text must work
    // wherever a number is expected. ShowSgProduct is a bool.
    context.addDataSet(
        u8("s"),
        {u8("Title"), u8("DecimalDigits"), u8("MoneySymbols"), u8("ShowSgProduct"), u8("Empty"), u8("Size [mm]")},
        {{u8("收据"), u8("2"), u8("￥"), true, sqlNull, u8("3.5")}});
    // Row 0 holds the price 750 as text, row 1 holds 120.5 as a number, and row 2 has no price and
    // the non-numeric Qty abc. The aggregate cases below are worked from these three rows.
    context.addDataSet(u8("d"), {u8("Price"), u8("Qty"), u8("ProductName"), u8("IssueDate"), u8("Photo"), u8("Note")},
                       {
                           {u8("750"), 2, u8("Tea"), kIssued, QByteArray("\x89PNG"), QVariant()},
                           {120.5, 1, u8("Coffee"), kIssued, QByteArray(), QVariant()},
                           {QVariant(), u8("abc"), u8("Cake"), kIssued, QByteArray(), sqlNull},
                       });
    return context;
}

// A well-formed expression of up to `depth` levels over the receipt data, mixing value kinds freely.
QString randomExpression(QRandomGenerator &random, int depth)
{
    // The atoms cover every value kind evaluation meets: numbers, a large integer, strings with a
    // doubled quote or empty, numeric and date text, fields of each type, a null field, an unknown
    // data set, and the report functions and aggregates.
    static const QStringList atoms = {
        u8("0"),
        u8("1.5"),
        u8("999999999999999"),
        u8("'a''b'"),
        u8("''"),
        u8("'750'"),
        u8("'2024-03-05'"),
        u8("d.\"Price\""),
        u8("d.\"Qty\""),
        u8("d.\"Photo\""),
        u8("d.\"IssueDate\""),
        u8("s.\"Empty\""),
        u8("s.\"DecimalDigits\""),
        u8("x.\"Missing\""),
        u8("Today()"),
        u8("Now()"),
        u8("TotalPages()"),
        u8("Line()"),
        u8("Count(d)"),
        u8("Sum(d.\"Price\")"),
        u8("Avg(d.\"Note\")"),
        u8("Min(d.\"ProductName\")"),
    };
    static const QStringList operators = {u8(" + "), u8(" - "),  u8(" * "), u8(" / "),  u8(" = "),   u8(" <> "),
                                          u8(" < "), u8(" <= "), u8(" > "), u8(" >= "), u8(" and "), u8(" or ")};
    // Each function is paired with an argument count the parser accepts; FormatNumber and Round
    // appear with both of their counts.
    static const QList<QPair<QString, int>> functions = {
        {u8("IIF"), 3},   {u8("FormatNumber"), 2}, {u8("FormatNumber"), 3}, {u8("FormatMoney"), 3},
        {u8("Round"), 1}, {u8("Round"), 2},        {u8("FormatDate"), 2},   {u8("Str"), 1},
        {u8("Upper"), 1}, {u8("Lower"), 1},        {u8("Trim"), 1},         {u8("Len"), 1},
    };
    const auto pick = [&random](const auto &list) { return list.at(random.bounded(static_cast<int>(list.size()))); };
    // At depth 0, or with a 1 in 4 chance at any depth, an atom ends the branch, so depth 5 bounds
    // the nesting.
    if (depth <= 0 || random.bounded(4) == 0)
        return pick(atoms);
    switch (random.bounded(3)) {
    case 0:
        // Wrapping every binary and unary form in parentheses keeps the text well-formed whatever
        // the operator precedence.
        return u8("(") + randomExpression(random, depth - 1) + pick(operators) + randomExpression(random, depth - 1) +
               u8(")");
    case 1:
        return (random.bounded(2) ? u8("(not ") : u8("(-")) + randomExpression(random, depth - 1) + u8(")");
    default: {
        const auto function = pick(functions);
        QStringList arguments;
        for (int i = 0; i < function.second; ++i)
            arguments.append(randomExpression(random, depth - 1));
        return function.first + u8("(") + arguments.join(u8(", ")) + u8(")");
    }
    }
}

} // namespace

class ReportExpressionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluates_data();
    void evaluates();
    void printsValuesPlainly();
    void parseErrorsCarryTheirPosition_data();
    void parseErrorsCarryTheirPosition();
    void unknownFieldsPrintEmptyWithADiagnostic();
    void recordsWhetherTotalPagesIsUsed();
    void iifEvaluatesOnlyTheBranchTaken();
    void textMixesLiteralsAndExpressions();
    void attributeValues();
    void survivesRandomAndHostileInput();
};

void ReportExpressionTest::evaluates_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("diagnostic"); // part of the expected diagnostic; empty: none at all

    const auto row = [](const char *name, const char *expression, const QVariant &expected,
                        const char *diagnostic = "") {
        QTest::newRow(name) << u8(expression) << expected << u8(diagnostic);
    };
    const auto text = [](const char *value) { return QVariant(u8(value)); };
    // An invalid QVariant, the expected result wherever a value is absent.
    const QVariant null;

    // Operators
    row("precedence", "1 + 2 * 3 - 8 / 4", 5.0);
    row("parentheses", "(1 + 2) * 3", 9.0);
    // Left to right, 20 - 5 - 3 = 12 and 24 / 4 / 2 = 3, totalling 15.
    row("left to right", "20 - 5 - 3 + 24 / 4 / 2", 15.0);
    // -(−3) = 3, and - -1 = 1, giving 4.
    row("unary minus", "-(2 - 5) + - -1", 4.0);
    row("division", "7 / 2", 3.5);
    row("division by zero", "1 / (2 - 2)", null, "division by zero");
    row("quote doubled in a string", "'it''s'", text("it's"));
    // Once one side is text, + joins instead of adding. 750.50 prints as 750.5, and 0.1 * 3 prints
    // as 0.3 rather than its binary approximation.
    row("+ joins text, numbers print shortest", "'Total: ' + 750.50 + ' / ' + 0.1 * 3", text("Total: 750.5 / 0.3"));
    row("null joins as empty text", "'a' + s.\"Empty\" + 'b'", text("ab"));
    // A null operand makes the arithmetic null, with no diagnostic.
    row("null in arithmetic", "s.\"Empty\" * 2", null);
    // Price is the text 750, so 750 × 2 − 0.5 = 1499.5.
    row("numeric text in arithmetic", "d.\"Price\" * d.\"Qty\" - '0.5'", 1499.5);
    // Here + sees text on the left and joins: 7501.
    row("+ with text joins even numeric text", "d.\"Price\" + 1", text("7501"));
    row("arithmetic on other text", "d.\"ProductName\" * 2", null, "not a number: 'Tea'");

    // Comparisons and logic
    row("numeric text equals number", "d.\"Price\" = 750", 1.0);
    row("numeric texts compare as numbers", "'10' > '9'", 1.0);
    row("other texts compare as text", "'abc' < 'abd' and 'B' <> 'b'", 1.0);
    row("text against number compares as text", "'abc' = 0", 0.0);
    // Null is neither equal nor unequal to anything, so both comparisons are false and the result
    // is 0.
    row("null equals nothing and differs from nothing", "s.\"Empty\" = s.\"Empty\" or s.\"Empty\" <> 1", 0.0);
    // 1 + 0×10 + 1×100 + 0×1000 = 101.
    row("all comparison operators", "(2 <= 2) + (3 >= 4) * 10 + (1 < 2) * 100 + (1 > 2) * 1000", 101.0);
    row("dates compare in time", "Today() > d.\"IssueDate\"", 1.0);
    row("bool field, keywords in any case", "IIF(s.\"ShowSgProduct\" = 1 AND NOT 0, d.\"ProductName\", '')",
        text("Tea"));
    row("function names in any case", "iif(0 OR '', 'x', upper('y'))", text("Y"));

    // FormatNumber and friends: decimal rounding, never the binary value
    row("FormatNumber 12345.675", "FormatNumber(12345.675, 2)", text("12345.68"));
    // 1.005 is stored just below 1.005 in binary, so rounding the binary value would give 1.00;
    // decimal rounding gives 1.01.
    row("FormatNumber 1.005", "FormatNumber(1.005, 2)", text("1.01"));
    row("FormatNumber 2.5 to integer", "FormatNumber(2.5, 0)", text("3"));
    row("FormatNumber negative half", "FormatNumber(-2.5, 0)", text("-3"));
    // -0.004 rounds to zero and prints without a sign.
    row("FormatNumber no negative zero", "FormatNumber(-0.004, 2)", text("0.00"));
    // 1.15 * 3 is just under 3.45 in binary; decimal rounding to one place still gives 3.5.
    row("FormatNumber arithmetic noise", "FormatNumber(1.15 * 3, 1)", text("3.5"));
    row("FormatNumber digits from a text field", "FormatNumber(d.\"Price\", s.\"DecimalDigits\")", text("750.00"));
    row("FormatNumber thousands", "FormatNumber(1234567.891, 2, 1)", text("1,234,567.89"));
    // Rounding 999999.995 carries through every digit, adding a seventh integer digit and a new
    // thousands group.
    row("FormatNumber carry into a new group", "FormatNumber(999999.995, 2, 1)", text("1,000,000.00"));
    row("FormatNumber large amount", "FormatNumber(999999999999999, 0, 1)", text("999,999,999,999,999"));
    // 20 places are clamped to the 9 shown; -3 is clamped to 0, so 1.5 rounds half away from zero
    // to 2.
    row("FormatNumber digits clamped", "FormatNumber(1.5, 20) + ' ' + FormatNumber(1.5, -3)", text("1.500000000 2"));
    row("FormatNumber null", "FormatNumber(d.\"Note\", 2)", text(""));
    // Text that isn't a number prints empty and raises a diagnostic, whereas null is silent.
    row("FormatNumber text", "FormatNumber('abc', 2)", text(""), "FormatNumber: not a number: 'abc'");
    // The digits come from the text field 2 and the symbol from MoneySymbols.
    row("FormatMoney", "FormatMoney(1234.5, s.\"DecimalDigits\", s.\"MoneySymbols\")", text("￥1,234.50"));
    row("FormatMoney null", "FormatMoney(s.\"Empty\", 2, '$')", text(""));
    row("Round half away from zero", "Round(-2.5)", -3.0);
    // 2.675 is just under that value in binary, yet decimal rounding gives 2.68.
    row("Round decimal", "Round(2.675, 2)", 2.68);
    // 750 / 7 = 107.142857…, rounded to 3 places.
    row("Round numeric text", "Round(d.\"Price\" / 7, 3)", 107.143);

    // Dates
    row("FormatDate date-time", "FormatDate(d.\"IssueDate\", 'dd.MM.yyyy HH:mm')", text("05.03.2024 14:07"));
    row("FormatDate text", "FormatDate('2024-03-05', 'yyyy/MM/dd') + FormatDate('2024-03-05 14:07:09', ' HH:mm:ss')",
        text("2024/03/05 14:07:09"));
    // Only the pattern letters are replaced; the other characters pass through unchanged.
    row("FormatDate with a Chinese pattern", "FormatDate(d.\"IssueDate\", 'yyyy年M月d日')", text("2024年3月5日"));
    row("FormatDate not a date", "FormatDate('soon', 'yyyy')", text(""), "FormatDate: not a date: 'soon'");
    // A bare field returns the QDateTime unchanged, type included.
    row("date-time value", "d.\"IssueDate\"", kIssued);
    // Joined to text, a date-time prints as yyyy-MM-dd HH:mm:ss.
    row("date-time joined to text", "'' + d.\"IssueDate\"", text("2024-03-05 14:07:09"));

    // Text
    row("Str Upper Lower Trim", "Str(120.5) + Upper('ab') + Lower('CD') + '<' + Trim('  x  ') + '>'",
        text("120.5ABcd<x>"));
    // The two-character title gives 2, and the null field gives 0.
    row("Len counts characters", "Len(s.\"Title\") + Len(s.\"Empty\")", 2.0);
    // Brackets inside a quoted field name are part of the name: 3.5 × 2 = 7.
    row("field name with brackets", "s.\"Size [mm]\" * 2", 7.0);
    row("bytes", "d.\"Photo\"", QByteArray("\x89PNG"));
    row("bytes print as nothing", "'x' + d.\"Photo\"", text("x"));

    // Report state and whole-data-set aggregates
    row("Page TotalPages Line", "Page() + TotalPages() * 10 + Line() * 100", 432.0);
    // 750 (read from text) + 120.5; row 2's null is skipped.
    row("Sum skips null", "Sum(d.\"Price\")", 870.5);
    // 2 + 1; the text abc in row 2 is skipped.
    row("Sum skips text", "Sum(d.\"Qty\")", 3.0);
    // Count(d) counts rows (3), while Count of a field counts non-null values (2): 30 + 2 = 32.
    // Names match in any letter case.
    row("Count rows and values", "Count(d) * 10 + Count(D.\"price\")", 32.0);
    // Min 120.5 × 1000 + Max 750 = 121250.
    row("Min Max", "Min(d.\"Price\") * 1000 + Max(d.\"Price\")", 121250.0);
    // 870.5 divided over the two non-null prices.
    row("Avg", "Avg(d.\"Price\")", 435.25);
    // With no values the result is null, not zero and not an error.
    row("Avg of nothing", "Avg(d.\"Note\")", null);
}

void ReportExpressionTest::evaluates()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    QFETCH(QString, diagnostic);

    TestContext context = receiptContext();
    context.pageNumber = 2;
    context.pageCount = 3;
    context.lineNumber = 4;
    QString error;
    const ReportExpression parsed = ReportExpression::parse(expression, &error);
    QVERIFY2(parsed.isValid(), qPrintable(error));
    QStringList diagnostics;
    const QVariant actual = parsed.evaluate(context, &diagnostics);
    // The type names are compared first, so the result must have the expected type and not merely
    // an equal value.
    QCOMPARE(QString::fromLatin1(actual.typeName()), QString::fromLatin1(expected.typeName()));
    QCOMPARE(actual, expected);
    if (diagnostic.isEmpty())
        QVERIFY2(diagnostics.isEmpty(), qPrintable(diagnostics.join(QStringLiteral("; "))));
    else
        QVERIFY2(diagnostics.join(QLatin1Char('\n')).contains(diagnostic), qPrintable(diagnostics.join(u8("; "))));
}

void ReportExpressionTest::printsValuesPlainly()
{
    const auto text = [](const QVariant &value) { return ReportExpression::toText(value); };
    QCOMPARE(text(750.0), u8("750"));
    QCOMPARE(text(120.5), u8("120.5"));
    // 0.1 + 0.2 isn't exactly 0.3 in binary, yet it prints as 0.3.
    QCOMPARE(text(0.1 + 0.2), u8("0.3"));
    QCOMPARE(text(-0.0), u8("0"));
    QCOMPARE(text(-1234.05), u8("-1234.05"));
    // Large and small magnitudes print in fixed notation, with no exponent.
    QCOMPARE(text(1e15), u8("1000000000000000"));
    QCOMPARE(text(123456789012.34), u8("123456789012.34"));
    QCOMPARE(text(0.000001), u8("0.000001"));
    QCOMPARE(text(42), u8("42"));
    QCOMPARE(text(true), u8("1"));
    QCOMPARE(text(qlonglong(12345678901234567)), u8("12345678901234567")); // a long identifier stays exact
    QCOMPARE(text(kIssued), u8("2024-03-05 14:07:09"));
    QCOMPARE(text(QDate(2024, 3, 5)), u8("2024-03-05"));
    // Bytes, an invalid variant and a typed null all print as nothing.
    QCOMPARE(text(QByteArray("\x89PNG")), QString());
    QCOMPARE(text(QVariant()), QString());
    QCOMPARE(text(QVariant(QMetaType::fromType<double>())), QString());

    QVERIFY(!ReportExpression::toBool(QVariant()));
    // toBool treats the text 0 with spaces, False, empty text and null as false, and other text
    // such as yes and a non-zero number such as 0.5 as true.
    QVERIFY(!ReportExpression::toBool(u8(" 0 ")));
    QVERIFY(!ReportExpression::toBool(u8("False")));
    QVERIFY(!ReportExpression::toBool(QString()));
    QVERIFY(ReportExpression::toBool(u8("yes")));
    QVERIFY(ReportExpression::toBool(0.5));
}

void ReportExpressionTest::parseErrorsCarryTheirPosition_data()
{
    QTest::addColumn<QString>("expression");
    // position is the 0-based character offset the parser reports.
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("message");

    const auto row = [](const char *name, const char *expression, int position, const char *message) {
        QTest::newRow(name) << u8(expression) << position << u8(message);
    };
    row("empty", "  ", 0, "empty expression");
    // Reported at the end of the input, since 1 + is three characters long.
    row("missing operand", "1 +", 3, "expected a value");
    row("two operators", "1 +* 2", 3, "unexpected '*'");
    // The missing ')' is reported at the end, offset 6.
    row("missing parenthesis", "(1 + 2", 6, "expected ')'");
    // Reported at the start of the unknown name, offset 4.
    row("unknown function", "1 + FormatNumbr(1, 2)", 4, "unknown function 'FormatNumbr'");
    // An argument-count error points at the function name.
    row("wrong argument count", "FormatNumber(1)", 0, "FormatNumber takes 2 or 3 arguments, not 1");
    row("unterminated string", "'open", 0, "unterminated string");
    row("unterminated field name", "d.\"Price", 2, "unterminated field name");
    row("stray character", "1 # 2", 2, "unexpected character '#'");
    // Comparisons don't chain: after 1 < 2, the second < at offset 6 is left over.
    row("chained comparison", "1 < 2 < 3", 6, "after the expression");
    // An aggregate takes a field reference, not a computed value; offset 4 is where its argument
    // starts.
    row("aggregate of a value", "Sum(1 + 2)", 4, "Sum needs a field");
    row("bare name", "Price", 0, "expected .\"FIELD\" or (");
    row("field name without quotes", "d.Price", 2, "expected a field name in double quotes");
    // A run of 400 nines is more than the parser accepts as a number.
    row("number too large", QByteArray(400, '9').constData(), 0, "number is too large");
}

void ReportExpressionTest::parseErrorsCarryTheirPosition()
{
    QFETCH(QString, expression);
    QFETCH(int, position);
    QFETCH(QString, message);

    QString error;
    // -2 can't be a reported offset, so the comparison below proves that parse wrote it.
    int errorPosition = -2;
    const ReportExpression parsed = ReportExpression::parse(expression, &error, &errorPosition);
    QVERIFY(!parsed.isValid());
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(errorPosition, position);
    // An invalid expression evaluates to an invalid QVariant.
    QCOMPARE(parsed.evaluate(receiptContext()), QVariant());
}

void ReportExpressionTest::unknownFieldsPrintEmptyWithADiagnostic()
{
    const TestContext context = receiptContext();
    QStringList diagnostics;
    // d has no Colour column and x is no data set; both print as empty text.
    const ReportExpression expression = ReportExpression::parse(u8("'Colour: ' + d.\"Colour\" + x.\"A\""));
    QCOMPARE(expression.evaluate(context, &diagnostics), QVariant(u8("Colour: ")));
    QCOMPARE(expression.evaluate(context, &diagnostics), QVariant(u8("Colour: ")));
    // Once per problem, however many rows print it.
    QCOMPARE(diagnostics, QStringList({u8("unknown field d.\"Colour\""), u8("unknown field x.\"A\"")}));

    diagnostics.clear();
    // An aggregate over an unknown column gives null and the same diagnostic.
    QCOMPARE(ReportExpression::parse(u8("Sum(d.\"Colour\")")).evaluate(context, &diagnostics), QVariant());
    QCOMPARE(diagnostics, QStringList{u8("unknown field d.\"Colour\"")});

    // The references let the loader check a template against the registered columns before printing.
    QStringList errors;
    // No data set t is registered in this context.
    const ReportText text = ReportText::parse(u8("[t.\"lblTotal\"]: [d.\"Price\"] ([Sum(D.\"price\")])"), &errors);
    QVERIFY(errors.isEmpty());
    using Reference = QPair<QString, QString>;
    // The plain field references, in order of appearance; the field inside Sum isn't listed.
    QCOMPARE(text.fieldReferences(), QList<Reference>({{u8("t"), u8("lblTotal")}, {u8("d"), u8("Price")}}));
    diagnostics.clear();
    // t."lblTotal" prints empty, Price prints 750 and the Sum prints 870.5.
    QCOMPARE(text.evaluate(context, &diagnostics), u8(": 750 (870.5)"));
    QCOMPARE(diagnostics, QStringList{u8("unknown field t.\"lblTotal\"")});
}

void ReportExpressionTest::recordsWhetherTotalPagesIsUsed()
{
    QVERIFY(!ReportExpression::parse(u8("Page()")).usesTotalPages());
    QVERIFY(ReportExpression::parse(u8("'of ' + totalpages()")).usesTotalPages());
    // Known from the text alone: a branch that may not print still needs the count.
    QVERIFY(ReportExpression::parse(u8("IIF(Page() > 1, TotalPages(), 0)")).usesTotalPages());
    // Text that fails to parse reports false even though the function name appears in it.
    QVERIFY(!ReportExpression::parse(u8("TotalPages(")).usesTotalPages());

    TestContext context = receiptContext();
    context.pageNumber = 2;
    context.pageCount = 3;
    const ReportText footer = ReportText::parse(u8("Page [Page()] of [TotalPages()]"));
    QVERIFY(footer.usesTotalPages());
    QCOMPARE(footer.evaluate(context), u8("Page 2 of 3"));
    // [[ is a literal bracket, so TotalPages() here is plain text rather than an expression.
    QVERIFY(!ReportText::parse(u8("Page [Page()] of [[TotalPages()]")).usesTotalPages());
}

void ReportExpressionTest::iifEvaluatesOnlyTheBranchTaken()
{
    const TestContext context = receiptContext();
    QStringList diagnostics;
    // Count(d) is 3, not above 5, so the division by zero and the unknown-field aggregate in the
    // other branch are never evaluated.
    const ReportExpression guarded =
        ReportExpression::parse(u8("IIF(Count(d) > 5, 1 / 0 + Sum(d.\"Missing\"), 'few')"));
    QCOMPARE(guarded.evaluate(context, &diagnostics), QVariant(u8("few")));
    QVERIFY2(diagnostics.isEmpty(), qPrintable(diagnostics.join(u8("; "))));
    // Count(d) goes through rowCount, which doesn't add to lookups, so 0 shows that no field was
    // read.
    QCOMPARE(context.lookups, 0);

    // and stops at 0 and or stops at 1, so neither Missing field is read.
    const ReportExpression shortCircuit = ReportExpression::parse(u8("0 and d.\"Missing\" or 1 or d.\"Missing\""));
    QCOMPARE(shortCircuit.evaluate(context, &diagnostics), QVariant(1.0));
    QVERIFY(diagnostics.isEmpty());
    QCOMPARE(context.lookups, 0);

    // An unknown field in the condition is null, which counts as false: the else branch is taken,
    // with one diagnostic.
    const ReportExpression taken = ReportExpression::parse(u8("IIF(d.\"Missing\", 'yes', 'no')"));
    QCOMPARE(taken.evaluate(context, &diagnostics), QVariant(u8("no")));
    QCOMPARE(diagnostics, QStringList{u8("unknown field d.\"Missing\"")});
}

void ReportExpressionTest::textMixesLiteralsAndExpressions()
{
    TestContext context = receiptContext();
    QStringList errors;
    // [[ is a literal [. The ] and [ inside quoted strings, and the brackets inside the quoted
    // field name, don't end an expression.
    const ReportText line = ReportText::parse(
        u8("[[x] [d.\"ProductName\"]: [IIF(1, ']', '[')][s.\"Size [mm]\"] [FormatMoney(d.\"Price\", 2, '$')]"),
        &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u8("; "))));
    QVERIFY(!line.isConstant());
    QCOMPARE(line.evaluate(context), u8("[x] Tea: ]3.5 $750.00"));
    // Only d follows currentRow; s still reads its first row.
    context.currentRow = 1;
    QCOMPARE(line.evaluate(context), u8("[x] Coffee: ]3.5 $120.50"));

    const ReportText plain = ReportText::parse(u8("No [[expressions] here"));
    // With no expressions the text is constant, and [[ still prints as [.
    QVERIFY(plain.isConstant());
    QCOMPARE(plain.evaluate(context), u8("No [expressions] here"));
    // A default ReportText prints empty text.
    QCOMPARE(ReportText().evaluate(context), QString());

    // Broken parts print as nothing, everything else still prints; an unclosed "[" stays text.
    const ReportText broken = ReportText::parse(u8("A [1 +] B [Foo()] C [d.\"Price"), &errors);
    QCOMPARE(errors.size(), 3);
    QVERIFY2(errors.at(0).contains(u8("expected a value")) && errors.at(0).endsWith(u8("(at position 6)")),
             qPrintable(errors.at(0)));
    QVERIFY2(errors.at(1).contains(u8("unknown function 'Foo'")) && errors.at(1).endsWith(u8("(at position 11)")),
             qPrintable(errors.at(1)));
    QVERIFY2(errors.at(2).contains(u8("unterminated field name")) && errors.at(2).endsWith(u8("(at position 23)")),
             qPrintable(errors.at(2)));
    QStringList diagnostics;
    // The broken expressions print as nothing, which leaves the double spaces; the unclosed part
    // prints as written.
    QCOMPARE(broken.evaluate(context, &diagnostics), u8("A  B  C [d.\"Price"));
    // Two evaluation diagnostics, one per broken bracketed expression; the unclosed part is kept
    // as text and reports nothing when printed.
    QCOMPARE(diagnostics.size(), 2);
    QVERIFY(diagnostics.at(0).startsWith(u8("invalid expression: expected a value")));

    errors.clear();
    ReportText::parse(u8("Total [Sum(d.\"Price\")"), &errors);
    // Here the field name is closed but the bracket isn't, so the error points at the [ at offset
    // 6.
    QCOMPARE(errors, QStringList{u8("missing ']' for this '[' (at position 6)")});
}

void ReportExpressionTest::attributeValues()
{
    const TestContext context = receiptContext();
    QStringList errors;
    // A leading = makes the attribute a single expression that returns its own type; the bracketed
    // expression after it returns the bytes unchanged.
    const ReportText image = ReportText::parseAttribute(u8("=[d.\"Photo\"]"), &errors);
    QCOMPARE(image.evaluateValue(context), QVariant(QByteArray("\x89PNG")));
    // Without brackets after =, the whole rest is the expression: 3.5 × 2 = 7.0.
    const ReportText offset = ReportText::parseAttribute(u8("=s.\"Size [mm]\" * 2"), &errors);
    QCOMPARE(offset.evaluateValue(context), QVariant(7.0));
    QCOMPARE(offset.fieldReferences(), (QList<QPair<QString, QString>>{{u8("s"), u8("Size [mm]")}}));
    // Without a leading = the value stays literal, brackets included.
    const ReportText literal = ReportText::parseAttribute(u8("12 [mm]"), &errors);
    QVERIFY(literal.isConstant());
    QCOMPARE(literal.evaluateValue(context), QVariant(u8("12 [mm]")));
    QVERIFY(errors.isEmpty());

    const ReportText broken = ReportText::parseAttribute(u8("=1 +"), &errors);
    QCOMPARE(errors.size(), 1);
    // Offsets count the =, so the end of 1 + is at 4.
    QVERIFY2(errors.first().endsWith(u8("(at position 4)")), qPrintable(errors.first()));
    // A broken attribute evaluates to an empty QString, not an invalid QVariant.
    QCOMPARE(broken.evaluateValue(context), QVariant(QString()));
    QCOMPARE(ReportText::parseAttribute(u8("=[1 +]"), &errors).evaluateValue(context), QVariant(QString()));
    // Inside the brackets after =, the ] at offset 5 is where a value was expected.
    QVERIFY2(errors.last().endsWith(u8("(at position 5)")), qPrintable(errors.last()));
}

void ReportExpressionTest::survivesRandomAndHostileInput()
{
    TestContext context = receiptContext();

    // Nesting far beyond any template is refused instead of exhausting the stack.
    const QStringList hostile = {
        QString(100000, QLatin1Char('(')) + u8("1") + QString(100000, QLatin1Char(')')),
        u8("1") + u8(" + 1").repeated(100000),
        u8("-").repeated(100000) + u8("1"),
        u8("not ").repeated(50000) + u8("1"),
        u8("IIF(1, ").repeated(10000) + u8("1"),
    };
    // Parsing each input must fail with a message containing "too". The same text inside brackets
    // must give exactly one error and still evaluate to the end.
    for (const QString &text : hostile) {
        QString error;
        QVERIFY(!ReportExpression::parse(text, &error).isValid());
        QVERIFY2(error.contains(u8("too")), qPrintable(error));
        QStringList errors;
        ReportText::parse(u8("[") + text + u8("]"), &errors).evaluate(context);
        QCOMPARE(errors.size(), 1);
    }
    // 150 levels of parentheses are still within the limit.
    QVERIFY(
        ReportExpression::parse(QString(150, QLatin1Char('(')) + u8("1") + QString(150, QLatin1Char(')'))).isValid());

    // Well-formed expressions built at random from the whole language (so evaluation meets every
    // mix of value kinds), then the same text with a few random edits.
    QRandomGenerator random(20240305);
    int corruptedValid = 0;
    for (int round = 0; round < 3000; ++round) {
        const QString text = randomExpression(random, 5);
        QString error;
        const ReportExpression expression = ReportExpression::parse(text, &error);
        QVERIFY2(expression.isValid(), qPrintable(text + u8(" -> ") + error));
        // The row cycles through 0, 1 and 2, so field reads meet text, numbers and nulls.
        context.currentRow = round % 3;
        QStringList diagnostics;
        // Only that evaluation and printing complete is checked; the value itself is not.
        ReportExpression::toText(expression.evaluate(context, &diagnostics));

        QString damaged = text;
        // bounded(1, 4) gives one to three edits, each a deletion, an inserted character or a
        // duplicated slice.
        for (int edits = random.bounded(1, 4); edits > 0; --edits) {
            // at may equal the length; remove then does nothing and insert appends.
            const int at = random.bounded(static_cast<int>(damaged.size()) + 1);
            switch (random.bounded(3)) {
            case 0:
                damaged.remove(at, 1);
                break;
            case 1: {
                static const QString likely = u8("()[]'\",.+-*/<>= aZ9收");
                // One insertion in four is any UTF-16 code unit from 1 to 0xFFFF, lone surrogates
                // included. The rest draw from characters the grammar uses.
                const QChar c = random.bounded(4) == 0 ? QChar(static_cast<char16_t>(random.bounded(1, 0x10000)))
                                                       : likely.at(random.bounded(static_cast<int>(likely.size())));
                damaged.insert(at, c);
                break;
            }
            default:
                // Copies up to 8 characters from a random offset into the text at position at.
                damaged.insert(at, damaged.mid(random.bounded(static_cast<int>(damaged.size()) + 1), 8));
                break;
            }
        }
        int position = -2;
        const ReportExpression reparsed = ReportExpression::parse(damaged, &error, &position);
        if (reparsed.isValid()) {
            ++corruptedValid;
            reparsed.evaluate(context, &diagnostics);
        } else {
            // A failed parse must report a position inside the text or at its end, together with a
            // message.
            QVERIFY2(position >= 0 && position <= damaged.size() && !error.isEmpty(), qPrintable(damaged));
        }
        // The damaged text also goes through the report text and attribute parsers, and both must
        // evaluate to the end.
        ReportText::parse(damaged).evaluate(context, &diagnostics);
        ReportText::parseAttribute(u8("=") + damaged).evaluateValue(context, &diagnostics);
    }
    // At least one damaged text must still parse, so evaluation after damage is exercised.
    QVERIFY(corruptedValid > 0);
}

// QTEST_GUILESS_MAIN runs with a QCoreApplication, since nothing here needs widgets.
QTEST_GUILESS_MAIN(ReportExpressionTest)
#include "ReportExpressionTest.moc"
