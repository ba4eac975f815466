// Makes backups in a loop, as a program instance's "立即备份" does, for the fault tests:
//   backup_loop <program folder> <backup folder> <count>
// The data file is the plain one of the program folder.
// Each backup is reported as "MADE <file>" or "FAILED <message on one line>", flushed at once.

#include "backup/DatabaseBackup.h"
#include "platform/prompt/Prompter.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class SilentPrompter : public Prompter
{
public:
    void ShowDone(const QString &) override {}
    void ShowError(const QString &) override {}
    bool AskConfirm(const QString &) override { return false; }
    void ShowTips(const QString &) override {}
    QString GetSaveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString GetOpenFileName(const QString &) override { return {}; }
    bool GetPassword(const QString &, const QString &, QString *) override { return false; }
};

void Print(const char *kind, QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("%s %s\n", kind, text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4)
        return 2;
    const AppPaths paths(args.at(1));
    const QString backupDir = args.at(2);
    const int count = args.at(3).toInt();
    SilentPrompter prompter;
    ADOHelper db(paths.databaseFile(), prompter);
    db.SetDBPwdEmpty(true);
    DatabaseBackup backup(db, backupDir, {});
    for (int i = 0; i < count; ++i) {
        const DatabaseBackup::Result result = backup.MakeBackup();
        if (result.outcome == DatabaseBackup::Outcome::Made)
            Print("MADE", result.file);
        else
            Print("FAILED", result.error);
    }
    return 0;
}
