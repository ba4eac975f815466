/*
 * Builds a temporary program folder holding a copy of a pristine data file, made once per
 * encryption kind and process. The first request creates the delivered data in a static temporary
 * store, and later ones reuse it. An empty path signals a failed creation and leaves the folder
 * invalid.
 */
#include "TestProgramFolder.h"

#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"

#include <QDir>
#include <QFile>

namespace {

// One pristine data folder per encryption kind and test process.
QString PristineDatabase(TestProgramFolder::Encryption encryption)
{
    // Static, so the store and the files made in it live until the process ends.
    static QTemporaryDir store;
    const bool plain = encryption == TestProgramFolder::Encryption::Plain;
    const AppPaths paths(store.path() + (plain ? QStringLiteral("/plain") : QStringLiteral("/encrypted")));
    if (!QFile::exists(paths.databaseFile())) {
        const DeliveredData::Result result = DeliveredData::Create(paths, plain ? QByteArray() : DatabaseKey());
        if (!result.ok)
            return {};
    }
    return paths.databaseFile();
}

} // namespace

TestProgramFolder::TestProgramFolder(Encryption encryption)
    : m_paths(m_dir.path())
{
    // Backups made while a test runs stay inside its temporary folder.
    m_paths.setBackupDir(m_dir.path() + QStringLiteral("/Backup"));
    const QString pristine = PristineDatabase(encryption);
    if (pristine.isEmpty() || !m_dir.isValid())
        return;
    QDir dir;
    m_valid = dir.mkpath(m_paths.templateDir()) && dir.mkpath(m_paths.gridDir()) &&
              QFile::copy(pristine, m_paths.databaseFile());
    if (m_valid)
        QFile::setPermissions(m_paths.databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
}
