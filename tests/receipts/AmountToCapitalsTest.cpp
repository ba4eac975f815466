/*
 * Table-driven test of AmountToCapitals, which turns a double amount into the Chinese
 * capital-numeral form used on receipts. The rows cover where 零 goes between units, 元整 for whole
 * amounts, and the 万 and 亿 groups up to the largest accepted amount, 9999999999999.99. They also
 * cover rounding to cents half to even: 0.125 and 0.375 are exact in binary, so they are true ties
 * giving 0.12 and 0.38. An empty result is expected for amounts that round to zero, and a message
 * for negative amounts or amounts of 1e13 and more.
 */
#include "receipts/AmountToCapitals.h"

#include <QTest>

class AmountToCapitalsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void converts_data();
    void converts();
};

void AmountToCapitalsTest::converts_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("capitals");
    const QList<QPair<double, const char *>> rows = {
        {0, ""},
        {0.01, "壹分"},
        {0.05, "伍分"},
        {0.5, "伍角"},
        {1, "壹元整"},
        {1.01, "壹元零壹分"},
        {2.5, "贰元伍角"},
        {10, "壹拾元整"},
        {10.1, "壹拾元壹角"},
        {100.05, "壹佰元零伍分"},
        {101, "壹佰零壹元整"},
        {110, "壹佰壹拾元整"},
        {700, "柒佰元整"},
        {1005, "壹仟零伍元整"},
        {1050, "壹仟零伍拾元整"},
        {10005, "壹万零伍元整"},
        {10100, "壹万零壹佰元整"},
        {12345.67, "壹万贰仟叁佰肆拾伍元陆角柒分"},
        {100000, "壹拾万元整"},
        {1000001, "壹佰万零壹元整"},
        {20001000, "贰仟万壹仟元整"},
        {100000001, "壹亿零壹元整"},
        {100010000, "壹亿零壹万元整"},
        {1000000000, "壹拾亿元整"},
        {1000000000000, "壹万亿元整"},
        {9999999999999.99, "玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖元玖角玖分"},
        {0.125, "壹角贰分"}, // halves to even
        {0.375, "叁角捌分"},
        {0.001, ""},
        {-1, "不能为负数"},
        {-0.001, "不能为负数"},
        {1e13, "金额过大，无法转换为大写"},
        {1e300, "金额过大，无法转换为大写"},
    };
    // Each row is named by its amount with two decimals; the expected text comes from UTF-8 source
    // literals.
    for (const auto &[amount, capitals] : rows)
        QTest::addRow("%.2f", amount) << amount << QString::fromUtf8(capitals);
}

void AmountToCapitalsTest::converts()
{
    QFETCH(double, amount);
    QFETCH(QString, capitals);
    QCOMPARE(AmountToCapitals(amount), capitals);
}

QTEST_GUILESS_MAIN(AmountToCapitalsTest)
#include "AmountToCapitalsTest.moc"
