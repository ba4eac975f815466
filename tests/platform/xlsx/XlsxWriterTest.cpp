/*
 * Tests XlsxWriter by saving workbooks and reading them back through a Python script that uses
 * openpyxl and prints the workbook as JSON. Read runs that script, and Cell, Value and RowCount
 * pick cells out of the JSON it returns. The first test checks cell kinds, number formats, column
 * widths and outline levels. The second checks how a per-sheet row limit spreads rows over several
 * sheets. The third forces a save to fail in three ways and checks the error text, and that an
 * existing file at the target path is left exactly as it was.
 */
#include "platform/xlsx/XlsxWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

// The .xlsx writer, read back by openpyxl, an independent reader.
class XlsxWriterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void valuesKeepTheirKindsWidthsAndDetails();
    void longExportsContinueOnFurtherSheets();
    void failuresNameTheFileAndLoseNothing_data();
    void failuresNameTheFileAndLoseNothing();

private:
    // The workbook as openpyxl reads it (see read_xlsx.py).
    static QJsonObject Read(const QString &path);
    // Returns an empty object when the row or column is out of range, because QJsonArray::at then
    // yields an undefined value. A JSON null cell also gives an empty object, which is why the
    // cell check tests isEmpty.
    static QJsonObject Cell(const QJsonObject &sheet, int row, int column)
    {
        return sheet.value(QStringLiteral("rows")).toArray().at(row).toArray().at(column).toObject();
    }
    static QVariant Value(const QJsonObject &sheet, int row, int column)
    {
        return Cell(sheet, row, column).value(QStringLiteral("value")).toVariant();
    }
    static int RowCount(const QJsonObject &sheet) { return int(sheet.value(QStringLiteral("rows")).toArray().size()); }
};

namespace {

// A Python 3 that has openpyxl: the Debian package installs it for the system interpreter, which may
// not be the first python3 on PATH.
QString PythonWithOpenpyxl()
{
    // The function-local static is initialised once per process, so the probe runs at most once. A
    // failure is cached too, as an empty string.
    static const QString found = [] {
        // The interpreter first on PATH is tried before the fixed system path. findExecutable
        // returns an empty string when python3 is not on PATH.
        const QStringList candidates{QStandardPaths::findExecutable(QStringLiteral("python3")),
                                     QStringLiteral("/usr/bin/python3")};
        for (const QString &python : candidates) {
            if (python.isEmpty() || !QFileInfo(python).isExecutable())
                continue;
            QProcess probe;
            // The probe's exit code is 0 only if the interpreter can import openpyxl.
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
            // A probe that times out after 60 s, crashes or exits non-zero counts as having no
            // openpyxl, and the next candidate is tried.
            if (probe.waitForFinished(60000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
                return python;
        }
        // An empty result makes Read stop the whole run through qFatal instead of failing a single
        // test.
        return QString();
    }();
    return found;
}

// Builds a master row whose text column holds the zero-padded number and whose integer column
// holds the number itself, for example 3 gives {"0003", 3}. The padding survives only because the
// first column is of the Text kind.
QVector<QVariant> Numbered(int n)
{
    return {QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), n};
}

} // namespace

// Runs the reader script on the saved file and returns its JSON. Each sheet in "sheets" carries
// "name", "rows" (an array of cell objects with value, type, format and bold), "widths" keyed by
// column letter and "levels" keyed by 1-based row number. Any failure of the reader aborts the
// whole run.
QJsonObject XlsxWriterTest::Read(const QString &path)
{
    const QString python = PythonWithOpenpyxl();
    if (python.isEmpty())
        qFatal("no python3 with openpyxl: install python3-openpyxl (scripts/setup.sh does)");
    QProcess reader;
    // QELVARO_XLSX_READER is a string macro set at build time that holds the path of the reader
    // script.
    reader.start(python, {QStringLiteral(QELVARO_XLSX_READER), path});
    if (!reader.waitForFinished(120000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        qFatal("openpyxl could not read %s: %s", qPrintable(path), reader.readAllStandardError().constData());
    // Output that is not valid JSON gives an empty object, so the tests then fail on the sheet
    // count rather than crashing.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

void XlsxWriterTest::valuesKeepTheirKindsWidthsAndDetails()
{
    // The first list holds the master columns and the second the detail columns, each as caption,
    // on-screen width in pixels and kind.
    XlsxWriter writer({{QStringLiteral("单据编号"), 120, XlsColumn::Kind::Text},
                       {QStringLiteral("实收金额"), 90, XlsColumn::Kind::Money},
                       {QStringLiteral("人数"), 50, XlsColumn::Kind::Integer},
                       {QStringLiteral("折扣"), 60, XlsColumn::Kind::Number},
                       {QStringLiteral("出发日期"), 150, XlsColumn::Kind::Text}},
                      {{QStringLiteral("游客姓名"), 80, XlsColumn::Kind::Text},
                       {QStringLiteral("身份证号"), 200, XlsColumn::Kind::Text}});
    // The money value is passed as the text "1234.5" but is expected back as the number 1234.5.
    // The QDate in a Text column is expected back as a real date cell.
    writer.addRow({QStringLiteral("0005"), QStringLiteral("1234.5"), 3, 0.85, QDate(2019, 3, 1)});
    // The null QVariant in the second detail row becomes an empty cell, not an empty string.
    writer.addDetailRows(
        {{QStringLiteral("张三"), QStringLiteral("110101199003074514")}, {QStringLiteral("李四"), QVariant()}});
    // 40000 characters is more than a cell can hold; the expectation below is 32766 characters
    // plus an ellipsis, 32767 in all. NaN in the Integer column and the non-numeric text in the
    // Money column are also checked below.
    writer.addRow({QString(40000, QChar(u'游')), QStringLiteral("未收"), qQNaN(), 1e-5,
                   QDateTime(QDate(2019, 3, 2), QTime(8, 30))});
    // Both the null QVariant and the empty QString are expected to produce empty cells.
    writer.addRow({QStringLiteral("0007"), -7, QVariant(), QString(), QStringLiteral("2019-03-03 07:00")});
    // rowCount counts the rows that were added, three masters and two details. It does not count
    // the header or detail captions, which is why the sheet itself has 7 rows.
    QCOMPARE(writer.rowCount(), 5);
    QCOMPARE(writer.sheetCount(), 1);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("导出.xlsx"));
    QString error;
    // save returns false and fills error on failure, and the error text becomes the failure
    // message.
    QVERIFY2(writer.save(path, &error), qPrintable(error));
    const QJsonArray sheets = Read(path).value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), 1);
    const QJsonObject sheet = sheets.at(0).toObject();
    // With no row limit given, everything lands on a single sheet named Sheet1.
    QCOMPARE(sheet.value(QStringLiteral("name")).toString(), QStringLiteral("Sheet1"));
    // header, master, detail captions, two details, two masters
    QCOMPARE(RowCount(sheet), 7);

    // One expected cell, with row and column as 0-based indexes into the JSON rows, where row 0 is
    // the header.
    struct Expected
    {
        int row;
        int column;
        QVariant value;
        const char *type; // as openpyxl says: s text, n number, d date
        // The number format string as openpyxl reports it; "General" means that no format was set.
        const char *format;
        bool bold = false;
    };
    const QList<Expected> cells = {
        {0, 0, QStringLiteral("单据编号"), "s", "General", true},
        {0, 4, QStringLiteral("出发日期"), "s", "General", true},
        // Texts keep every digit; numbers are numbers in their column's format; dates are dates.
        {1, 0, QStringLiteral("0005"), "s", "@"},
        {1, 1, 1234.5, "n", "#,##0.00"},
        {1, 2, 3, "n", "0"},
        {1, 3, 0.85, "n", "General"},
        {1, 4, QStringLiteral("2019-03-01 00:00:00"), "d", "yyyy-mm-dd"},
        // The details one column to the right, under their own captions.
        {2, 0, QVariant(), "n", "General"},
        {2, 1, QStringLiteral("游客姓名"), "s", "General", true},
        {2, 2, QStringLiteral("身份证号"), "s", "General", true},
        {3, 1, QStringLiteral("张三"), "s", "@"},
        {3, 2, QStringLiteral("110101199003074514"), "s", "@"},
        {4, 1, QStringLiteral("李四"), "s", "@"},
        {4, 2, QVariant(), "n", "General"},
        {5, 0, QString(32766, QChar(u'游')) + QChar(0x2026), "s", "@"}, // cut to what a cell holds
        {5, 1, QStringLiteral("未收"), "s", "General"},                 // text in a money column stays text
        {5, 2, QVariant(), "n", "General"},                             // NaN: nothing
        {5, 3, 1e-5, "n", "General"},
        {5, 4, QStringLiteral("2019-03-02 08:30:00"), "d", "yyyy-mm-dd hh:mm:ss"},
        {6, 1, -7, "n", "#,##0.00"},
        {6, 3, QVariant(), "n", "General"},
        {6, 4, QStringLiteral("2019-03-03 07:00"), "s", "@"}, // a text column's text is not taken for a date
    };
    for (const Expected &expected : cells) {
        const QJsonObject cell = Cell(sheet, expected.row, expected.column);
        const QString where = QStringLiteral("row %1 column %2").arg(expected.row).arg(expected.column);
        // An empty object means the reader reported no cell at that position.
        QVERIFY2(!cell.isEmpty(), qPrintable(where));
        QCOMPARE(cell.value(QStringLiteral("type")).toString(), QString::fromLatin1(expected.type));
        QCOMPARE(cell.value(QStringLiteral("format")).toString(), QString::fromLatin1(expected.format));
        QCOMPARE(cell.value(QStringLiteral("bold")).toBool(), expected.bold);
        const QVariant value = cell.value(QStringLiteral("value")).toVariant();
        // JSON numbers come back as doubles, so numbers are compared as doubles. Everything else
        // is compared as text, so dates compare in openpyxl's ISO form and null compares as an
        // empty string.
        if (expected.value.typeId() == QMetaType::Double || expected.value.typeId() == QMetaType::Int)
            QCOMPARE(value.toDouble(), expected.value.toDouble());
        else
            QCOMPARE(value.toString(), expected.value.toString());
    }

    // Columns as wide as on screen (in characters of 7 pixels and 5 pixels of padding); a column
    // shared by a master and a detail column takes the wider.
    const QJsonObject widths = sheet.value(QStringLiteral("widths")).toObject();
    // Detail columns sit one column to the right, so B and C are shared: B takes max(90, 80) = 90
    // and C takes max(50, 200) = 200.
    const QList<std::pair<const char *, int>> pixels = {{"A", 120}, {"B", 90}, {"C", 200}, {"D", 60}, {"E", 150}};
    for (const auto &[column, width] : pixels) {
        const double characters = widths.value(QString::fromLatin1(column)).toDouble();
        // The tolerance is one character of 7 pixels. For example, 120 px gives about (120 - 5) /
        // 7 = 16.4 characters, and 16.4 * 7 + 5 = 119.8.
        QVERIFY2(qAbs(characters * 7 + 5 - width) <= 7, column);
    }
    // The detail rows and their captions one outline level down.
    QCOMPARE(sheet.value(QStringLiteral("levels")).toObject(),
             QJsonObject({{QStringLiteral("3"), 1}, {QStringLiteral("4"), 1}, {QStringLiteral("5"), 1}}));
}

void XlsxWriterTest::longExportsContinueOnFurtherSheets()
{
    // Sheets of five rows: the header row is repeated, a master stays with its details, and a
    // block longer than a sheet is split with the detail captions repeated.
    const QList<XlsColumn> columns = {{QStringLiteral("编号"), 60, XlsColumn::Kind::Text},
                                      {QStringLiteral("人数"), 60, XlsColumn::Kind::Integer}};
    // The third argument caps a sheet at 5 rows, the repeated header included.
    XlsxWriter writer(columns, {{QStringLiteral("姓名"), 60, XlsColumn::Kind::Text}}, 5);
    writer.addRow(Numbered(1));
    writer.addRow(Numbered(2));
    // Sheet1 holds the header, 0001 and 0002. The captions and two details would make 6 rows, so
    // 0002 moves with them to Sheet2 as header, 0002, captions and two details: 5 rows.
    writer.addDetailRows({{QStringLiteral("张三")}, {QStringLiteral("李四")}}); // 3 rows: to a fresh sheet
    writer.addRow(Numbered(3));
    QList<QVector<QVariant>> many;
    for (int i = 0; i < 6; ++i)
        many.append({QStringLiteral("游客%1").arg(i)});
    // Header, 0003, captions and six details come to 9 rows. Sheet3 takes two details, Sheet4
    // takes the header, the captions and three details, and Sheet5 takes the header, the captions
    // and the last detail, 5 sheets in all.
    writer.addDetailRows(many); // 8 rows with its master and captions: split
    QCOMPARE(writer.sheetCount(), 5);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.xlsx"));
    QString error;
    QVERIFY2(writer.save(path, &error), qPrintable(error));
    const QJsonArray sheets = Read(path).value(QStringLiteral("sheets")).toArray();
    QStringList layout;
    for (const QJsonValue &value : sheets) {
        const QJsonObject sheet = value.toObject();
        QStringList rows;
        for (int r = 0; r < RowCount(sheet); ++r) {
            // Detail rows and captions start in column B, so a row is named by column A, or by
            // column B when A is empty.
            const QString first = Value(sheet, r, 0).toString();
            rows.append(first.isEmpty() ? Value(sheet, r, 1).toString() : first);
        }
        // Each sheet becomes a line such as "Sheet3:编号,0003,姓名,游客0,游客1".
        layout.append(sheet.value(QStringLiteral("name")).toString() + QLatin1Char(':') + rows.join(QLatin1Char(',')));
    }
    QCOMPARE(layout, QStringList({QStringLiteral("Sheet1:编号,0001"), QStringLiteral("Sheet2:编号,0002,姓名,张三,李四"),
                                  QStringLiteral("Sheet3:编号,0003,姓名,游客0,游客1"),
                                  QStringLiteral("Sheet4:编号,姓名,游客2,游客3,游客4"),
                                  QStringLiteral("Sheet5:编号,姓名,游客5")}));
}

void XlsxWriterTest::failuresNameTheFileAndLoseNothing_data()
{
    // "how" selects the way the save is made to fail, and "message" is the expected start of the
    // error, with %1 standing for the file's native path.
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("folder missing") << "folder missing"
                                    << "无法创建文件“%1”";
    QTest::newRow("cancelled") << "cancelled"
                               << "导出已取消。";
    QTest::newRow("disk full") << "disk full"
                               << "写入文件“%1”失败";
}

void XlsxWriterTest::failuresNameTheFileAndLoseNothing()
{
    QFETCH(QString, how);
    QFETCH(QString, message);
    XlsxWriter writer(
        {{QStringLiteral("编号"), 60, XlsColumn::Kind::Text}, {QStringLiteral("人数"), 60, XlsColumn::Kind::Integer}});
    // 20000 rows make the file far larger than the 16 KiB limit used below and give the progress
    // callback several calls. The second number varies each row's text beyond its running index.
    for (int i = 0; i < 20000; ++i)
        writer.addRow({QStringLiteral("编号%1-%2").arg(i).arg(i * 7919 % 10007), i});

    QTemporaryDir dir;
    // For "folder missing" the target sits in a subfolder that does not exist.
    const QString path = how == QLatin1String("folder missing") ? dir.filePath(QStringLiteral("无此文件夹/导出.xlsx"))
                                                                : dir.filePath(QStringLiteral("导出.xlsx"));
    const QByteArray before = "the export of yesterday";
    if (how != QLatin1String("folder missing")) {
        QFile old(path);
        // In the other cases a file with known content already sits at the target, and it must
        // come through the failed save unchanged.
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write(before) == before.size());
    }

    QString error;
    bool saved = false;
    if (how == QLatin1String("cancelled")) {
        int calls = 0;
        // The callback receives two counts and cancels by returning false: it returns true on the
        // first two calls and false from the third on.
        saved = writer.save(path, &error, [&calls](qint64, qint64) { return ++calls < 3; });
    } else if (how == QLatin1String("disk full")) {
        // A file may grow to 16 KiB only, as on a disk that fills up; the write fails instead of
        // the process being stopped.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        // Only the soft limit is lowered, so the previous limit can be set again afterwards.
        limited.rlim_cur = 16 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
        saved = writer.save(path, &error);
        // The limit and the handler are restored in reverse order before any check runs, so the
        // rest of the run can write files again.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        saved = writer.save(path, &error);
    }
    QVERIFY(!saved);
    // Only messages that name the file carry %1, for example the "folder missing" and "disk full"
    // rows.
    if (message.contains(QLatin1String("%1")))
        message = message.arg(QDir::toNativeSeparators(path));
    // The comparison uses a prefix because the error may carry further detail after the expected
    // text.
    QVERIFY2(error.startsWith(message), qPrintable(error));

    // The old file is whole and nothing else is left beside it.
    if (how == QLatin1String("folder missing")) {
        // A failed save into a missing folder must not create the file there.
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), before);
        // The listing includes hidden files, so any temporary file left beside the target would
        // show up here.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList(QStringLiteral("导出.xlsx")));
    }
}

QTEST_GUILESS_MAIN(XlsxWriterTest)
#include "XlsxWriterTest.moc"
