#include "app/DesktopShortcut.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class DesktopShortcutTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void entryStartsTheProgramInItsFolder();
    void safeFileName_data();
    void safeFileName();
    void writeReplacesTheSameNameAndKeepsOthers();
    void unwritableDesktopIsIgnored();
};

void DesktopShortcutTest::entryStartsTheProgramInItsFolder()
{
    const QString entry =
        DesktopShortcut::EntryText(QStringLiteral("旅游收据"), QStringLiteral("/opt/my app/qelvaro"),
                                   QStringLiteral("/opt/my app"), QStringLiteral("/opt/my app/q.png"));
    const QStringList lines = entry.split(QLatin1Char('\n'));
    QCOMPARE(lines.constFirst(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=旅游收据")));
    QVERIFY(lines.contains(QStringLiteral("Exec=\"/opt/my app/qelvaro\"")));
    QVERIFY(lines.contains(QStringLiteral("Path=/opt/my app")));
    QVERIFY(lines.contains(QStringLiteral("Icon=/opt/my app/q.png")));

    // Characters the Exec key reserves are escaped, so a folder name cannot become a command.
    const QString tricky = DesktopShortcut::EntryText(QStringLiteral("x"), QStringLiteral("/a/$HOME \"b\"/%f"),
                                                      QStringLiteral("/a"), QString());
    QVERIFY(tricky.contains(QStringLiteral("Exec=\"/a/\\\\$HOME \\\\\"b\\\\\"/%%f\"\n")));
}

void DesktopShortcutTest::safeFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Qelvaro"
                           << "Qelvaro";
    QTest::newRow("chinese") << "旅游收据"
                             << "旅游收据";
    QTest::newRow("folder separators") << "../../etc/x"
                                       << "_.._etc_x";
    QTest::newRow("only dots") << ".."
                               << "Qelvaro";
    QTest::newRow("blank") << "  "
                           << "Qelvaro";
}

void DesktopShortcutTest::safeFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(DesktopShortcut::SafeFileName(name), expected);
}

void DesktopShortcutTest::writeReplacesTheSameNameAndKeepsOthers()
{
    QTemporaryDir desktop;
    QVERIFY(DesktopShortcut::Write(desktop.path(), QStringLiteral("Qelvaro"), QStringLiteral("/p/old"),
                                   QStringLiteral("/p"), QString()));
    QVERIFY(DesktopShortcut::Write(desktop.path(), QStringLiteral("Qelvaro"), QStringLiteral("/p/new"),
                                   QStringLiteral("/p"), QString()));
    QVERIFY(DesktopShortcut::Write(desktop.path(), QStringLiteral("收据"), QStringLiteral("/p/new"),
                                   QStringLiteral("/p"), QString()));
    QFile first(desktop.filePath(QStringLiteral("Qelvaro.desktop")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray content = first.readAll();
    QVERIFY(content.contains("Exec=\"/p/new\""));
    QVERIFY(!content.contains("/p/old"));
    QVERIFY(first.permissions().testFlag(QFileDevice::ExeOwner));
    QVERIFY(QFile::exists(desktop.filePath(QStringLiteral("收据.desktop"))));
}

void DesktopShortcutTest::unwritableDesktopIsIgnored()
{
    QTemporaryDir dir;
    QVERIFY(!DesktopShortcut::Write(dir.filePath(QStringLiteral("missing")), QStringLiteral("Qelvaro"),
                                    QStringLiteral("/p/q"), QStringLiteral("/p"), QString()));
}

QTEST_GUILESS_MAIN(DesktopShortcutTest)
#include "DesktopShortcutTest.moc"
