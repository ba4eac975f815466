/*
 * Reads and writes the single settings row (id 1) of tb_Setting that printed receipts share, and
 * turns a margin box's text into whole millimetres or into the message shown when it is not one.
 * Load and Save go through the same nine columns, so a column added to one must be added to the
 * other.
 */
#include "history/PrintSettings.h"

#include "storage/ADOHelper.h"

namespace PrintSettings {

bool Load(ADOHelper &db, TSetting &setting)
{
    QueryResult query;
    // A failed query and an empty result both return before any field is assigned, which leaves
    // the caller's setting as it was.
    if (!db.GetQuery(query, QStringLiteral("select * from tb_Setting where id = 1")) || query.isEmpty())
        return false;
    auto integer = [&query](const char *field) {
        // A column that is missing or not a whole number comes back as 0 from toInt.
        return static_cast<qint32>(query.text(0, QString::fromLatin1(field)).toInt());
    };
    setting.Title = query.text(0, QStringLiteral("Title"));
    setting.sLabel = query.text(0, QStringLiteral("Label"));
    setting.Remark = query.text(0, QStringLiteral("Remark"));
    setting.TopMargin = integer("TopMargin");
    setting.LeftMargin = integer("LeftMargin");
    setting.SgAddRows = integer("SgAddRows");
    setting.DecimalDigits = integer("DecimalDigits");
    setting.MoneySymbols = query.text(0, QStringLiteral("MoneySymbols"));
    // Only the exact text "True" counts as set; Save writes "True" or "False" back.
    setting.ShowSgProduct = query.text(0, QStringLiteral("ShowSgProduct")) == QStringLiteral("True");
    return true;
}

std::optional<qint32> MarginFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // An empty box is a margin of 0, not an error.
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const int value = trimmed.toInt(&ok, 10);
    // Overflowing or non-decimal text such as "1.5" fails toInt and gives nothing.
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

QString MarginNotWholeText(const QString &caption, const QString &text)
{
    QString field = caption.trimmed();
    // One trailing ASCII or full-width colon is dropped, so a caption ending in "：" is quoted
    // without it.
    if (field.endsWith(QLatin1Char(':')) || field.endsWith(QChar(0xFF1A)))
        field.chop(1);
    return field + QStringLiteral("必须填写整数毫米，“") + text.trimmed() + QStringLiteral("”不是整数");
}

bool Save(ADOHelper &db, const TSetting &s)
{
    return db.UpdateSQL(QStringLiteral("update tb_Setting\nset Title = ?,\nLabel = ?,\nRemark = ?,\nTopMargin = ?,\n"
                                       "LeftMargin = ?,\nSgAddRows = ?,\nDecimalDigits = ?,\nMoneySymbols = ?,\n"
                                       "ShowSgProduct = ?\nwhere id = 1"),
                        {{s.Title, s.sLabel, s.Remark, QString::number(s.TopMargin), QString::number(s.LeftMargin),
                          QString::number(s.SgAddRows), QString::number(s.DecimalDigits), s.MoneySymbols,
                          s.ShowSgProduct ? QStringLiteral("True") : QStringLiteral("False")},
                         {}});
}

} // namespace PrintSettings
