// Makes the data folder a new desk starts with, beside a program folder. Never overwrites an
// existing database file.

#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() < 2 || args.size() > 3) {
        err << "usage: qelvaro-make-data <program folder> [template folder]\n";
        return 2;
    }
    const DeliveredData::Result result =
        DeliveredData::Create(AppPaths(args.at(1)), DatabaseKey(), args.size() == 3 ? args.at(2) : QString());
    if (!result.ok) {
        err << "qelvaro-make-data: " << result.error << '\n';
        return 1;
    }
    return 0;
}
