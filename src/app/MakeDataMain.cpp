// Makes the data a new desk starts with. Never overwrites an existing database.
//
//   qelvaro-make-data [--plain] <program folder> [template folder]
//       the data folder beside a program: Data/Data.dll (encrypted unless --plain, for inspecting
//       the file with other tools), Data/Template, Data/Grid, Data/Config.ini. A template folder
//       that does not exist, and --plain on a folder whose data file is encrypted, are refused.
//   qelvaro-make-data --help | -h | --version
//   qelvaro-make-data --postgres <connection string>
//       the network version's tables and delivered rows in an empty PostgreSQL database
//   qelvaro-make-data --copy-to <connection string> <program folder>
//       moves a desk's data file into an empty PostgreSQL database, proving the copy; the file is
//       only read

#include "storage/AppPaths.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/IniHelper.h"
#include "storage/PgConnection.h"
#include "storage/ProductInfo.h"
#include "storage/ServerCopy.h"
#include "storage/SqliteConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

const char *const kUsage = "usage: qelvaro-make-data [--plain] <program folder> [template folder]\n"
                           "       qelvaro-make-data --postgres <connection string>\n"
                           "       qelvaro-make-data --copy-to <connection string> <program folder>\n";

int CopyToServer(const QString &sourceFile, const QByteArray &key, const QString &conninfo, QTextStream &out,
                 QTextStream &err)
{
    SqliteConnection source;
    PgConnection server;
    SqlError error;
    if (!source.open(sourceFile, key, SqliteConnection::OpenMode::Existing, &error)) {
        err << "qelvaro-make-data: " << sourceFile << ": " << error.message << '\n';
        return 1;
    }
    if (!server.open(conninfo, &error)) {
        err << "qelvaro-make-data: " << error.message << '\n';
        return 1;
    }
    const ServerCopy::Result result = ServerCopy::Copy(source, server);
    if (!result.ok) {
        err << "qelvaro-make-data: " << result.error << '\n';
        return 1;
    }
    for (auto it = result.rows.constBegin(); it != result.rows.constEnd(); ++it)
        out << it.key() << ": " << it.value() << '\n';
    out << "amounts (Total + RealTotal): " << QString::number(result.amountCents / 100.0, 'f', 2) << '\n';
    out << "copied to " << server.place() << ", counts and amounts checked\n";
    return 0;
}

// A plain data file starts with the engine's own header; an encrypted one does not.
bool IsPlainFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(16) == QByteArray("SQLite format 3\0", 16);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        out << kUsage;
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        out << "qelvaro-make-data " << ProductInfo::Version << '\n';
        return 0;
    }
    if (!args.isEmpty() && args.constFirst() == QLatin1String("--postgres")) {
        if (args.size() != 2) {
            err << kUsage;
            return 2;
        }
        // The delivered rows are made once, in a plain file of their own, and copied like any desk's.
        QTemporaryDir scratch;
        const AppPaths paths(scratch.path());
        const DeliveredData::Result made = DeliveredData::Create(paths, QByteArray());
        if (!scratch.isValid() || !made.ok) {
            err << "qelvaro-make-data: " << made.error << '\n';
            return 1;
        }
        return CopyToServer(paths.databaseFile(), QByteArray(), args.at(1), out, err);
    }
    if (!args.isEmpty() && args.constFirst() == QLatin1String("--copy-to")) {
        if (args.size() != 3) {
            err << kUsage;
            return 2;
        }
        const AppPaths paths(args.at(2));
        if (!QFileInfo::exists(paths.databaseFile())) {
            err << "qelvaro-make-data: " << paths.databaseFile() << ": no data file\n";
            return 1;
        }
        const bool plain = IniHelper(paths.programDir())
                               .ReadIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, false, kConfigFileName);
        return CopyToServer(paths.databaseFile(), plain ? QByteArray() : DatabaseKey(), args.at(1), out, err);
    }
    const bool plain = args.removeAll(QStringLiteral("--plain")) > 0;
    for (const QString &arg : args) {
        if (arg.startsWith(QLatin1Char('-'))) {
            err << "qelvaro-make-data: unknown option " << arg << '\n' << kUsage;
            return 2;
        }
    }
    if (args.isEmpty() || args.size() > 2) {
        err << kUsage;
        return 2;
    }
    const AppPaths paths(args.at(0));
    // Refused before anything is made, each with its reason.
    if (args.size() == 2 && !QFileInfo(args.at(1)).isDir()) {
        err << "qelvaro-make-data: " << args.at(1) << ": no such template folder; nothing was made\n";
        return 1;
    }
    if (plain && QFileInfo::exists(paths.databaseFile()) && !IsPlainFile(paths.databaseFile())) {
        err << "qelvaro-make-data: " << paths.databaseFile()
            << " exists and is encrypted; --plain does not decrypt an existing file (the login window's "
               "developer menu does); nothing was changed\n";
        return 1;
    }
    const DeliveredData::Result result =
        DeliveredData::Create(paths, plain ? QByteArray() : DatabaseKey(), args.size() == 2 ? args.at(1) : QString());
    if (!result.ok) {
        err << "qelvaro-make-data: " << result.error << '\n';
        return 1;
    }
    if (plain && result.createdDatabase)
        IniHelper(paths.programDir()).WriteIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, true, kConfigFileName);
    return 0;
}
