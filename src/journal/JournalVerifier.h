#pragma once

#include <QString>

#include <memory>

class DbConnection;

// 核验: walks the whole journal in order, a part at a time (a journal of millions of rows is never
// held at once), recomputing each row's hash from its content and its predecessor's, and names the
// first row that was altered, removed or inserted after it was written.
namespace JournalVerifier {

struct Result
{
    enum class Outcome { Intact, Altered, Removed, Inserted, Unreadable };
    Outcome outcome = Outcome::Unreadable;
    qint64 rows = 0;   // rows found in order before the first bad one (all of them when intact)
    QString head;      // intact: the first 16 hex digits of the newest row's hash (empty: no row)
    qint64 badSeq = 0; // the number (序号) of the first bad row; for a removal, the missing one's
    QString message;   // what the desk is told, in Chinese
    bool intact() const { return outcome == Outcome::Intact; }
};

// How the journal is read: in stripes of consecutive numbers, each hashed by the thread that read
// it, and by a second connection on a thread of its own beside the caller's once the journal is
// long enough to repay opening one (on the file, deriving its key).
struct ReadingPlan
{
    int stripeRows = 4096;
    int stripesForSecondConnection = 32;
    // Where the second connection is kept between runs: read on when it holds one, and given the
    // one opened otherwise, so only the first 核验 pays for opening it. None: opened for this run.
    std::unique_ptr<DbConnection> *secondConnection = nullptr;
};

Result Verify(DbConnection &connection, const ReadingPlan &plan = {});

} // namespace JournalVerifier
