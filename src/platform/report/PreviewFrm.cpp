/*
 * A modal dialog that shows every page of a prepared report as a pixmap in its own label, stacked
 * in a scroll area, and hands printing and PDF export to the print service and the report engine.
 * buildUi builds the widgets and connects them once. Each zoom change goes through
 * applyZoomChoice, which sets m_zoom and calls renderPages; renderPages redraws every page and
 * then calls showPage to scroll back to the current one. The two fit choices depend on the
 * viewport size, so they are recomputed on resize and once more after the dialog is first shown.
 */
#include "platform/report/PreviewFrm.h"

#include "platform/prompt/Prompter.h"
#include "platform/report/PrintService.h"
#include "platform/report/ReportRender.h"
#include "platform/widgets/NamedWidgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Zoom 1.0 draws a page at 96 pixels per inch; renderPages multiplies this by the zoom and the
// screen's device pixel ratio.
constexpr double kScreenDpi = 96.0;
// The order is relied on elsewhere: applyZoomChoice treats index 0 as fit to width and index 1 as
// fit to page, and resizeEvent refits only for those two. Every later entry must end in one
// character after its number, which applyZoomChoice drops before parsing.
const QStringList kZoomChoices = {QStringLiteral("适合宽度"), QStringLiteral("适合页面"), QStringLiteral("50%"),
                                  QStringLiteral("75%"),      QStringLiteral("100%"),     QStringLiteral("150%"),
                                  QStringLiteral("200%")};
} // namespace

// The report is moved in and owned by the dialog, but the print service and the prompter are held
// by reference, so both must outlive the dialog.
TfrmPreview::TfrmPreview(Report::PreparedReport report, Report::PrintService &printer, Prompter &prompter,
                         QWidget *parent)
    : QDialog(parent)
    , m_report(std::move(report))
    , m_printer(printer)
    , m_prompter(prompter)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setModal(true);
    resize(1000, 700);
    // buildUi must run first because applyZoomChoice reads m_scroll and m_zoomChoice. This first
    // zoom uses a viewport that has not been laid out yet; showEvent redoes it.
    buildUi();
    applyZoomChoice();
}

void TfrmPreview::buildUi()
{
    // autoDefault is off on every button, so a focused button does not become the dialog's default
    // and Enter does not print or jump pages.
    auto button = [this](const char *name, const QString &caption) {
        auto *b = MakeNamed<QPushButton>(name, caption, this);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton *print = button("btnPrint", QStringLiteral("打印"));
    QPushButton *pdf = button("btnPdf", QStringLiteral("保存为 PDF"));
    QPushButton *first = button("btnFirst", QStringLiteral("首页"));
    QPushButton *previous = button("btnPrevious", QStringLiteral("上一页"));
    QPushButton *next = button("btnNext", QStringLiteral("下一页"));
    QPushButton *last = button("btnLast", QStringLiteral("末页"));
    QPushButton *close = button("btnClose", QStringLiteral("关闭"));
    m_zoomChoice = new QComboBox(this);
    m_zoomChoice->setObjectName(QStringLiteral("cbbZoom"));
    // Adding the first item makes it current, which emits currentIndexChanged. That signal is
    // connected only at the end of buildUi, so this does not trigger a render.
    m_zoomChoice->addItems(kZoomChoices);
    m_pageInfo = new QLabel(this);
    m_pageInfo->setObjectName(QStringLiteral("lblPage"));

    auto *bar = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{print, pdf, first, previous, next, last, m_zoomChoice})
        bar->addWidget(w);
    bar->addWidget(m_pageInfo);
    bar->addStretch();
    bar->addWidget(close);

    m_pagesHost = new QWidget;
    m_pagesHost->setObjectName(QStringLiteral("pages"));
    m_pagesHost->setStyleSheet(QStringLiteral("#pages { background: #808080; }"));
    m_pagesLayout = new QVBoxLayout(m_pagesHost);
    m_pagesLayout->setSpacing(12);
    m_pagesLayout->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // One label per page, named page1, page2 and so on, is created up front. renderPages fills
    // each one, so an index into m_pageLabels is also a page index.
    for (int i = 0; i < m_report.pages.size(); ++i) {
        auto *label = new QLabel(m_pagesHost);
        label->setObjectName(QStringLiteral("page%1").arg(i + 1));
        m_pagesLayout->addWidget(label);
        m_pageLabels.append(label);
    }
    // With an empty report there are no page labels, so applyZoomChoice and showPage return at
    // once and this notice is the only content.
    if (m_report.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("没有可以预览的内容"), m_pagesHost);
        empty->setStyleSheet(QStringLiteral("color: white;"));
        m_pagesLayout->addWidget(empty);
    }
    m_scroll = new QScrollArea(this);
    m_scroll->setWidget(m_pagesHost);
    // A resizable host widget grows with the viewport, so the horizontally centred layout keeps
    // pages that are narrower than the view in the middle.
    m_scroll->setWidgetResizable(true);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("stbPreview"));
    m_status->setSizeGripEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);

    print->setEnabled(!m_report.isEmpty());
    pdf->setEnabled(!m_report.isEmpty());
    connect(print, &QPushButton::clicked, this, &TfrmPreview::PrintPages);
    connect(pdf, &QPushButton::clicked, this, &TfrmPreview::SavePdf);
    // The navigation buttons pass unclamped indexes, such as -1 from the first page or pageCount()
    // from the last. showPage clamps them.
    connect(first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(previous, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_zoomChoice, &QComboBox::currentIndexChanged, this, &TfrmPreview::applyZoomChoice);
}

// Worked example for fit to width: a page 210 mm wide is 8.27 in, or about 794 px at 96 dpi. With
// a 1000 px viewport the room is 960 px, so the zoom is 960 / 794, about 1.21.
void TfrmPreview::applyZoomChoice()
{
    if (m_report.isEmpty())
        return;
    const QSizeF pageInches = m_report.pageSize / 25.4;
    // 40 px are kept free in each direction. On a very small viewport the room can be zero or
    // negative, and the clamp below then lifts the zoom to 0.1.
    const QSize room = m_scroll->viewport()->size() - QSize(40, 40);
    const QString choice = m_zoomChoice->currentText();
    if (choice == kZoomChoices.at(0))
        m_zoom = room.width() / (pageInches.width() * kScreenDpi);
    else if (choice == kZoomChoices.at(1))
        m_zoom = std::min(room.width() / (pageInches.width() * kScreenDpi),
                          room.height() / (pageInches.height() * kScreenDpi));
    else
        m_zoom = QStringView(choice).chopped(1).toDouble() / 100.0;
    // The clamp keeps the render resolution positive and caps it at eight times 96 dpi, which
    // bounds the size of each page image.
    m_zoom = std::clamp(m_zoom, 0.1, 8.0);
    renderPages();
}

// Redraws every page in one pass at 96 × zoom × device-pixel-ratio dpi. For example, zoom 1.5 on a
// screen with ratio 2 renders at 288 dpi. Tagging the image with the ratio makes it display at its
// logical size while staying sharp.
void TfrmPreview::renderPages()
{
    const double ratio = devicePixelRatioF();
    for (int i = 0; i < m_pageLabels.size(); ++i) {
        QImage image = Report::RenderPage(m_report, i, kScreenDpi * m_zoom * ratio);
        image.setDevicePixelRatio(ratio);
        m_pageLabels.at(i)->setPixmap(QPixmap::fromImage(image));
    }
    // Page heights have just changed, so the view is scrolled back to the current page.
    showPage(m_current);
}

void TfrmPreview::showPage(int index)
{
    if (m_pageLabels.isEmpty())
        return;
    // An index below zero becomes the first page and one past the end becomes the last, so
    // m_current always stays in 0..pageCount()-1 while pages exist.
    m_current = std::clamp(index, 0, pageCount() - 1);
    m_pageInfo->setText(QStringLiteral("第 %1 页 / 共 %2 页").arg(m_current + 1).arg(pageCount()));
    // Scrolls only as far as needed to bring the page label into view, with 12 px above and below
    // to match the layout spacing.
    m_scroll->ensureWidgetVisible(m_pageLabels.at(m_current), 0, 12);
}

void TfrmPreview::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the two fit choices depend on the viewport; a fixed percentage keeps its zoom.
    // m_zoomChoice is still null until buildUi runs.
    if (m_zoomChoice != nullptr && m_zoomChoice->currentIndex() <= 1)
        applyZoomChoice();
}

void TfrmPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The viewport has its real size only once the window is laid out on screen.
    QTimer::singleShot(0, this, &TfrmPreview::applyZoomChoice);
}

void TfrmPreview::PrintPages()
{
    // A cancelled print falls through both branches and shows nothing. A failure shows the
    // service's error text.
    const Report::PrintOutcome outcome = m_printer.Print(m_report, this);
    if (outcome.kind == Report::PrintOutcome::Kind::Failed)
        m_prompter.ShowError(outcome.error);
    else if (outcome.kind == Report::PrintOutcome::Kind::Printed && outcome.pages > 0) {
        m_status->showMessage(PrintedText(outcome.pages), kStatusMs);
        Q_EMIT pagesPrinted(outcome.pages);
    }
}

void TfrmPreview::SavePdf()
{
    const QString file =
        m_prompter.GetSaveFileName(QStringLiteral("收据.pdf"), QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf"));
    // An empty file name means the save dialog was cancelled.
    if (file.isEmpty())
        return;
    QString error;
    if (!Report::ExportPdf(m_report, file, &error))
        m_prompter.ShowError(error);
    else
        m_status->showMessage(PdfSavedText(file), kStatusMs);
}
