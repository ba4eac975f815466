/*
 * Checks two ideograph helpers. EquivalentUnifiedIdeograph maps one UTF-16 unit to a unified
 * ideograph or returns it unchanged. UnifyIdeographsInTextLayer rewrites ToUnicode map entries
 * inside PDF bytes. Each map is wrapped in a minimal PDF, and both the whole output and its size
 * are compared.
 */
#include "platform/report/PdfTextLayer.h"

#include <QTest>

using namespace Report;

// Each _data slot supplies the rows for the test slot of the same name.
class PdfTextLayerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void equivalents_data();
    void equivalents();
    void mapsAreRewrittenInPlace_data();
    void mapsAreRewrittenInPlace();
};

void PdfTextLayerTest::equivalents_data()
{
    // The rows cover direct equivalents, one taken from a range, values that must stay as they
    // are, and one whose equivalent lies beyond U+FFFF. A single char16_t cannot hold that
    // equivalent, so the value comes back unchanged.
    QTest::addColumn<int>("codePoint");
    QTest::addColumn<int>("unified");
    QTest::newRow("radical small") << 0x2F29 << 0x5C0F;
    QTest::newRow("radical gold") << 0x2FA6 << 0x91D1;
    QTest::newRow("simplified gate") << 0x2ED4 << 0x95E8;
    QTest::newRow("range: small one") << 0x2E8C << 0x5C0F;
    QTest::newRow("ideograph stays") << 0x5C0F << 0x5C0F;
    QTest::newRow("latin stays") << 0x41 << 0x41;
    QTest::newRow("target beyond U+FFFF left alone") << 0x2E87 << 0x2E87;
}

void PdfTextLayerTest::equivalents()
{
    QFETCH(int, codePoint);
    QFETCH(int, unified);
    QCOMPARE(int(EquivalentUnifiedIdeograph(char16_t(codePoint))), unified);
}

namespace {
// Object 7 is a font whose ToUnicode entry points at object 15; object 15 carries the given
// dictionary and a stream around the map.
QByteArray Pdf(const QByteArray &dictionary, const QByteArray &map)
{
    return "%PDF-1.4\n7 0 obj\n<< /Type /Font /ToUnicode 15 0 R>>\nendobj\n15 0 obj\n" + dictionary +
           "\nstream\nbegincmap\n" + map + "endcmap\nendstream\nendobj\ntrailer\n<< /Size 16 >>\n%%EOF\n";
}
} // namespace

void PdfTextLayerTest::mapsAreRewrittenInPlace_data()
{
    QTest::addColumn<QByteArray>("dictionary");
    QTest::addColumn<QByteArray>("map");
    QTest::addColumn<QByteArray>("expected");

    // No Filter entry, so the map stream is plain text that can be rewritten.
    const QByteArray plain("<< /Length 100 >>");
    QTest::newRow("range array") << plain
                                 << QByteArray("1 beginbfrange\n<0001> <0003> [<2F29> <0041> <2ED4>]\nendbfrange\n")
                                 << QByteArray("1 beginbfrange\n<0001> <0003> [<5C0F> <0041> <95E8>]\nendbfrange\n");
    QTest::newRow("range of one code") << plain << QByteArray("1 beginbfrange\n<0004> <0004> <2FA6>\nendbfrange\n")
                                       << QByteArray("1 beginbfrange\n<0004> <0004> <91D1>\nendbfrange\n");
    // A multi-code range with a single starting destination is left unchanged.
    QTest::newRow("range of several codes stays")
        << plain << QByteArray("1 beginbfrange\n<0004> <0006> <2F29>\nendbfrange\n")
        << QByteArray("1 beginbfrange\n<0004> <0006> <2F29>\nendbfrange\n");
    // Lower-case hex destinations are matched and written back in upper case. A source code equal
    // to a convertible value is not rewritten.
    QTest::newRow("single codes, lower case")
        << plain << QByteArray("2 beginbfchar\n<0007> <2f29>\n<2F29> <0042>\nendbfchar\n")
        << QByteArray("2 beginbfchar\n<0007> <5C0F>\n<2F29> <0042>\nendbfchar\n");
    QTest::newRow("longer destination stays") << plain << QByteArray("1 beginbfchar\n<0007> <2F292F29>\nendbfchar\n")
                                              << QByteArray("1 beginbfchar\n<0007> <2F292F29>\nendbfchar\n");
    // A compressed stream is not rewritten.
    QTest::newRow("compressed map stays") << QByteArray("<< /Length 100 /Filter /FlateDecode >>")
                                          << QByteArray("1 beginbfchar\n<0007> <2F29>\nendbfchar\n")
                                          << QByteArray("1 beginbfchar\n<0007> <2F29>\nendbfchar\n");
}

void PdfTextLayerTest::mapsAreRewrittenInPlace()
{
    QFETCH(QByteArray, dictionary);
    QFETCH(QByteArray, map);
    QFETCH(QByteArray, expected);
    const QByteArray before = Pdf(dictionary, map);
    const QByteArray after = UnifyIdeographsInTextLayer(before);
    QCOMPARE(after, Pdf(dictionary, expected));
    // Each rewrite replaces four hex digits with four, so the file size and every offset stay the
    // same.
    QCOMPARE(after.size(), before.size()); // no offset in the file moves
}

QTEST_MAIN(PdfTextLayerTest)
#include "PdfTextLayerTest.moc"
