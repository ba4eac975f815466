#pragma once

#include "RecordingDesktop.h"
#include "ScriptedPrompter.h"
#include "TestPgDatabase.h"
#include "TestProgramFolder.h"
#include "storage/ADOHelper.h"
#include "storage/AppContext.h"
#include "storage/AppState.h"
#include "storage/IniHelper.h"

#include <memory>

// Everything a window needs, over a fresh program folder: the scripted message boxes and a
// recording desktop instead of real ones.
//
// With QELVARO_TEST_ENGINE=PostgreSQL in the environment (CTest runs the tests of the data's
// behaviour once per engine) the data is the folder's delivered data copied into a throw-away
// database on the test server, and the database access uses that server.
struct AppFixture
{
    explicit AppFixture(TestProgramFolder::Encryption encryption = TestProgramFolder::Encryption::Encrypted)
        : folder(encryption)
        , ini(folder.dir())
        , db(folder.paths().databaseFile(), prompter)
        , context{folder.paths(), ini, db, prompter, state, desktop}
    {
        db.SetDBPwdEmpty(encryption == TestProgramFolder::Encryption::Plain);
        if (OnServer())
            server = MoveToServer(folder, encryption, db);
    }

    // True when this run's data lives on the test server.
    static bool OnServer() { return qEnvironmentVariable("QELVARO_TEST_ENGINE") == QLatin1String("PostgreSQL"); }
    static std::unique_ptr<TestPgDatabase> MoveToServer(const TestProgramFolder &folder,
                                                        TestProgramFolder::Encryption encryption, ADOHelper &db);

    // Logs `name` in as the current user without the login window.
    void SetCurrentUser(const QString &name, const QString &power)
    {
        state.CurrentUser = {QStringLiteral("1"), name, QString(), power, QStringLiteral("有效")};
    }

    TestProgramFolder folder;
    ScriptedPrompter prompter;
    RecordingDesktop desktop;
    IniHelper ini;
    ADOHelper db;
    AppState state;
    AppContext context;
    std::unique_ptr<TestPgDatabase> server;
};
