#pragma once

#include "storage/SqliteConnection.h"

#include <QObject>
#include <QString>

#include <functional>

class ADOHelper;
class DataGridView;
class QTimer;

// Fills a grid from a query a part at a time, so a long list shows its first screen at once: the
// first rows are read before start() returns, the rest between the interface's events (a few
// milliseconds at a time, so typing and clicking go on), and then the grid sorts, groups, filters
// and sums. A list that fits in the first part is complete when start() returns.
//
// Everything runs on the interface thread over the one connection. The open query is the
// connection's one reader: before any other statement runs, the database access lets it read the
// rest at once, so no statement ever sees a half-read list or interleaves with it.
class GridLoader : public QObject
{
    Q_OBJECT
public:
    GridLoader(ADOHelper &db, DataGridView *grid, QObject *parent = nullptr);
    ~GridLoader() override;

    // Replaces the grid's rows by the rows of `sql` (a load in progress is dropped). The focus goes
    // to the row whose key is `focusKey` once it is read, unless a row is picked meanwhile; the
    // caller names it (the row focused before the rebuild may no longer be the one that matters).
    // `finished` runs once every row is in (or after a failure, with the rows read so far); also
    // when that happens before start() returns. False when the query could not be run (reported).
    bool start(const QString &sql, const SqlArgs &args, const QString &focusKey, std::function<void()> finished);
    // Another row is to be focused once it is read (a load in progress), or now.
    void setFocusKey(const QString &key);
    bool isLoading() const { return m_cursor.isOpen() || m_reading; }
    // Reads the remaining rows now.
    void finish();
    // Drops a load in progress; the grid keeps the rows read so far, unsorted.
    void cancel();

    // How much is read when: the first part, then parts of `rowsPerPart` until `budgetMs` have
    // passed since the interface last had its turn (0: one part per turn).
    void setPartSizes(int firstRows, int rowsPerPart, int budgetMs);

Q_SIGNALS:
    void loadFinished();

protected:
    // The grid's first paint while a load waits for it.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads up to `rows` rows into the grid; false when the query failed (reported, cursor closed).
    bool readRows(int rows);
    void readParts();
    void complete();

    ADOHelper &m_db;
    DataGridView *m_grid;
    QTimer *m_next;
    SqlCursor m_cursor;
    std::function<void()> m_finished;
    QString m_focusedKey;
    bool m_reading = false; // between start() and complete()
    int m_firstRows = 200;
    int m_rowsPerPart = 1000;
    int m_budgetMs = 12;
    static constexpr int kFirstPaintWaitMs = 100;
    bool m_waitingForPaint = false; // watching the grid's viewport for its first paint
};
