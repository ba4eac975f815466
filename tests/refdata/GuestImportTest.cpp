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
    void numberCellsReadAsTheirDigits_data();
    void numberCellsReadAsTheirDigits();
    void idCardsStoredAsNumbersAreLeftOut_data();
    void idCardsStoredAsNumbersAreLeftOut();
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
    // An .xls sheet headed by the columns' captions, with these rows.
    QString writeXls(const QString &name, const QList<XlsColumn> &columns, const QList<QVector<QVariant>> &rows);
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

QString GuestImportTest::writeXls(const QString &name, const QList<XlsColumn> &columns,
                                  const QList<QVector<QVariant>> &rows)
{
    XlsWriter writer(columns);
    for (const QVector<QVariant> &row : rows)
        writer.addRow(row);
    const QString path = m_dir.filePath(name);
    QString error;
    if (!writer.save(path, &error))
        qFatal("cannot write %s: %s", qPrintable(path), qPrintable(error));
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

void GuestImportTest::numberCellsReadAsTheirDigits_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("mobile") << 13800138000.0 << "13800138000";
    QTest::newRow("with country code") << 8613800138000.0 << "8613800138000";
    QTest::newRow("small whole") << 7.0 << "7";
    QTest::newRow("negative") << -42.0 << "-42";
    QTest::newRow("sixteen digits") << 1234567890123456.0 << "1234567890123456";
    QTest::newRow("fraction") << 1234.5 << "1234.5";
    QTest::newRow("tiny fraction") << 0.00001 << "0.00001";
    QTest::newRow("sum as a spreadsheet shows it") << 0.1 + 0.2 << "0.3";
    // Beyond 2^53 a double holds no exact whole number: its 15 significant digits, written out.
    QTest::newRow("eighteen digits") << 110105201503074514.0 << "110105201503075000";
}

void GuestImportTest::numberCellsReadAsTheirDigits()
{
    QFETCH(double, number);
    QFETCH(QString, text);
    const QString path = writeXls(QStringLiteral("numbers.xls"),
                                  {{QStringLiteral("姓名"), 100, XlsColumn::Kind::Text},
                                   {QStringLiteral("电话"), 100, XlsColumn::Kind::Number},
                                   {QStringLiteral("备注"), 100, XlsColumn::Kind::Text}},
                                  {{QStringLiteral("李四"), number, QStringLiteral("138")}});
    Sheet sheet;
    QString error;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    QCOMPARE(sheet.rows, QList<QStringList>({{QStringLiteral("李四"), text, QStringLiteral("138")}}));
    QVERIFY(IsNumberCell(sheet, 0, 1));
    QVERIFY(!IsNumberCell(sheet, 0, 0));
    QVERIFY(!IsNumberCell(sheet, 0, 2)); // text that looks like a number stays text
    QCOMPARE(XlsCells::NumberText(number), text);
}

void GuestImportTest::idCardsStoredAsNumbersAreLeftOut_data()
{
    // The same guests as a spreadsheet program saves them with the ID card column as numbers (its
    // default for 18 digits) or as text, and as a .csv file (text throughout).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<bool>>("marked");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QStringList>("added");
    const QString fix =
        QStringLiteral("身份证号有18位，存成数字只能保留15位。请在 Excel 中把【身份证号】一列的单元格格式"
                       "设为“文本”，重新输入这些身份证号并保存后再导入。");
    QTest::newRow("xls, ID card column as numbers")
        << "numbers.xls" << QList<bool>{true, true, false, false}
        << QStringLiteral("导入2条，跳过0条重复，2行身份证号存成了数字未导入\n") + fix
        << QStringList({QStringLiteral("赵六|110105491231002|"), QStringLiteral("孙七|11010519491231002X|139")});
    const QStringList asText = {QStringLiteral("李四|110105201503070012|13800138000"),
                                QStringLiteral("赵六|110105491231002|"), QStringLiteral("孙七|11010519491231002X|139")};
    QTest::newRow("xls, ID card column as text")
        << "text.xls" << QList<bool>{false, false, false, false} << QStringLiteral("导入3条，跳过1条重复") << asText;
    QTest::newRow("csv") << "guests.csv" << QList<bool>{false, false, false, false}
                         << QStringLiteral("导入3条，跳过1条重复") << asText;
}

void GuestImportTest::idCardsStoredAsNumbersAreLeftOut()
{
    QFETCH(QString, file);
    QFETCH(QList<bool>, marked);
    QFETCH(QString, outcome);
    QFETCH(QStringList, added);
    AppFixture app;
    QVERIFY(app.db.ExecSQL(QStringLiteral("insert into tb_Guest (Years, Name, Phone, IDCard, Remark) "
                                          "values ('成人', '张三', '', '110105201503074514', '')")));
    const QList<QVector<QVariant>> guests = {
        {QStringLiteral("张三"), QStringLiteral("110105201503074514"), QString()}, // known
        {QStringLiteral("李四"), QStringLiteral("110105201503070012"), QStringLiteral("13800138000")},
        {QStringLiteral("赵六"), QStringLiteral("110105491231002"), QString()}, // 15 digits survive as a number
        {QStringLiteral("孙七"), QStringLiteral("11010519491231002X"), QStringLiteral("139")}, // text in any column
    };
    QString path;
    if (file.endsWith(QLatin1String(".csv"))) {
        QString text = QStringLiteral("游客姓名,身份证号,联系电话\n");
        for (const QVector<QVariant> &guest : guests)
            text += guest.at(0).toString() + u',' + guest.at(1).toString() + u',' + guest.at(2).toString() + u'\n';
        path = write(file, text.toUtf8());
    } else {
        const XlsColumn::Kind idKind =
            file == QLatin1String("numbers.xls") ? XlsColumn::Kind::Number : XlsColumn::Kind::Text;
        path = writeXls(file,
                        {{QStringLiteral("游客姓名"), 100, XlsColumn::Kind::Text},
                         {QStringLiteral("身份证号"), 160, idKind},
                         {QStringLiteral("联系电话"), 100, XlsColumn::Kind::Number}},
                        guests);
    }

    Sheet sheet;
    QString error;
    QVERIFY2(Read(path, &sheet, &error), qPrintable(error));
    const Mapping mapping = MatchColumns(sheet.headers);
    QList<bool> found;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
        found.append(IDCardStoredAsNumber(sheet, mapping, r));
        QVERIFY2(!sheet.rows.at(r).join(u'|').contains(u'e'), qPrintable(sheet.rows.at(r).join(u'|')));
    }
    QCOMPARE(found, marked);
    Mapping noIDCard = mapping; // only the column taken as the ID card counts
    noIDCard.at(IDCard) = -1;
    for (qsizetype r = 0; r < sheet.rows.size(); ++r)
        QVERIFY(!IDCardStoredAsNumber(sheet, noIDCard, r));

    const Outcome result = Import(app.db, sheet, mapping);
    QVERIFY(result.ok);
    QCOMPARE(OutcomeText(result), outcome);
    QCOMPARE(app.db.GetFirstColumn(QStringLiteral("select Name || '|' || IDCard || '|' || Phone from tb_Guest "
                                                  "where ID > 1 order by ID")),
             added);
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
    QTest::newRow("number cells marked") << QByteArray("6:张三11#13800138000\n0#\n") << true;
    QTest::newRow("other mark") << QByteArray("1;a\n") << false;
    QTest::newRow("length too large") << QByteArray("99999999999999999999999:a\n") << false;
}

void GuestImportTest::helperOutputCutShortIsRefused()
{
    QFETCH(QByteArray, output);
    QFETCH(bool, complete);
    QList<QStringList> rows;
    XlsCells::NumberCells numbers;
    QCOMPARE(XlsCells::Decode(output, &rows, &numbers), complete);
    if (complete) {
        QCOMPARE(XlsCells::Encode(rows, numbers), output);
        QCOMPARE(numbers.size(), rows.size());
    } else {
        QVERIFY(rows.isEmpty());
        QVERIFY(numbers.isEmpty());
    }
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
