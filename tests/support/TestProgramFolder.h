#pragma once

#include "storage/AppPaths.h"

#include <QTemporaryDir>

// A temporary program folder holding a freshly made delivered data folder (encrypted under the
// program's key unless asked otherwise). Making the database pays the key derivation, so the
// first one of a test run is made once and copied for every further folder.
class TestProgramFolder
{
public:
    enum class Encryption { Encrypted, Plain };
    explicit TestProgramFolder(Encryption encryption = Encryption::Encrypted);

    bool isValid() const { return m_valid; }
    const AppPaths &paths() const { return m_paths; }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    AppPaths m_paths;
    bool m_valid = false;
};
