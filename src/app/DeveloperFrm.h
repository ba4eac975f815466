#pragma once

#include "app/DeveloperConsole.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <QTime>

#include <functional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableWidget;

// "开发者维护": the tables of the database with their creation statements, and a field whose text
// is run against the database. Opened only from the interface-text window after the daily code.
class TfrmDeveloper : public TfrmBase
{
    Q_OBJECT
public:
    using TimeSource = std::function<QTime()>;
    TfrmDeveloper(const AppContext &context, QWidget *owner = nullptr, TimeSource now = &QTime::currentTime);

    void LoadTables();
    void btnExcuteClick();

protected:
    void FormShow() override;

private:
    void buildUi();
    void tvClick();
    void sgClickCell(int row);
    void showRows(const QueryResult &rows);

    AppContext m_context;
    DeveloperConsole m_console;
    TimeSource m_now;
    bool m_showingTables = true; // false while the grid holds a SELECT's rows

    QLabel *lblMsg = nullptr;
    QPushButton *btnRefresh = nullptr;
    QPushButton *btnClean = nullptr;
    QPushButton *btnExcute = nullptr;
    QPlainTextEdit *mmSQL = nullptr;
    QSplitter *splitter = nullptr;
    QListWidget *tv = nullptr;
    QTableWidget *sg = nullptr;
};
