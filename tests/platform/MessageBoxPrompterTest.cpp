// Message boxes and Qt's own dialogs speak Chinese, and a question answers to the Y and N keys.

#include "platform/widgets/MessageBoxPrompter.h"
#include "platform/widgets/ChineseInterface.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

class MessageBoxPrompterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void questionButtonsReadChinese();
    void questionAnswersToKeys_data();
    void questionAnswersToKeys();
    void informationHasChineseOk();
    void qtDialogsAndCalendarsAreChinese();
    void numbersKeepTheirShape();
};

void MessageBoxPrompterTest::initTestCase()
{
    if (!ChineseInterface::Install(*qApp))
        QFAIL("Qt's Chinese catalogue is missing (Debian package qt6-translations-l10n)");
}

void MessageBoxPrompterTest::questionButtonsReadChinese()
{
    auto box = MessageBoxPrompter::MakeYesNoCancel(nullptr, QStringLiteral("模板已修改，是否保存？"));
    QStringList texts;
    for (QAbstractButton *button : box->buttons())
        texts.append(button->text());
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
    QTest::newRow("Y is yes") << false << int(Qt::Key_Y) << int(QMessageBox::Yes);
    QTest::newRow("N is no") << false << int(Qt::Key_N) << int(QMessageBox::No);
    QTest::newRow("Enter takes the default yes") << false << int(Qt::Key_Return) << int(QMessageBox::Yes);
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
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    QTest::keyClick(box.get(), Qt::Key(key));
    QTRY_VERIFY(box->clickedButton() != nullptr);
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
    QCOMPARE(QCoreApplication::translate("QFileDialog", "File &name:"), QStringLiteral("文件名称(&N)："));
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("打印"));
    QCalendarWidget calendar;
    QCOMPARE(calendar.locale().monthName(11), QStringLiteral("十一月"));
    QCOMPARE(calendar.locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
}

void MessageBoxPrompterTest::numbersKeepTheirShape()
{
    QCOMPARE(QLocale().toString(12345.5, 'f', 2), QStringLiteral("12345.50"));
    bool ok = false;
    QCOMPARE(QLocale().toDouble(QStringLiteral("1234.5"), &ok), 1234.5);
    QVERIFY(ok);
}

QTEST_MAIN(MessageBoxPrompterTest)
#include "MessageBoxPrompterTest.moc"
