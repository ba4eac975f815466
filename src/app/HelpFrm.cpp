/*
 * Shows the bundled user guide: a margin-free text browser fills the window and opens the HTML
 * page from the program's resources.
 */
#include "app/HelpFrm.h"

#include <QTextBrowser>
#include <QVBoxLayout>

TfrmHelp::TfrmHelp(QWidget *owner)
    : TfrmBase(owner)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("使用帮助"));
    resize(760, 560);
    m_browser->setObjectName(QStringLiteral("tbHelp"));
    m_browser->setOpenExternalLinks(false);
    m_browser->setSource(QUrl(QStringLiteral("qrc:/help/index.html")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}
