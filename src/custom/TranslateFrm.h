#pragma once

#include "app/MaintenanceCode.h"
#include "custom/InterfaceTexts.h"
#include "platform/widgets/BaseFrm.h"
#include "storage/AppContext.h"

#include <QList>

class DataGridView;
class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TfrmDeveloper;

// Applies the interface texts of tb_Translate to one window, as the last step of its showing (the
// main window: of its creation): its caption, and every label, check box, radio button, push
// button, group box title, menu entry (main and pop-up menus) and string-grid header cell of the
// window whose text equals an old text, pairs in column order and chained; then the column
// captions of the data-grid views passed. Not touched: tab captions, status bars, edit contents,
// drop-down entries, the inside of data grids (only the views passed get their captions), windows
// of their own (dialogs, and embedded "frm…" windows, which apply the texts themselves), and any
// widget marked with KeepDesignedText: layout groups (group boxes named "grp…" or "dxLayoutGroup…")
// and the push buttons inside them (the action rows) are marked here; what they hold stays renamable.
void TranslateForm(ADOHelper &db, QWidget *window, const QList<DataGridView *> &views = {});
void ApplyInterfaceTexts(const QList<InterfaceTexts::Pair> &pairs, QWidget *window,
                         const QList<DataGridView *> &views = {});
// Marks a widget (or action) whose own text the interface texts never change.
void KeepDesignedText(QObject *object);

// "更改界面文字": every text with its old and new wording; the new texts are edited and saved, and
// show after the program is restarted. Hidden: a mode that also edits the old texts, and the way
// into the developer console (after the daily maintenance code, within its limit of tries).
class TfrmTranslate : public TfrmBase
{
    Q_OBJECT
public:
    TfrmTranslate(const AppContext &context, QWidget *owner = nullptr, MaintenanceCode code = MaintenanceCode());

    enum Column { ColNumber = 0, ColField = 1, ColSnippet = 2, ColOld = 3, ColNew = 4 };

    void FormShow() override;
    void btnSaveClick();
    void lblEditOldTextDblClick();
    void lblDeveloperDblClick();
    TfrmDeveloper *developer() const { return m_developer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void sgDblClickCell(int row, int column);
    void updateEditability();
    void updateRowColour(int row);

    AppContext m_context;
    InterfaceTexts m_texts;
    MaintenanceCodeGuard m_guard;
    TfrmDeveloper *m_developer = nullptr;
    bool m_filling = false;

    QLabel *lblHint = nullptr;
    QCheckBox *chkModifyOldText = nullptr;
    QLabel *lblEditOldText = nullptr;
    QLabel *lblDeveloper = nullptr;
    QTableWidget *sg = nullptr;
    QLabel *lblMsg = nullptr;
    QPushButton *btnSave = nullptr;
};
