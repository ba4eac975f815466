#include "refdata/GuestImport.h"
#include "AppFixture.h"
#include "platform/xls/XlsWriter.h"
#include "refdata/XlsCells.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace GuestImport;

// Reading guest spreadsheets and adding their rows.
class GuestImportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void csvInEitherEncoding_data();
    void csvInEitherEncoding();
    void csvQuotesAndLineBreaks();
    void xlsFirstSheetWithNumbers();
    void badFilesGetAClearMessage_data();
    void badFilesGetAClearMessage();
    void xlsThatUpsetsTheDecoderGetsAMessage();
    void helperOutputCutShortIsRefused_data();
    void helperOutputCutShortIsRefused();
    void columnsMatchedByHeaderText();
    void importSkipsKnownGuestsAndRepeats();
    void importIsAllOrNothing();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

QString GuestImportTest::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void GuestImportTest::csvInEitherEncoding_data()
{
    const QString text = QStringLiteral("游客姓名,联系电话,身份证号\r\n张三,13800000000,110101199003074514\r\n");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("UTF-8") << text.toUtf8();
    QTest::newRow("UTF-8 with byte-order mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QStringEncoder gbk("GBK");
    QTest::newRow("GBK") << QByteArray(gbk.encode(text));
}

void GuestImportTest::csvInEitherEncoding()
{
    QFETCH(QByteArray, bytes);
    Sheet sheet;
    QString error;
    QVERIFY2(Read(write(QStringLiteral("guests.csv"), bytes), &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.headers,
             QStringList({QStringLiteral("游客姓名"), QStringLiteral("联系电话"), QStringLiteral("身份证号")}));
    QCOMPARE(sheet.rows.size(), 1);
    QCOMPARE(sheet.rows.first().first(), QStringLiteral("张三"));
    QCOMPARE(sheet.rows.first().last(), QStringLiteral("110101199003074514"));
}

void GuestImportTest::csvQuotesAndLineBreaks()
{
    const QList<QStringList> lines = ParseCsv(QStringLiteral("a,\"b,\"\"c\"\"\",\"line\nbreak\"\n\n,,\nlast,row"));
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringList({QStringLiteral("a"), QStringLiteral("b,\"c\""), QStringLiteral("line\nbreak")}));
    QCOMPARE(lines.at(3), QStringList({QStringLiteral("last"), QStringLiteral("row")}));
}

void GuestImportTest::xlsFirstSheetWithNumbers()
{
    XlsWriter writer({{QStringLiteral("姓名"), 100, XlsColumn::Kind::Text},
                      {QStringLiteral("手机"), 100, XlsColumn::Kind::Number},
                      {QStringLiteral("备注"), 100, XlsColumn::Kind::Text}});
    writer.addRow({QStringLiteral("李四"), 13912345678.0, QStringLiteral("素食")});
    writer.addRow({QStringLiteral("王五"), QVariant(), QVariant()});
    const QString path = m_dir.filePath(QStringLiteral("guests.xls"));
    QString error;
    QVERIFY(writer.save(path, &error));

    Sheet sheet;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows.size(), 2);
    QCOMPARE(sheet.rows.at(0),
             QStringList({QStringLiteral("李四"), QStringLiteral("13912345678"), QStringLiteral("素食")}));
    QCOMPARE(sheet.rows.at(1), QStringList({QStringLiteral("王五"), QString(), QString()}));
}

void GuestImportTest::badFilesGetAClearMessage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("empty csv") << "empty.csv" << QByteArray() << "没有游客数据";
    QTest::newRow("headers only") << "headers.csv" << QByteArray("游客姓名,联系电话\n") << "没有游客数据";
    QTest::newRow("broken xls") << "broken.xls" << QByteArray("PK\x03\x04 not a workbook") << "不是有效的";
    QTest::newRow("empty xls") << "empty.xls" << QByteArray() << "不是有效的";
    QTest::newRow("binary as csv") << "binary.csv" << QByteArray("\xD0\xCF\x11\xE0\0\0\0", 7) << "不是文本格式";
    QTest::newRow("other suffix") << "guests.xlsx" << QByteArray("x") << "只能导入";
}

void GuestImportTest::badFilesGetAClearMessage()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    Sheet sheet;
    QString error;
    QVERIFY(!Read(write(name, bytes), &sheet, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!Read(m_dir.filePath(QStringLiteral("missing.csv")), &sheet, &error));
    QVERIFY(error.contains(QStringLiteral("无法打开文件")));
}

void GuestImportTest::xlsThatUpsetsTheDecoderGetsAMessage()
{
    // A compound-file header alone, with a directory that is not there: libfreexl read 64 KB from a
    // small stack buffer on it. Only its helper process may fail; the clerk gets a message.
    QByteArray bytes(512, '\xFF');
    const QList<QPair<int, QByteArray>> parts = {{0, QByteArray::fromHex("d0cf11e0a1b11ae10001")},
                                                 {12, QByteArray::fromHex("01000000000000fe")},
                                                 {22, QByteArray::fromHex("f5003e000300fe")},
                                                 {30, QByteArray::fromHex("090006")},
                                                 {41, QByteArray::fromHex("00000001")},
                                                 {159, QByteArray::fromHex("00")}};
    for (const auto &[offset, part] : parts)
        bytes.replace(offset, part.size(), part);
    const QString path = write(QStringLiteral("damaged.xls"), bytes);
    Sheet sheet;
    QString error;
    QVERIFY(!Read(path, &sheet, &error));
    QVERIFY2(error.contains(path) &&
                 (error.contains(QStringLiteral("不是有效的")) || error.contains(QStringLiteral("已损坏"))),
             qPrintable(error));
    QVERIFY(sheet.rows.isEmpty());
}

void GuestImportTest::helperOutputCutShortIsRefused_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<bool>("complete");
    QTest::newRow("complete") << XlsCells::Encode(
                                     {{QStringLiteral("游客姓名"), QString()}, {}, {QStringLiteral("a:b\nc")}})
                              << true;
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("row without its end") << QByteArray("12:游客姓名") << false;
    QTest::newRow("cell cut short") << QByteArray("12:游客\n") << false;
    QTest::newRow("no length") << QByteArray(":x\n") << false;
    QTest::newRow("length not a number") << QByteArray("1x:a\n") << false;
    QTest::newRow("negative length") << QByteArray("-1:\n") << false;
}

void GuestImportTest::helperOutputCutShortIsRefused()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, complete);
    QList<QStringList> rows;
    QCOMPARE(XlsCells::Decode(output, &rows), complete);
    if (complete)
        QCOMPARE(XlsCells::Encode(rows), output);
    else
        QVERIFY(rows.isEmpty());
}

void GuestImportTest::columnsMatchedByHeaderText()
{
    const Mapping mapping = MatchColumns({QStringLiteral("序号"), QStringLiteral(" 身份证号 "), QStringLiteral("姓名"),
                                          QStringLiteral("备注"), QStringLiteral("游客姓名")});
    QCOMPARE(mapping.at(Name), 4); // the full caption wins over the short form
    QCOMPARE(mapping.at(IDCard), 1);
    QCOMPARE(mapping.at(Remark), 3);
    QCOMPARE(mapping.at(Phone), -1);
    QCOMPARE(mapping.at(Years), -1);
}

void GuestImportTest::importSkipsKnownGuestsAndRepeats()
{
    AppFixture app;
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark) "
                                          "values ('成人', '张三', '', '110101199003074514', '')")));
    Sheet sheet;
    sheet.headers = {QStringLiteral("游客姓名"), QStringLiteral("身份证号"), QStringLiteral("年龄段")};
    sheet.rows = {
        {QStringLiteral(" 张三 "), QStringLiteral("110101199003074514"), QString()}, // known
        {QStringLiteral("张三"), QString(), QString()},                              // no number: someone else
        {QStringLiteral("O'Neil \"小\""), QString(), QStringLiteral("儿童")},
        {QStringLiteral("O'Neil \"小\""), QString(), QStringLiteral("儿童")}, // repeated in the file
        {QStringLiteral("   "), QStringLiteral("123"), QString()},            // no name
    };
    const Outcome outcome = Import(app.db, sheet, MatchColumns(sheet.headers));
    QVERIFY(outcome.ok);
    QCOMPARE(outcome.added, 2);
    QCOMPARE(outcome.skipped, 2);
    QCOMPARE(outcome.nameless, 1);
    QCOMPARE(OutcomeText(outcome), QStringLiteral("导入2条，跳过2条重复，1行没有游客姓名未导入"));
    QCOMPARE(OutcomeText({true, 5, 0, 0}), QStringLiteral("导入5条，跳过0条重复"));
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select Years || '|' || Name || '|' || IDCard from tb_Guest "
                                                  "order by ID")),
             QStringList({QStringLiteral("成人|张三|110101199003074514"), QStringLiteral("成人|张三|"),
                          QStringLiteral("儿童|O'Neil \"小\"|")}));
}

void GuestImportTest::importIsAllOrNothing()
{
    AppFixture app;
    QVERIFY(!app.db.ExecSQL(QStringLiteral("create trigger refuse before insert on tb_Guest when new.Name = '坏' "
                                           "begin select raise(abort, 'refused'); end")));
    Sheet sheet;
    sheet.headers = {QStringLiteral("游客姓名")};
    sheet.rows = {{QStringLiteral("甲")}, {QStringLiteral("乙")}, {QStringLiteral("坏")}};
    Mapping mapping = MatchColumns(sheet.headers);
    QVERIFY(!Import(app.db, sheet, mapping).ok);
    QCOMPARE(app.prompter.count(QStringLiteral("错误")), 1);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select count(*) from tb_Guest")), QStringList(QStringLiteral("0")));

    mapping.at(Name) = -1; // no name column chosen: nothing happens
    QVERIFY(!Import(app.db, sheet, mapping).ok);
    QCOMPARE(app.prompter.count(QStringLiteral("错误")), 1);
}

QTEST_GUILESS_MAIN(GuestImportTest)
#include "GuestImportTest.moc"
