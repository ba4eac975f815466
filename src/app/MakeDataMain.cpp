// Makes the data folder a new desk starts with, beside a program folder. Never overwrites an
// existing database file. With --plain the database is not encrypted and the configuration says so
// (for inspecting the file with other tools).

#include "storage/AppPaths.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/IniHelper.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    QStringList args = QCoreApplication::arguments();
    const bool plain = args.removeAll(QStringLiteral("--plain")) > 0;
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: qelvaro-make-data [--plain] <program folder> [template folder]\n";
        return 2;
    }
    const AppPaths paths(args.at(1));
    const DeliveredData::Result result =
        DeliveredData::Create(paths, plain ? QByteArray() : DatabaseKey(), args.size() == 3 ? args.at(2) : QString());
    if (!result.ok) {
        err << "qelvaro-make-data: " << result.error << '\n';
        return 1;
    }
    if (plain && result.createdDatabase)
        IniHelper(paths.programDir()).WriteIniBool(ConfigKey::Section, ConfigKey::DBPwdEmpty, true, kConfigFileName);
    return 0;
}
