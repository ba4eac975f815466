#pragma once

#include "storage/SqliteConnection.h"

#include <QByteArray>
#include <QString>

// Changes a data file's encryption in place without risking its content: encrypt (old key empty),
// decrypt (new key empty) or change the key.
//
// The engine's in-place rekey can damage a file when it runs inside a transaction, meets another
// connection, or fails half-way. So: the caller closes every connection of its own first; a copy
// of the file is kept aside; a dedicated connection takes the exclusive lock (or gives up,
// changing nothing); the key change runs outside any transaction; that handle is closed straight
// after; the file is reopened under the new setting and checked. On any failure the copy is put
// back, so the file is readable under its former setting.
namespace GuardedRekey {

// False with the engine's message in `error` when the file was left as it was.
bool Run(const QString &file, const QByteArray &oldKey, const QByteArray &newKey, SqlError *error);

} // namespace GuardedRekey
