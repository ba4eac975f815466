#pragma once

#include "RecordingDesktop.h"
#include "ScriptedPrompter.h"
#include "TestProgramFolder.h"
#include "storage/ADOHelper.h"
#include "storage/AppContext.h"
#include "storage/AppState.h"
#include "storage/IniHelper.h"

// Everything a window needs, over a fresh program folder: the scripted message boxes and a
// recording desktop instead of real ones.
struct AppFixture
{
    explicit AppFixture(TestProgramFolder::Encryption encryption = TestProgramFolder::Encryption::Encrypted)
        : folder(encryption)
        , ini(folder.dir())
        , db(folder.paths().databaseFile(), prompter)
        , context{folder.paths(), ini, db, prompter, state, desktop}
    {}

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
};
