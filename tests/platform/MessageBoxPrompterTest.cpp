// Message boxes and Qt's own dialogs speak Chinese, and a question answers to the Y and N keys.

#include "platform/widgets/MessageBoxPrompter.h"
#include "platform/widgets/ChineseFileDialog.h"
#include "platform/widgets/ChineseInterface.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// These tests read translated texts, so they depend on initTestCase having installed the Chinese
// interface first.
class MessageBoxPrompterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void questionButtonsReadChinese();
    void questionAnswersToKeys_data();
    void questionAnswersToKeys();
    void informationHasChineseOk();
    void questionThatDestroysDataDefaultsToNo();
    void qtDialogsAndCalendarsAreChinese();
    void fileDialogsNameTypesInChinese_data();
    void fileDialogsNameTypesInChinese();
    void typeNamesWithoutChineseDescription_data();
    void typeNamesWithoutChineseDescription();
    void numbersKeepTheirShape();
};

void MessageBoxPrompterTest::initTestCase()
{
    // Install returns false when Qt's Chinese translations cannot be loaded. Failing here stops
    // every later case, all of which compare translated text.
    if (!ChineseInterface::Install(*qApp))
        QFAIL("Qt's Chinese catalogue is missing (Debian package qt6-translations-l10n)");
}

void MessageBoxPrompterTest::questionButtonsReadChinese()
{
    // The factory returns a smart pointer that owns the box, so the box is destroyed at the end of
    // the case.
    auto box = MessageBoxPrompter::MakeYesNoCancel(nullptr, QStringLiteral("模板已修改，是否保存？"));
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts.append(button->text());
    // Both lists are sorted because the order of a message box's buttons depends on the platform
    // style; only the set of texts is compared. The &Y and &N markers make Y and N the mnemonic
    // keys.
    texts.sort();
    QStringList expected{QStringLiteral("是(&Y)"), QStringLiteral("否(&N)"), QStringLiteral("取消")};
    expected.sort();
    QCOMPARE(texts, expected);
    QCOMPARE(box->windowTitle(), kConfirmTitle);
}

void MessageBoxPrompterTest::questionAnswersToKeys_data()
{
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    // With withCancel false the case builds a plain yes/no question through MakeBox; with true it
    // uses the three-way factory.
    QTest::newRow("Y is yes") << false << int(Qt::Key_Y) << int(QMessageBox::Yes);
    QTest::newRow("N is no") << false << int(Qt::Key_N) << int(QMessageBox::No);
    QTest::newRow("Enter takes the default yes") << false << int(Qt::Key_Return) << int(QMessageBox::Yes);
    // Escape answers No when the box has no Cancel button and Cancel when it has one.
    QTest::newRow("Esc is no in a yes/no question") << false << int(Qt::Key_Escape) << int(QMessageBox::No);
    QTest::newRow("Esc cancels a three-way question") << true << int(Qt::Key_Escape) << int(QMessageBox::Cancel);
    QTest::newRow("N is no in a three-way question") << true << int(Qt::Key_N) << int(QMessageBox::No);
}

void MessageBoxPrompterTest::questionAnswersToKeys()
{
    QFETCH(bool, withCancel);
    QFETCH(int, key);
    QFETCH(int, answer);
    auto box = withCancel ? MessageBoxPrompter::MakeYesNoCancel(nullptr, QStringLiteral("删除？"))
                          : MessageBoxPrompter::MakeBox(nullptr, kConfirmTitle, QStringLiteral("删除？"), true);
    box->show();
    // Key clicks reach only an exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QTest::keyClick(box.get(), Qt::Key(key));
    // QTRY_VERIFY keeps processing events until the key press has been turned into a clicked
    // button.
    QTRY_VERIFY(box->clickedButton() != nullptr);
    // standardButton maps the clicked button back to its enum value, compared as an int to match
    // the data column.
    QCOMPARE(int(box->standardButton(box->clickedButton())), answer);
}

void MessageBoxPrompterTest::informationHasChineseOk()
{
    auto box = MessageBoxPrompter::MakeBox(nullptr, kDoneTitle, QStringLiteral("保存成功"), false);
    QCOMPARE(box->buttons().size(), 1);
    QCOMPARE(box->buttons().constFirst()->text(), QStringLiteral("确定"));
}

void MessageBoxPrompterTest::qtDialogsAndCalendarsAreChinese()
{
    // Each lookup uses Qt's own context and source text, which proves the catalogue is loaded for
    // Qt's built-in dialogs.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("打印"));
    QCalendarWidget calendar;
    // Month 11 is November and day 1 is Monday in QLocale's numbering, here named in the
    // calendar's Chinese locale.
    QCOMPARE(calendar.locale().monthName(11), QStringLiteral("十一月"));
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

void MessageBoxPrompterTest::fileDialogsNameTypesInChinese_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save dialog") << true;
    QTest::newRow("open dialog") << false;
}

// The dialogs the program opens, offscreen, listing a folder with a subfolder and an export: every
// column reads Chinese, and the save dialog still proposes its name.
void MessageBoxPrompterTest::fileDialogsNameTypesInChinese()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("报表")));
    QFile exported(dir.filePath(QStringLiteral("收据.xls")));
    QVERIFY(exported.open(QIODevice::WriteOnly));
    exported.write(QByteArray::fromHex("d0cf11e0a1b11ae1")); // how every .xls file begins
    exported.close();

    const QString filter = QStringLiteral("Excel (*.xls)");
    // The save dialog is given a proposed name, the filter and a default suffix; the open dialog
    // only the filter.
    auto dialog =
        save ? MessageBoxPrompter::MakeSaveDialog(nullptr, QStringLiteral("收据.xls"), filter, QStringLiteral("xls"))
             : MessageBoxPrompter::MakeOpenDialog(nullptr, filter);
    dialog->setDirectory(dir.path());
    // Detail view shows the size, type and date columns checked below.
    dialog->setViewMode(QFileDialog::Detail);
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    auto *model = dialog->findChild<QFileSystemModel *>();
    QVERIFY(model);
    // Each cell is read by mapping the source model's index into this proxy, so the texts compared
    // are the proxy's, not the file system model's.
    const QAbstractProxyModel *shown = dialog->proxyModel(); // what the dialog's views show
    QVERIFY(shown);
    const QModelIndex folder = model->index(dir.path());
    // QFileSystemModel lists folders in the background, so the count of two entries, the subfolder
    // and the file, is polled.
    QTRY_COMPARE(model->rowCount(folder), 2);
    enum { kSizeColumn = 1, kTypeColumn = 2, kDateColumn = 3 };
    QCOMPARE(shown->headerData(kTypeColumn, Qt::Horizontal).toString(), QStringLiteral("类型"));
    const auto cell = [&](const QString &path, int column) {
        return shown->mapFromSource(model->index(path, column)).data().toString();
    };
    const QString subfolder = dir.filePath(QStringLiteral("报表"));
    QTRY_COMPARE(cell(subfolder, kTypeColumn), QStringLiteral("文件夹"));
    // The system's Chinese description where it has one, else the name's own suffix.
    const QStringList spreadsheet{QStringLiteral("Excel 电子表格"), QStringLiteral("XLS 文件")};
    QTRY_VERIFY2(spreadsheet.contains(cell(exported.fileName(), kTypeColumn)),
                 qPrintable(cell(exported.fileName(), kTypeColumn)));
    // The file holds exactly the 8 bytes written above. The subfolder gets an empty size cell.
    QCOMPARE(cell(exported.fileName(), kSizeColumn), QStringLiteral("8 字节"));
    QCOMPARE(cell(subfolder, kSizeColumn), QString());
    // Four-digit year, then month and day separated by slashes, then hour and minutes.
    const QRegularExpression chineseShortDate(QStringLiteral("^\\d{4}/\\d{1,2}/\\d{1,2} \\d{1,2}:\\d{2}$"));
    QVERIFY2(chineseShortDate.match(cell(exported.fileName(), kDateColumn)).hasMatch(),
             qPrintable(cell(exported.fileName(), kDateColumn)));
    // The save dialog still selects the name it proposed after its directory changes.
    if (save)
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("收据.xls"));
}

void MessageBoxPrompterTest::typeNamesWithoutChineseDescription_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("export") << QStringLiteral("收据.xls") << QStringLiteral("XLS 文件");
    // The suffix is shown in upper case, whatever case it has in the name.
    QTest::newRow("template, lower-case suffix upper") << QStringLiteral("收据.fr3") << QStringLiteral("FR3 文件");
    // A name without a suffix gets the bare word for file.
    QTest::newRow("no suffix") << QStringLiteral("README") << QStringLiteral("文件");
}

// Where the system describes a type only in English (here: an English locale), the name's suffix
// names the type instead.
void MessageBoxPrompterTest::typeNamesWithoutChineseDescription()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromHex("d0cf11e0a1b11ae1"));
    file.close();
    // The current default locale is kept so it can be restored after the switch.
    const QLocale chinese;
    // With an English default locale the system's description of the type comes out in English,
    // which sends ChineseFileTypeName down its suffix path.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QMimeType mimeType = QMimeDatabase().mimeTypeForFile(file.fileName());
    const QString english = mimeType.comment();
    const QString shown = ChineseFileTypeName(QFileInfo(file.fileName()), mimeType);
    // The locale is restored before any check, since a failing QCOMPARE returns at once and would
    // leave English in force for later cases.
    QLocale::setDefault(chinese);
    QCOMPARE(shown, expected);
    // Without any system description the case would not reach the English-only situation it is
    // meant to test.
    QVERIFY2(!english.isEmpty(), "the system has no description at all");
}

void MessageBoxPrompterTest::numbersKeepTheirShape()
{
    // After Install the default locale still writes and reads numbers with a plain point and no
    // group separator.
    QCOMPARE(QLocale().toString(12345.5, 'f', 2), QStringLiteral("12345.50"));
    bool ok = false;
    QCOMPARE(QLocale().toDouble(QStringLiteral("1234.5"), &ok), 1234.5);
    QVERIFY(ok);
}

QTEST_MAIN(MessageBoxPrompterTest)
#include "MessageBoxPrompterTest.moc"

void MessageBoxPrompterTest::questionThatDestroysDataDefaultsToNo()
{
    // A question that destroys data makes No both the default and the escape button, so Enter and
    // Escape both decline.
    auto destructive = MessageBoxPrompter::MakeDestructive(nullptr, QStringLiteral("将删除全部数据"));
    QCOMPARE(destructive->defaultButton(), destructive->button(QMessageBox::No));
    QCOMPARE(destructive->escapeButton(), destructive->button(QMessageBox::No));
    QCOMPARE(destructive->windowTitle(), kConfirmTitle);
    // Other questions keep 是 as their default.
    auto plain = MessageBoxPrompter::MakeBox(nullptr, kConfirmTitle, QStringLiteral("是否继续保存？"), true);
    QCOMPARE(plain->defaultButton(), plain->button(QMessageBox::Yes));
}
