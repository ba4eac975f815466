#pragma once

#include "refdata/GuestImport.h"
#include "storage/AppContext.h"

#include <QDialog>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

// "导入游客": the rows read from a spreadsheet, and for each guest field the column it is taken
// from (preset by header text). "导入" adds them all in one go and reports what it did. Rows whose
// ID card number was stored as a number are marked red with a note on how to mend the file.
class TfrmGuestImport : public QDialog
{
    Q_OBJECT
public:
    // Rows beyond this are imported but not previewed.
    static constexpr int kPreviewRows = 200;

    TfrmGuestImport(const AppContext &context, GuestImport::Sheet sheet, QWidget *owner = nullptr);

    GuestImport::Mapping mapping() const;
    void btnImportClick();

Q_SIGNALS:
    void imported();

private:
    // Marks the rows whose ID card column (as chosen now) holds a number that lost digits.
    void MarkIDCardNumbers();

    AppContext m_context;
    GuestImport::Sheet m_sheet;
    std::array<QComboBox *, GuestImport::FieldCount> m_columnOf{};
    QTableWidget *sgPreview = nullptr;
    QLabel *lblIDCardNumbers = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnCancel = nullptr;
};
