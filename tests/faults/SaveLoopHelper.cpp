// Saves receipts in a loop through the program's saving classes, for the fault tests:
//   receipt_save_loop <program folder> <count> <yyyy-MM-dd> [wait]
// With "wait" each save starts when a line arrives on the standard input (the loop ends at its
// end): a program instance that stays open and saves when told to. The data file is the plain one
// of the folder. Each save reported as done is printed as
// "SAVED <number>" and flushed before the next one starts, so whoever kills this process knows
// which saves must be stored; a failed save prints every message shown and then "FAILED".
// With QELVARO_SAVE_LOOP_SERVER set to a connection string the data is on that PostgreSQL server,
// and each receipt's number is drawn before it is typed, as the editor shows it: a desk whose shown
// number another desk took meanwhile gets a new one at saving.

#include "platform/prompt/Prompter.h"
#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptSaver.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"

#include <QCoreApplication>
#include <QDate>

#include <cstdio>

namespace {

class PrintingPrompter : public Prompter
{
public:
    void ShowDone(const QString &text) override { print("DONE", text); }
    void ShowError(const QString &text) override { print("ERROR", text); }
    bool AskConfirm(const QString &text) override
    {
        print("ASK", text);
        return false;
    }
    void ShowTips(const QString &text) override { print("TIPS", text); }
    QString GetSaveFileName(const QString &, const QString &, const QString &) override { return {}; }
    QString GetOpenFileName(const QString &) override { return {}; }
    bool GetPassword(const QString &, const QString &, QString *) override { return false; }

private:
    static void print(const char *kind, QString text)
    {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::printf("%s %s\n", kind, text.toUtf8().constData());
        std::fflush(stdout);
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 4 && !(args.size() == 5 && args.at(4) == QLatin1String("wait")))
        return 2;
    const bool waitForInput = args.size() == 5;
    const AppPaths paths(args.at(1));
    const int count = args.at(2).toInt();
    const QDate day = QDate::fromString(args.at(3), Qt::ISODate);
    PrintingPrompter prompter;
    ADOHelper db(paths.databaseFile(), prompter);
    db.SetDBPwdEmpty(true);
    const QString server = qEnvironmentVariable("QELVARO_SAVE_LOOP_SERVER");
    if (!server.isEmpty())
        db.UseServer(server);
    AppState state;
    state.CurrentUser = {QStringLiteral("1"), QStringLiteral("测试"), QString(), QStringLiteral("管理员"),
                         QStringLiteral("有效")};
    ReceiptNumbering numbering(db, state.ReceiptNo, [day] { return QDateTime(day, QTime::currentTime()); });
    ReceiptSaver saver(db, state, numbering);

    ReceiptForm form;
    form.ReceiptDate = day;
    form.ReceiptTime = QTime(9, 0);
    form.Destination = QStringLiteral("长城一日游");
    form.StartDate = day;
    form.StartTime = QTime(7, 0);
    form.AdultPrice = QStringLiteral("300");
    form.ChildPrice = QStringLiteral("100");
    form.Grouptype = QStringLiteral("独立成团");
    form.MainName = QStringLiteral("李四");
    form.AdultCount = QStringLiteral("1");
    form.ChildCount = QStringLiteral("1");
    form.RealTotal = QStringLiteral("400");
    form.Paytype = QStringLiteral("现金");
    for (int i = 0; i < count; ++i) {
        char line[16];
        if (waitForInput && std::fgets(line, sizeof line, stdin) == nullptr)
            break;
        // Two guest rows per receipt: a receipt stored with fewer is a partial one.
        form.Guests[0] = {QStringLiteral("成人"), QStringLiteral("王%1").arg(i), {}, {}, {}};
        form.Guests[1] = {QStringLiteral("儿童"), QStringLiteral("赵%1").arg(i), {}, {}, {}};
        form.ReceiptNO = server.isEmpty() ? QString() : numbering.GetNewReceiptNO();
        const ReceiptSaver::Result result = saver.SaveNew(form);
        if (result.outcome == ReceiptSaver::Outcome::Saved)
            std::printf("SAVED %s\n", result.savedNumber.toUtf8().constData());
        else if (!result.error.isEmpty())
            std::printf("ERROR %s\nFAILED %d\n", result.error.toUtf8().constData(), static_cast<int>(result.outcome));
        else
            std::printf("FAILED %d\n", static_cast<int>(result.outcome));
        std::fflush(stdout);
    }
    return 0;
}
