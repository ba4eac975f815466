#pragma once

#include "journal/JournalQuery.h"
#include "journal/JournalVerifier.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <memory>

class DataGridView;
class GridLoader;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class WindowRegistry;

// "操作日志" (管理员 and above): the journal newest first, narrowed by date, user, event and receipt
// number; "导出" writes the listed rows to a spreadsheet; "核验" checks the whole chain and names
// the first bad row, highlighted in the list when it is listed.
class TfrmJournal : public TfrmBase
{
    Q_OBJECT
public:
    explicit TfrmJournal(const AppContext &context, QWidget *owner = nullptr);

    // The name the window is registered under, and the way the main menu opens it: created on first
    // use with the registry's owner, then shown again as it was. Anyone below 管理员 is told so and
    // gets no window (null).
    static inline const QString WindowName = QStringLiteral("Journal");
    static TfrmJournal *Open(WindowRegistry &windows, const AppContext &context);
    // The same window showing one receipt's own history (every row with its number, any date).
    static TfrmJournal *OpenForReceipt(WindowRegistry &windows, const AppContext &context, const QString &receiptNo);

    void btnQueryClick();
    void btnExportClick();
    void btnVerifyClick();
    // Lists the rows of one receipt, every other filter cleared.
    void ShowReceipt(const QString &receiptNo);

    const JournalVerifier::Result &verification() const { return m_verification; }
    DataGridView *grid() const { return tvJournal; }
    GridLoader *loader() const { return m_loader; }
    static QList<struct GridColumn> Columns();

protected:
    void FormShow() override;

private:
    void buildUi();
    bool Permitted() const;
    JournalQuery::Filter CurrentFilter() const;
    void FocusBadRow();

    AppContext m_context;
    JournalVerifier::Result m_verification;
    bool m_verified = false;
    // The first bad row's number after a failed 核验 (0: none), drawn red by the grid.
    std::shared_ptr<qint64> m_badSeq = std::make_shared<qint64>(0);

    QCheckBox *chkDate = nullptr;
    QDateEdit *dtpBegin = nullptr;
    QDateEdit *dtpEnd = nullptr;
    QComboBox *cbbUser = nullptr;
    QComboBox *cbbEvent = nullptr;
    QLineEdit *edtReceiptNo = nullptr;
    QPushButton *btnQuery = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnVerify = nullptr;
    QLabel *lblVerify = nullptr;
    DataGridView *tvJournal = nullptr;
    GridLoader *m_loader = nullptr;
};
