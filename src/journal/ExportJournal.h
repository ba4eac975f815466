#pragma once

#include <QString>

class ADOHelper;
struct TUser;

// Exports are journaled from the one export routine every grid uses, which knows no database: the
// program tells this where to record them once the user has logged in. Until then (and in tests
// that attach nothing) exports are not recorded.
namespace ExportJournal {

// `db` and `user` (the logged-in user) live for the whole run.
void Attach(ADOHelper &db, const TUser &user);
void Detach();

// Records that `what` (the grid's export name) was written to `file` with `rows` rows.
void Record(const QString &what, const QString &file, int rows);

} // namespace ExportJournal
