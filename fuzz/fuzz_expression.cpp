// The template expression language: texts and attribute values of a template, e.g.
// FormatMoney(d."Total", 2, "¥") or [d."Name"] x [d."Count"]. Parsing and evaluating any text must
// give a value or a message, never crash or hang, over receipt-like data.
#include "platform/report/ReportExpression.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>

namespace {

// Two data sets: "s" (one settings row) and "d" (three receipt rows with numbers, texts, dates,
// bytes and a NULL), the shapes a receipt template reads.
class ReceiptContext : public ExpressionContext
{
public:
    bool field(const QString &dataset, const QString &field, QVariant *value) const override
    {
        const QVariantList values = column(dataset, field);
        if (values.isEmpty())
            return false;
        *value = values.first();
        return true;
    }

    QVariantList column(const QString &dataset, const QString &field) const override
    {
        const QString set = dataset.toLower();
        const QString name = field.toLower();
        if (set == QLatin1String("s")) {
            if (name == QLatin1String("decimaldigits"))
                return {qlonglong(2)};
            if (name == QLatin1String("title"))
                return {QStringLiteral("旅游团费收款收据")};
            if (name == QLatin1String("leftmargin"))
                return {QStringLiteral("3.5")};
            return {};
        }
        if (set != QLatin1String("d"))
            return {};
        if (name == QLatin1String("total"))
            return {750.5, qlonglong(-3), 1e300};
        if (name == QLatin1String("name"))
            return {QStringLiteral("张三"), QStringLiteral(" 12 "), QString()};
        if (name == QLatin1String("receiptdate"))
            return {QDateTime(QDate(2019, 3, 11), QTime(9, 30)), QDate(2000, 2, 29), QStringLiteral("2019-03-11")};
        if (name == QLatin1String("photo"))
            return {QByteArray("\x89PNG"), QByteArray(), QVariant()};
        if (name == QLatin1String("printtimes"))
            return {qlonglong(0), true, QVariant()};
        return {};
    }

    int rowCount(const QString &dataset) const override
    {
        const QString set = dataset.toLower();
        return set == QLatin1String("s") ? 1 : set == QLatin1String("d") ? 3 : 0;
    }
    int page() const override { return 2; }
    int totalPages() const override { return 3; }
    int line() const override { return 2; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    static const ReceiptContext context;
    QStringList diagnostics;

    QString error;
    int position = -1;
    const ReportExpression expression = ReportExpression::parse(text, &error, &position);
    if (expression.isValid()) {
        ReportExpression::toText(expression.evaluate(context, &diagnostics));
        ReportExpression::toBool(expression.evaluate(context, &diagnostics));
        expression.usesTotalPages();
        expression.fieldReferences();
    }

    QStringList errors;
    const ReportText literal = ReportText::parse(text, &errors);
    literal.evaluate(context, &diagnostics);
    literal.evaluateValue(context, &diagnostics);
    literal.fieldReferences();
    const ReportText attribute = ReportText::parseAttribute(text, &errors);
    attribute.evaluateValue(context, &diagnostics);
    return 0;
}
