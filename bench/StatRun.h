#pragma once

// A statistics run as a clerk makes it (every receipt of every date, all statuses) through the
// program's classes and through the raw C API, for the statistics benchmarks.

#include "history/GridHelpers.h"
#include "history/ListFrm.h"
#include "history/ReceiptStatistics.h"
#include "history/StatFrm.h"
#include "platform/grid/DataGridView.h"
#include "storage/ADOHelper.h"
#include "storage/DatabaseKey.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"
#include "RawStepping.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QHash>

#include <cstdlib>

// A date range over every receipt, all statuses.
inline const ReceiptStatistics::Switches &StatSwitches()
{
    static const ReceiptStatistics::Switches on = [] {
        ReceiptStatistics::Switches s{};
        s[ReceiptStatistics::ReceiptDate] = true;
        s[ReceiptStatistics::Status] = true;
        return s;
    }();
    return on;
}

inline ReceiptStatistics::Values StatValues()
{
    ReceiptStatistics::Inputs inputs;
    inputs.begin = QDate(2019, 1, 1);
    inputs.end = QDate(2099, 12, 31);
    inputs.status = ReceiptStatistics::AllStatusesText();
    return ReceiptStatistics::Collect(inputs);
}

struct RawConnection
{
    explicit RawConnection(const QString &file)
    {
        SqlError error;
        if (!connection.open(file, DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
            std::abort();
    }
    SqliteConnection connection;
};

// The receipts a run lists: every one outside the recycle bin (counted once per file).
inline int ListedReceipts(const QString &file)
{
    static QHash<QString, int> counted;
    if (const auto known = counted.constFind(file); known != counted.constEnd())
        return *known;
    RawConnection raw(file);
    const int count = StepAll(raw.connection.handle(),
                              QStringLiteral("select id from tb_ReceiptMain where IfNull(IsDeleted,0) <> 1"), {});
    counted.insert(file, count);
    return count;
}

// The floor of the grid path: the receipts' and the guests' statements stepped.
inline void RawStatQuery(benchmark::State &state, const QString &file, int guestRows)
{
    RawConnection raw(file);
    SqlArgs args;
    const QString sql = ReceiptStatistics::Statement(StatSwitches(), StatValues(), &args);
    const int expected = ListedReceipts(file);
    for (auto _ : state) {
        if (StepAll(raw.connection.handle(), sql, args) != expected)
            std::abort();
        if (StepAll(raw.connection.handle(), ReceiptStatistics::DetailStatement(), {}) != guestRows)
            std::abort();
    }
}

// What "统计" does for the grid: the receipts through the access layer into the grid (the last run's
// rows dropped first, as the window drops them), then every guest row linked under its receipt.
inline void StatIntoGrid(benchmark::State &state, const QString &file, int guestsPerReceipt)
{
    FailingPrompter prompter;
    ADOHelper db(file, prompter);
    db.TestConnection(); // the key derivation is paid once per run
    DataGridView grid;
    grid.setColumns(TfrmList::ListColumns());
    const QList<GridColumn> detailColumns = TfrmStat::DetailColumns();
    const int expected = ListedReceipts(file);
    for (auto _ : state) {
        SqlArgs args;
        const QString sql = ReceiptStatistics::Statement(StatSwitches(), StatValues(), &args);
        BindcxGrid(db, &grid, sql, args); // as the window does: the old rows go first
        QueryResult guests;
        db.GetQuery(guests, ReceiptStatistics::DetailStatement());
        grid.setDetail(std::move(guests), QStringLiteral("ReceiptNO"), QStringLiteral("ReceiptNO"), detailColumns);
        if (grid.model()->sourceRowCount() != expected || grid.model()->detailValues(0).size() != guestsPerReceipt)
            std::abort();
    }
}
