/*
 * Qt Test cases for DesktopShortcut. They cover the text of a desktop entry and the escaping of
 * its Exec key, the mapping of display names to file names, writing into a desktop folder, and a
 * full install into a throwaway home with and without a Desktop folder. The install case points
 * HOME at a QTemporaryDir through UseHome before asking for locations, then checks the files, the
 * icon copy and the cleanup. It also runs desktop-file-validate on the resulting entry.
 */
#include "app/DesktopShortcut.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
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
    void installsInTheMenusWithItsIcon_data();
    void installsInTheMenusWithItsIcon();

private:
    // A home of its own for each run: the real one is never touched.
    static void UseHome(const QString &home);
};

// Unsets the XDG variables so that QStandardPaths falls back to folders under HOME; a value left
// from the session would send files outside the temporary home. The change lasts for the rest of
// the process.
void DesktopShortcutTest::UseHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    for (const char *variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR"})
        qunsetenv(variable);
}

void DesktopShortcutTest::installsInTheMenusWithItsIcon_data()
{
    QTest::addColumn<bool>("hasDesktop");
    QTest::newRow("with a desktop folder") << true;
    QTest::newRow("without a desktop folder") << false;
}

void DesktopShortcutTest::installsInTheMenusWithItsIcon()
{
    QFETCH(bool, hasDesktop);
    QTemporaryDir home;
    UseHome(home.path());
    if (hasDesktop)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Desktop")));
    // Locations are read only after UseHome, and each one must lie under the temporary home.
    const DesktopShortcut::Locations where = DesktopShortcut::UserLocations();
    QVERIFY(where.applicationsDir.startsWith(home.path()));
    QVERIFY(where.iconsDir.startsWith(home.path()));
    QVERIFY(where.programDataDir.startsWith(home.path()));
    // An icon an earlier version put into the user's hicolor theme folder (which, without an index
    // cache, slows every theme icon look-up) is taken out with the folders it made; others stay.
    const QString themeApps = home.filePath(QStringLiteral(".local/share/icons/hicolor/128x128/apps"));
    const QString otherTheme = home.filePath(QStringLiteral(".local/share/icons/hicolor/48x48/apps/other.png"));
    // Two icons are planted first: one at the 128x128 path that Install must remove, and one of
    // another size that must survive.
    QVERIFY(QDir().mkpath(themeApps) && QDir().mkpath(QFileInfo(otherTheme).path()));
    QFile earlier(themeApps + QStringLiteral("/qelvaro.png"));
    QFile other(otherTheme);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && other.open(QIODevice::WriteOnly));
    earlier.close();
    other.close();

    const QString icon = QFINDTESTDATA("../../resources/qelvaro.png");
    QVERIFY(!icon.isEmpty());
    // The program path contains a space, which the Exec line has to quote.
    QVERIFY(DesktopShortcut::Install(where, QStringLiteral("旅游收据"), QStringLiteral("/opt/my app/qelvaro"),
                                     QStringLiteral("/opt/my app"), icon));

    const QString entry = home.filePath(QStringLiteral(".local/share/applications/旅游收据.desktop"));
    const QString installedIcon = home.filePath(QStringLiteral(".local/share/qelvaro/qelvaro.png"));
    // The stale icon and its now-empty 128x128 folder are gone, while the 48x48 icon remains.
    QVERIFY(!QFile::exists(themeApps + QStringLiteral("/qelvaro.png")));
    QVERIFY(!QDir(home.filePath(QStringLiteral(".local/share/icons/hicolor/128x128"))).exists());
    QVERIFY(QFile::exists(otherTheme));
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Lines are compared whole, so Name and Icon must each stand alone on a line. The Icon line
    // points at the copy in the program's data folder, not at the source file.
    QVERIFY(text.split(QLatin1Char('\n')).contains(QStringLiteral("Name=旅游收据")));
    QVERIFY(text.split(QLatin1Char('\n')).contains(QStringLiteral("Icon=") + installedIcon));
    QFile original(icon);
    QFile copy(installedIcon);
    QVERIFY(original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), original.readAll());
    // A Desktop shortcut appears only when the folder exists, and Install never creates that
    // folder.
    QCOMPARE(QFile::exists(home.filePath(QStringLiteral("Desktop/旅游收据.desktop"))), hasDesktop);
    QCOMPARE(QDir(home.filePath(QStringLiteral("Desktop"))).exists(), hasDesktop); // never made up

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    // A missing validator fails the case instead of skipping it.
    if (validator.isEmpty())
        QFAIL("desktop-file-validate is missing (Debian package desktop-file-utils)");
    QProcess validate;
    validate.start(validator, {entry});
    // Waits up to 30000 ms. Output containing "error" fails the case even with exit code 0, and
    // that output is printed on failure.
    QVERIFY(validate.waitForFinished(30000));
    const QString said = QString::fromUtf8(validate.readAllStandardOutput() + validate.readAllStandardError());
    QVERIFY2(validate.exitCode() == 0 && !said.contains(QStringLiteral("error")), qPrintable(said));
}

void DesktopShortcutTest::entryStartsTheProgramInItsFolder()
{
    const QString entry =
        DesktopShortcut::EntryText(QStringLiteral("旅游收据"), QStringLiteral("/opt/my app/qelvaro"),
                                   QStringLiteral("/opt/my app"), QStringLiteral("/opt/my app/q.png"));
    const QStringList lines = entry.split(QLatin1Char('\n'));
    // Only the first line is checked by position, and it must be the group header; the rest are
    // checked by membership.
    QCOMPARE(lines.constFirst(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=旅游收据")));
    QVERIFY(lines.contains(QStringLiteral("Exec=\"/opt/my app/qelvaro\"")));
    QVERIFY(lines.contains(QStringLiteral("Path=/opt/my app")));
    QVERIFY(lines.contains(QStringLiteral("Icon=/opt/my app/q.png")));

    // Characters the Exec key reserves are escaped, so a folder name cannot become a command.
    const QString tricky = DesktopShortcut::EntryText(QStringLiteral("x"), QStringLiteral("/a/$HOME \"b\"/%f"),
                                                      QStringLiteral("/a"), QString());
    // Inside the quoted Exec value, $ and " each get a backslash, which desktop-file string
    // escaping then doubles, and % becomes %%. The trailing newline shows the line is terminated.
    QVERIFY(tricky.contains(QStringLiteral("Exec=\"/a/\\\\$HOME \\\\\"b\\\\\"/%%f\"\n")));
}

// The rows expect separators to become underscores and leading dots to be dropped, so ../../etc/x
// gives _.._etc_x. A name with nothing usable left, such as .. or blanks, falls back to Qelvaro.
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

// Writing the same name twice leaves one file holding only the second Exec, and a different name
// adds its own file. The entry must also carry the owner-execute bit.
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

// Write returns false when the target folder does not exist.
void DesktopShortcutTest::unwritableDesktopIsIgnored()
{
    QTemporaryDir dir;
    QVERIFY(!DesktopShortcut::Write(dir.filePath(QStringLiteral("missing")), QStringLiteral("Qelvaro"),
                                    QStringLiteral("/p/q"), QStringLiteral("/p"), QString()));
}

// Runs the cases with a core application, without a GUI.
QTEST_GUILESS_MAIN(DesktopShortcutTest)
#include "DesktopShortcutTest.moc"
