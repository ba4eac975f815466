/*
 * Runs the data set-up command as a separate process from the path in QELVARO_MAKE_DATA, inside a
 * temporary folder, and checks its exit code, what it prints and which files it leaves. The make
 * helper waits up to a minute for the command. One test covers options that only answer or refuse
 * and must create nothing. The other creates an encrypted folder and then checks that --plain on
 * it is refused without touching its data file.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The set-up command as a person types it: what it says, its exit code, and what it makes.
class MakeDataCommandTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersOrRefusesWithoutMakingAnything_data();
    void answersOrRefusesWithoutMakingAnything();
    void plainOnAnEncryptedFolderIsRefused();

private:
    // One finished command: its exit code and both output streams decoded as UTF-8. The default
    // values mark a run that did not finish.
    struct Run
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static Run make(const QString &workingDir, const QStringList &args)
    {
        QProcess process;
        process.setWorkingDirectory(workingDir);
        process.start(QStringLiteral(QELVARO_MAKE_DATA), args);
        // waitForFinished returns false on a timeout or when the process cannot start. Either way
        // the Run keeps exit code -1, which no row expects.
        if (!process.waitForFinished(60000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }
};

void MakeDataCommandTest::answersOrRefusesWithoutMakingAnything_data()
{
    QTest::addColumn<QStringList>("args"); // "@" stands for a fresh program folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("usage:");
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << 0 << QStringLiteral("usage:");
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << QStringLiteral("qelvaro-make-data ");
    // The exit codes in these rows are 0 for help and version, 2 for an unknown option, and 1 when
    // the named template folder does not exist.
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus"), QStringLiteral("@")} << 2
                                    << QStringLiteral("unknown option --bogus");
    QTest::newRow("missing template folder") << QStringList{QStringLiteral("@"), QStringLiteral("no-such-templates")}
                                             << 1 << QStringLiteral("no-such-templates: no such template folder");
}

void MakeDataCommandTest::answersOrRefusesWithoutMakingAnything()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString program = work.filePath(QStringLiteral("program"));
    QVERIFY(QDir().mkpath(program));
    // Every "@" in the arguments becomes the path of the program folder.
    args.replaceInStrings(QStringLiteral("@"), program);
    const Run run = make(work.path(), args);
    QCOMPARE(run.exitCode, exitCode);
    // A successful run is judged by standard output and a failing one by standard error. If the
    // text is missing, both streams are shown.
    QVERIFY2((exitCode == 0 ? run.out : run.err).contains(says), qPrintable(run.out + run.err));
    // Nothing made: no folder named after an option, no data folder.
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList(QStringLiteral("program")));
    // The program folder must still be empty, so neither an answer nor a refusal created a data
    // folder in it.
    QVERIFY(QDir(program).isEmpty());
}

void MakeDataCommandTest::plainOnAnEncryptedFolderIsRefused()
{
    QTemporaryDir program;
    QVERIFY(program.isValid());
    // With only the folder as argument, the command creates an encrypted data folder there and
    // exits with 0.
    QCOMPARE(make(program.path(), {program.path()}).exitCode, 0); // encrypted
    const QString file = program.filePath(QStringLiteral("Data/Data.dll"));
    QFile before(file);
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytes = before.readAll();
    before.close();

    // --plain on that folder must fail with exit code 1 and say that the folder is encrypted.
    const Run run = make(program.path(), {QStringLiteral("--plain"), program.path()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("is encrypted")), qPrintable(run.err));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The data file's bytes are identical before and after the refused run.
    QCOMPARE(after.readAll(), bytes);
    // A plain folder made plain again is no fault: nothing is overwritten.
    QTemporaryDir plain;
    // The command is run twice on a fresh folder, and both plain runs exit with 0.
    QCOMPARE(make(plain.path(), {QStringLiteral("--plain"), plain.path()}).exitCode, 0);
    QCOMPARE(make(plain.path(), {QStringLiteral("--plain"), plain.path()}).exitCode, 0);
}

QTEST_GUILESS_MAIN(MakeDataCommandTest)
#include "MakeDataCommandTest.moc"
