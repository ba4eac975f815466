/*
 * Checks FindMatcher against a plain reference. For every typed text and every cell, matches must
 * agree with whether the cell's text, as QueryResult::text gives it, contains the trimmed typed
 * text ignoring letter case. The cells span several scripts, full-width letters, a very long
 * string, a null string, a null variant, integers and doubles. Any shortcut the matcher takes for
 * a given storage kind therefore has to give the same answer as the text.
 */
#include "platform/grid/FindMatcher.h"

#include <QTest>

// The grid's find box matches a cell exactly when the cell's text contains the typed text, letter
// case aside, whichever way the cell is stored and whatever the text holds.
class FindMatcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void agreesWithTheCellsTextForEveryKindOfCell();
};

void FindMatcherTest::agreesWithTheCellsTextForEveryKindOfCell()
{
    QueryResult rows;
    rows.open({QStringLiteral("Cell")});
    const QList<QVariant> cells = {
        QStringLiteral("欧阳子涵"),
        QStringLiteral("Zhang San 张三"),
        QStringLiteral("ZHANGSAN"),
        QStringLiteral("13800138000"),
        QStringLiteral("ＡＢＣ全角"),
        QStringLiteral("Straße"),
        QStringLiteral("ΑΒΓ"),
        QString(QStringLiteral("长")).repeated(3000) + QStringLiteral("Abc"), // over 8 KB: kept apart
        QString(),
        QVariant(),
        QVariant(qlonglong(1280)),
        QVariant(qlonglong(-42)),
        QVariant(1280.5),
        QVariant(0.125),
        QVariant(1e22),
    };
    for (const QVariant &cell : cells)
        rows.appendRow({cell});

    const QStringList typed = {QStringLiteral("欧阳"),   QStringLiteral("zhang"),   QStringLiteral("San 张"),
                               QStringLiteral("SAN"),    QStringLiteral("  张三 "), QStringLiteral("138001"),
                               QStringLiteral("ａｂ"),   QStringLiteral("abc"),     QStringLiteral("STRASSE"),
                               QStringLiteral("straße"), QStringLiteral("αβ"),      QStringLiteral("128"),
                               QStringLiteral("0.5"),    QStringLiteral("-4"),      QStringLiteral("e+"),
                               QStringLiteral("1e"),     QStringLiteral("."),       QStringLiteral("x")};
    // The reference trims each typed text, so padded input such as "  张三 " must match as its
    // trimmed core. One matcher is built per text and reused for every row.
    for (const QString &text : typed) {
        const FindMatcher matcher(text);
        for (int row = 0; row < rows.recordCount(); ++row) {
            // Qt::CaseInsensitive decides pairs such as "STRASSE" and "Straße", and the matcher
            // must give the same answer whichever way that falls.
            const bool expected = rows.text(row, 0).contains(text.trimmed(), Qt::CaseInsensitive);
            QVERIFY2(matcher.matches(rows, row, 0) == expected,
                     qPrintable(QStringLiteral("“%1” in “%2”").arg(text, rows.text(row, 0).left(20))));
        }
    }
    // Text of only blanks counts as empty.
    QVERIFY(FindMatcher(QStringLiteral("  ")).isEmpty());
    // An out-of-range column gives no match.
    QVERIFY(!FindMatcher(QStringLiteral("abc")).matches(rows, 0, -1)); // a column the rows lack
}

QTEST_GUILESS_MAIN(FindMatcherTest)
#include "FindMatcherTest.moc"
