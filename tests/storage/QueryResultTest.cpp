#include "storage/QueryResult.h"

#include <QTest>

// A result large enough to span several chunks of cells and of text, with every kind of cell, read
// back cell by cell, copied and moved.
class QueryResultTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyCellReadsBackAcrossChunks();
};

namespace {

constexpr int kRows = 150000; // 750,000 cells and about 2.5 MB of text: several chunks of each

QString TextOf(int row)
{
    return QStringLiteral("游客%1").arg(qint64(row) * 7919);
}

void Fill(QueryResult &result)
{
    result.open({QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Price"), QStringLiteral("Big"),
                 QStringLiteral("Note")});
    const QByteArray longNote(9000, 'x'); // above the short-text limit: kept apart
    for (int row = 0; row < kRows; ++row) {
        result.addInteger(row);
        const QByteArray name = TextOf(row).toUtf8();
        result.addText(name.constData(), static_cast<int>(name.size()));
        result.addReal(row + 0.25);
        result.addInteger(row % 2 == 0 ? (qint64(1) << 62) + row : -row); // beyond the inline range
        if (row % 1000 == 0)
            result.addText(longNote.constData(), static_cast<int>(longNote.size()));
        else if (row % 3 == 0)
            result.addNull();
        else
            result.addText("", 0);
    }
}

bool Same(const QueryResult &result)
{
    if (result.recordCount() != kRows)
        return false;
    for (int row = 0; row < kRows; ++row) {
        QByteArrayView stored;
        const bool note = row % 1000 == 0;
        // Numbers read as numbers whichever way they are kept; text and null are none.
        double id = -1;
        double price = -1;
        double big = -1;
        double none = -1;
        if (!result.number(row, 0, &id) || id != row || !result.number(row, 2, &price) || price != row + 0.25 ||
            !result.number(row, 3, &big) || big != static_cast<double>(row % 2 == 0 ? (qint64(1) << 62) + row : -row) ||
            result.number(row, 1, &none) || result.number(row, 4, &none) || none != -1)
            return false;
        if (result.value(row, 0).toLongLong() != row || result.text(row, 1) != TextOf(row) ||
            !result.storedText(row, 1, &stored) || stored != TextOf(row).toUtf8() ||
            result.value(row, 2).toDouble() != row + 0.25 ||
            result.value(row, 3).toLongLong() != (row % 2 == 0 ? (qint64(1) << 62) + row : -row) ||
            result.isNull(row, 4) != (!note && row % 3 == 0) || result.text(row, 4).size() != (note ? 9000 : 0) ||
            result.storedText(row, 4, &stored) != (!note && row % 3 != 0)) // long text and null: none
            return false;
    }
    return true;
}

} // namespace

void QueryResultTest::everyCellReadsBackAcrossChunks()
{
    QueryResult result;
    Fill(result);
    QVERIFY(Same(result));
    QVERIFY(result.sameText(0, 0, 1));
    QVERIFY(!result.sameText(0, 1, 1));
    QVERIFY(!result.storedText(5, 0, nullptr)); // a number has no stored text

    const QueryResult copy(result);
    QVERIFY(Same(copy));
    QueryResult moved(std::move(result));
    QVERIFY(Same(moved));
}

QTEST_GUILESS_MAIN(QueryResultTest)
#include "QueryResultTest.moc"
