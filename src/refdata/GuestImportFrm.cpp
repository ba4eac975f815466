/*
 * Builds the import dialog from a Sheet that has already been read: a combo box per guest field
 * for choosing its column, a preview of the first rows, and a red note on rows whose ID card came
 * from a number cell. The combo boxes hold the only mapping state. mapping() reads them back
 * whenever the ID card choice changes or 导入 is pressed, and a successful import emits imported
 * before the dialog closes with accept.
 */
#include "refdata/GuestImportFrm.h"

#include "platform/prompt/Prompter.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

TfrmGuestImport::TfrmGuestImport(const AppContext &context, GuestImport::Sheet sheet, QWidget *owner)
    : QDialog(owner)
    , m_context(context)
    , m_sheet(std::move(sheet))
{
    setObjectName(QStringLiteral("frmGuestImport"));
    setWindowTitle(QStringLiteral("导入游客"));

    const GuestImport::Mapping matched = GuestImport::MatchColumns(m_sheet.headers);
    auto *mappingForm = new QFormLayout;
    for (int field = 0; field < GuestImport::FieldCount; ++field) {
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cbbColumn%1").arg(field));
        box->addItem(QStringLiteral("（不导入）"), -1);
        for (int c = 0; c < m_sheet.headers.size(); ++c) {
            const QString header = m_sheet.headers.at(c).trimmed();
            box->addItem(QStringLiteral("第%1列 %2").arg(c + 1).arg(header), c);
        }
        // Item 0 carries -1 and item c+1 carries column c, so the matched column plus one is the
        // item to select; an unmatched field (-1) selects 不导入.
        box->setCurrentIndex(matched.at(static_cast<std::size_t>(field)) + 1);
        m_columnOf.at(static_cast<std::size_t>(field)) = box;
        mappingForm->addRow(GuestImport::FieldCaption(field), box);
    }

    // With 350 data rows the preview shows 200 and the label below says so, while the import still
    // uses all 350.
    const int shown = std::min(static_cast<int>(m_sheet.rows.size()), kPreviewRows);
    sgPreview = new QTableWidget(shown, static_cast<int>(m_sheet.headers.size()), this);
    sgPreview->setObjectName(QStringLiteral("sgPreview"));
    sgPreview->setHorizontalHeaderLabels(m_sheet.headers);
    sgPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgPreview->verticalHeader()->setDefaultSectionSize(26);
    for (int r = 0; r < shown; ++r) {
        const QStringList &row = m_sheet.rows.at(r);
        // Finish padded every row to the header width, so each preview cell receives an item.
        for (int c = 0; c < row.size(); ++c)
            sgPreview->setItem(r, c, new QTableWidgetItem(row.at(c)));
    }
    sgPreview->resizeColumnsToContents();
    auto *count =
        new QLabel(QStringLiteral("共 %1 行游客数据").arg(m_sheet.rows.size()) +
                       (shown < m_sheet.rows.size() ? QStringLiteral("，下表显示前 %1 行").arg(shown) : QString()),
                   this);
    count->setObjectName(QStringLiteral("lblCount"));
    lblIDCardNumbers = new QLabel(this);
    lblIDCardNumbers->setObjectName(QStringLiteral("lblIDCardNumbers"));
    lblIDCardNumbers->setStyleSheet(QStringLiteral("color: red;"));
    lblIDCardNumbers->setWordWrap(true);

    btnImport = new QPushButton(QStringLiteral("导入"), this);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // With auto-default off, neither button becomes the default on focus, so Return does not start
    // an import or cancel.
    btnImport->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnImport);
    buttons->addWidget(btnCancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(mappingForm);
    layout->addWidget(count);
    layout->addWidget(lblIDCardNumbers);
    layout->addWidget(sgPreview, 1);
    layout->addLayout(buttons);
    connect(btnImport, &QPushButton::clicked, this, &TfrmGuestImport::btnImportClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the ID card choice changes the marks, so only its box is connected; the call below
    // marks the preset mapping once.
    connect(m_columnOf.at(GuestImport::IDCard), &QComboBox::currentIndexChanged, this,
            &TfrmGuestImport::MarkIDCardNumbers);
    MarkIDCardNumbers();
    resize(820, 560);
}

void TfrmGuestImport::MarkIDCardNumbers()
{
    const GuestImport::Mapping chosen = mapping();
    qsizetype marked = 0;
    // Counts every row for the note, but colours only rows that are in the preview. Unmarked rows
    // get their brushes and tooltip reset, so choosing another ID column clears earlier marks.
    for (qsizetype r = 0; r < m_sheet.rows.size(); ++r) {
        const bool lost = GuestImport::IDCardStoredAsNumber(m_sheet, chosen, r);
        marked += lost ? 1 : 0;
        if (r >= sgPreview->rowCount())
            continue;
        for (int c = 0; c < sgPreview->columnCount(); ++c) {
            QTableWidgetItem *item = sgPreview->item(static_cast<int>(r), c);
            if (item == nullptr)
                continue;
            item->setBackground(lost ? QBrush(QColor(255, 224, 224)) : QBrush());
            // The whole row gets a pale background; only the cell in the chosen ID card column
            // gets red text.
            item->setForeground(lost && c == chosen.at(GuestImport::IDCard) ? QBrush(Qt::red) : QBrush());
            item->setToolTip(lost ? GuestImport::IDCardStoredAsNumberTip() : QString());
        }
    }
    lblIDCardNumbers->setText(marked > 0 ? GuestImport::IDCardStoredAsNumberText(marked) : QString());
    lblIDCardNumbers->setVisible(marked > 0);
}

GuestImport::Mapping TfrmGuestImport::mapping() const
{
    GuestImport::Mapping result;
    for (std::size_t field = 0; field < result.size(); ++field)
        result.at(field) = m_columnOf.at(field)->currentData().toInt();
    return result;
}

void TfrmGuestImport::btnImportClick()
{
    const GuestImport::Mapping chosen = mapping();
    // Checked here so the clerk is told why; Import would otherwise return a not-ok outcome
    // without a word.
    if (chosen.at(GuestImport::Name) < 0) {
        m_context.prompter.ShowTips(GuestImport::NoNameColumnText());
        return;
    }
    const GuestImport::Outcome outcome = GuestImport::Import(m_context.db, m_sheet, chosen);
    if (!outcome.ok)
        return; // the database error was shown; nothing was written, the preview stays for another try
    m_context.prompter.ShowDone(GuestImport::OutcomeText(outcome));
    Q_EMIT imported();
    accept();
}
