// The template reader: a .fr3 file from the template folder, possibly edited by hand or damaged.
// It must read as a template or give an error, never crash; what it reads must save and read again
// to the same file; and it must lay out and paint over receipt-like data.
#include "platform/report/ReportData.h"
#include "platform/report/ReportLayout.h"
#include "platform/report/ReportRender.h"
#include "platform/report/ReportTemplate.h"

#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>

namespace {

ReportData ReceiptData()
{
    ReportData data;
    QueryResult s;
    s.open({QStringLiteral("Title"), QStringLiteral("LeftMargin"), QStringLiteral("TopMargin"),
            QStringLiteral("DecimalDigits")});
    s.appendRow({QStringLiteral("旅游团费收款收据"), qlonglong(5), QStringLiteral("3"), qlonglong(2)});
    data.add(QStringLiteral("s"), std::move(s));
    QueryResult d;
    d.open({QStringLiteral("ReceiptNO"), QStringLiteral("Name"), QStringLiteral("Total"),
            QStringLiteral("RealTotalBig"), QStringLiteral("PrintTimes"), QStringLiteral("ReceiptDate")});
    for (int i = 0; i < 3; ++i)
        d.appendRow({QStringLiteral("20190311-00%1").arg(i), QStringLiteral("游客%1").arg(i + 1), 750.5 * i,
                     QStringLiteral("柒佰伍拾元伍角"), qlonglong(i), QStringLiteral("2019-03-11 09:30:00")});
    data.add(QStringLiteral("d"), std::move(d));
    return data;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv); // fonts for measuring text
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Report::ReadResult read = Report::ParseTemplate(xml);
    if (!read.error.isEmpty())
        return 0;
    if (!read.report.newerVersion) {
        const QByteArray saved = Report::SerializeTemplate(read.report);
        const Report::ReadResult again = Report::ParseTemplate(saved);
        if (!again.error.isEmpty() || Report::SerializeTemplate(again.report) != saved) {
            fprintf(stderr, "fuzz_template: a saved template does not read back as saved\n%s\n", saved.constData());
            std::abort();
        }
    }
    static const ReportData receipt = ReceiptData();
    const Report::PreparedReport prepared = Report::Prepare(read.report, receipt);
    if (!prepared.isEmpty())
        Report::RenderPage(prepared, 0, 12);
    return 0;
}
