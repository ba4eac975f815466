#include "history/GridLoader.h"

#include "platform/grid/DataGridView.h"
#include "storage/ADOHelper.h"

#include <QAbstractItemView>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

GridLoader::GridLoader(ADOHelper &db, DataGridView *grid, QObject *parent)
    : QObject(parent)
    , m_db(db)
    , m_grid(grid)
    , m_next(new QTimer(this))
{
    m_next->setSingleShot(true);
    m_next->setInterval(0);
    connect(m_next, &QTimer::timeout, this, &GridLoader::readParts);
}

GridLoader::~GridLoader()
{
    if (m_cursor.isOpen())
        m_db.ForgetCursor();
}

void GridLoader::setPartSizes(int firstRows, int rowsPerPart, int budgetMs)
{
    m_firstRows = std::max(1, firstRows);
    m_rowsPerPart = std::max(1, rowsPerPart);
    m_budgetMs = std::max(0, budgetMs);
}

void GridLoader::cancel()
{
    m_next->stop();
    if (m_cursor.isOpen()) {
        m_cursor.close();
        m_db.ForgetCursor();
    }
    m_reading = false;
    m_finished = nullptr;
}

bool GridLoader::start(const QString &sql, const SqlArgs &args, const QString &focusKey, std::function<void()> finished)
{
    const QString focusedKey = focusKey;
    cancel();
    // The old rows go before the new ones are read, so a large list is never held twice.
    m_grid->clearRows();
    if (!m_db.OpenCursor(m_cursor, sql, args, [this] { finish(); })) {
        if (finished)
            finished();
        Q_EMIT loadFinished();
        return false;
    }
    m_focusedKey = focusedKey;
    m_finished = std::move(finished);
    m_reading = true;
    QueryResult first;
    first.open(m_cursor.fieldNames());
    SqlError error;
    const bool ok = m_cursor.fetch(first, m_firstRows, &error);
    m_grid->startLoading(std::move(first));
    if (!m_focusedKey.isEmpty())
        m_grid->focusKey(m_focusedKey);
    if (!ok)
        m_db.ReportError(QStringLiteral("GetQuery"), error.message);
    if (!m_cursor.isOpen()) {
        complete();
        return ok;
    }
    // A list not shown yet (a window being opened) reads its next parts once it has painted, or
    // after kFirstPaintWaitMs at most: reading them first would hold up the first screen.
    if (m_grid->view()->isVisible()) {
        m_next->setInterval(0);
    } else {
        m_next->setInterval(kFirstPaintWaitMs);
        if (!std::exchange(m_waitingForPaint, true))
            m_grid->view()->viewport()->installEventFilter(this);
    }
    m_next->start();
    return true;
}

bool GridLoader::readRows(int rows)
{
    GridModel *model = m_grid->model();
    SqlError error;
    const bool ok = m_cursor.fetch(model->rowsBeingLoaded(), rows, &error);
    // A tree lays out every row it is told of, so it is told seldom: when the rows read have
    // doubled, and at the end. The clerk can scroll through what is announced meanwhile.
    const int read = model->rowsBeingLoaded().recordCount();
    if (!ok || !m_cursor.isOpen() || read >= 2 * model->rowCount())
        model->rowsAppended();
    if (!ok) {
        m_db.ForgetCursor();
        m_db.ReportError(QStringLiteral("GetQuery"), error.message);
    }
    return ok;
}

bool GridLoader::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_waitingForPaint) {
        m_waitingForPaint = false;
        watched->removeEventFilter(this);
        // After this paint has ended: the next part is read at the next turn.
        if (m_next->isActive() && m_next->interval() > 0) {
            m_next->setInterval(0);
            m_next->start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void GridLoader::readParts()
{
    m_next->setInterval(0);
    QElapsedTimer turn;
    turn.start();
    do {
        if (!readRows(m_rowsPerPart))
            break;
    } while (m_cursor.isOpen() && turn.elapsed() < m_budgetMs);
    // The flat rows' table takes new rows at the cost of those rows alone: it is told at each turn.
    if (!m_grid->showsTree())
        m_grid->model()->rowsAppended();
    if (m_cursor.isOpen())
        m_next->start();
    else
        complete();
}

void GridLoader::setFocusKey(const QString &key)
{
    if (m_reading)
        m_focusedKey = key;
    m_grid->focusKey(key);
}

void GridLoader::finish()
{
    m_next->stop();
    while (m_cursor.isOpen() && readRows(m_rowsPerPart)) {
    }
    if (m_reading)
        complete();
}

void GridLoader::complete()
{
    m_next->stop();
    m_db.ForgetCursor();
    m_reading = false;
    const bool picked = m_grid->focusedDataRow() >= 0 && m_grid->focusedKey() != m_focusedKey;
    m_grid->view()->setUpdatesEnabled(false);
    m_grid->finishLoading();
    if (!picked && !m_focusedKey.isEmpty())
        m_grid->focusKey(m_focusedKey);
    m_grid->view()->setUpdatesEnabled(true);
    m_focusedKey.clear();
    if (std::function<void()> finished = std::exchange(m_finished, nullptr))
        finished();
    Q_EMIT loadFinished();
}
