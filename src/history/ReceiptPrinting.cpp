/*
 * Turns the current receipt into a laid-out report. Template names come from the template folder;
 * the chosen position is kept both in AppState::TemplateIndex and in the configuration file, and
 * m_menuNames freezes the list the menu was built from so a position keeps naming the same file.
 * Prepare resolves the template path, reads the file, loads three data sets through LoadData
 * (settings as "s", texts as "t", the receipt joined with its guests as "d", extended by
 * WithCheckFields) and lays them out. CountPrint then raises the print counter and journals the
 * print in one JournaledWrite unit.
 */
#include "history/ReceiptPrinting.h"

#include "history/ReceiptCheckCode.h"
#include "journal/JournaledWrite.h"
#include "platform/report/ReportData.h"
#include "platform/report/ReportTemplate.h"
#include "storage/ADOHelper.h"
#include "storage/AppPaths.h"
#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/DatabaseSecret.h"
#include "storage/IniHelper.h"
#include "storage/RegionalFormats.h"
#include "storage/SearchFileHelper.h"

#include <QFileInfo>

namespace {
const QString kTemplateExtension = QStringLiteral(".fr3");

// The receipt's rows with its check code and QR text added (both empty without the database's key).
QueryResult WithCheckFields(const QueryResult &rows, const QByteArray &secret)
{
    // Builds a new result with the original columns plus the two check columns at the end, copying
    // each row's values and appending the same code and text to every row.
    QStringList fields = rows.fieldNames();
    fields << ReceiptPrinting::CheckCodeField << ReceiptPrinting::CheckTextField;
    QueryResult checked;
    checked.open(fields);
    checked.reserveRows(rows.recordCount());
    QString code;
    QString text;
    // The code is computed once from row 0: the join repeats the receipt's main columns on each
    // guest row, so every row carries the same number, date and total. No rows or an empty secret
    // leave both fields empty.
    if (rows.recordCount() > 0 && !secret.isEmpty()) {
        const ReceiptCheckValues values = ReceiptCheckCode::FromStored(rows.text(0, QStringLiteral("mReceiptNo")),
                                                                       rows.text(0, QStringLiteral("ReceiptDate")),
                                                                       rows.text(0, QStringLiteral("RealTotal")));
        code = ReceiptCheckCode::Code(secret, values);
        text = ReceiptCheckCode::QrText(values, code);
    }
    for (int row = 0; row < rows.recordCount(); ++row) {
        QVector<QVariant> cells;
        cells.reserve(fields.size());
        for (int column = 0; column < rows.fieldCount(); ++column)
            cells.append(rows.value(row, column));
        cells << code << text;
        checked.appendRow(cells);
    }
    return checked;
}
} // namespace

ReceiptPrinting::ReceiptPrinting(ADOHelper &db, AppState &state, const IniHelper &ini, const AppPaths &paths,
                                 Clock clock)
    : m_db(db)
    , m_state(state)
    , m_ini(ini)
    , m_paths(paths)
    , m_clock(std::move(clock))
{}

QString ReceiptPrinting::NoTemplateText()
{
    return QStringLiteral("模板目录中没有打印模板（*.fr3），请先放入模板");
}

QString ReceiptPrinting::ReceiptDataStatement()
{
    // m.ReceiptNo and both Remark columns are aliased because d.* repeats those names. The left
    // join keeps a receipt without guests as one row with null guest columns, and only receipts
    // with Status '有效' match, so a void receipt gives no rows.
    return QStringLiteral("select m.*, d.*, m.ReceiptNo as mReceiptNo, m.Remark as mRemark, d.Remark as dRemark\n"
                          "from tb_ReceiptMain m\n"
                          "left join tb_ReceiptDetail d on m.ReceiptNo = d.ReceiptNo\n"
                          "where m.Status = '有效'\n"
                          "and m.ReceiptNO = ?\n"
                          "order by d.[index] asc");
}

QStringList ReceiptPrinting::TemplateNames() const
{
    QStringList names;
    FindFiles(names, m_paths.templateDir(), kTemplateExtension, true);
    return names;
}

int ReceiptPrinting::RefreshTemplateIndex(int templateCount)
{
    int index = m_ini.ReadIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, 0, kConfigFileName);
    // With three templates a stored 5 or -1 becomes 0 and 0 is written back; with none,
    // templateCount - 1 is -1 so the index is reset to 0, which CurrentTemplatePath then finds
    // past the empty list.
    if (index > templateCount - 1 || index < 0) {
        index = 0;
        m_ini.WriteIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, 0, kConfigFileName);
    }
    m_state.TemplateIndex = index;
    return index;
}

int ReceiptPrinting::RefreshTemplateList(const QStringList &names)
{
    // Saved before the index check so CurrentTemplatePath resolves the index against the same list
    // the menu shows.
    m_menuNames = names;
    return RefreshTemplateIndex(static_cast<int>(names.size()));
}

QString ReceiptPrinting::MissingTemplateText(const QString &path)
{
    return QStringLiteral("当前模板文件已不存在：") + QFileInfo(path).fileName() +
           QStringLiteral("\n请在【模板管理】中刷新模板列表后重新选择");
}

void ReceiptPrinting::ChooseTemplate(int index)
{
    // Both the in-memory index and the configuration file are updated, so the choice is read back
    // by the next RefreshTemplateIndex.
    m_state.TemplateIndex = index;
    m_ini.WriteIniInteger(ConfigKey::Section, ConfigKey::TemplateIndex, index, kConfigFileName);
}

QString ReceiptPrinting::CurrentTemplatePath() const
{
    // What the menu shows as checked, not whatever a fresh listing now holds at that position.
    const QStringList names = m_menuNames.isEmpty() ? TemplateNames() : m_menuNames;
    // An index outside the list, including any index when the folder has no template, gives an
    // empty path, which Prepare reports as NoTemplate.
    if (m_state.TemplateIndex < 0 || m_state.TemplateIndex >= names.size())
        return {};
    return m_paths.templateDir() + QLatin1Char('/') + names.at(m_state.TemplateIndex) + kTemplateExtension;
}

ReceiptPrinting::Outcome ReceiptPrinting::Prepare(Report::PreparedReport *prepared, QString *error)
{
    // Checks run cheapest first: selection, template path, file existence, template parse, and
    // only then the database reads.
    const QString number = m_state.CurrentReceipt.ReceiptNO.trimmed();
    if (number.isEmpty())
        return Outcome::NoReceipt;
    const QString path = CurrentTemplatePath();
    if (path.isEmpty())
        return Outcome::NoTemplate;
    // A file removed since the menu was built gets its own message naming the file instead of a
    // parser error.
    if (!QFileInfo::exists(path)) {
        if (error != nullptr)
            *error = MissingTemplateText(path);
        return Outcome::BadTemplate;
    }
    const Report::ReadResult read = Report::ReadTemplate(path);
    if (!read.error.isEmpty()) {
        if (error != nullptr)
            *error = read.error;
        return Outcome::BadTemplate;
    }

    ReportData data;
    LoadData(&data);
    const QueryResult *receipt = data.find(QStringLiteral("d"));
    // The receipt statement only matches valid receipts, so no rows here means the current receipt
    // is void or not found, reported as VoidReceipt.
    if (receipt == nullptr || receipt->recordCount() == 0)
        return Outcome::VoidReceipt;

    *prepared = Report::Prepare(read.report, data);
    return Outcome::Prepared;
}

void ReceiptPrinting::LoadData(ReportData *data)
{
    data->clear();
    QueryResult settings;
    // Templates print from the data set names s, t and d added here.
    m_db.GetQuery(settings, QStringLiteral("select * from tb_Setting where id = 1"));
    data->add(QStringLiteral("s"), std::move(settings));
    QueryResult texts;
    m_db.GetQuery(texts, QStringLiteral("select * from tb_Translate where Id = 2"));
    data->add(QStringLiteral("t"), std::move(texts));
    QueryResult receipt;
    m_db.GetQuery(receipt, ReceiptDataStatement(), {{m_state.CurrentReceipt.ReceiptNO}, {}});
    // With no current receipt the statement matches nothing, giving every column and no rows,
    // which the designer still uses to list fields.
    data->add(QStringLiteral("d"), WithCheckFields(receipt, ReceiptCheckSecret(m_db)));
}

bool ReceiptPrinting::CountPrint()
{
    // Counted and journaled as one unit; a receipt printed before is journaled as reprinted.
    const QString number = m_state.CurrentReceipt.ReceiptNO;
    // The template name is taken before the unit starts and recorded in the journal detail.
    const QString templateName = QFileInfo(CurrentTemplatePath()).completeBaseName();
    bool counted = false;
    JournaledWrite::Run(m_db, [&](DbConnection &connection, SqlError *error) {
        qint64 rows = 0;
        QueryResult times;
        // The counter is raised first and read back inside the same unit; rows == 0 means no
        // receipt has that number, so the unit returns false and counted stays false.
        if (!connection.exec(QStringLiteral("update tb_ReceiptMain\nset PrintTimes = PrintTimes + 1,\nLastPrint = ?\n"
                                            "where ReceiptNo = ?"),
                             {{RegionalFormats::DateTimeText(m_clock()), number}, {}}, &rows, error) ||
            rows == 0 ||
            !connection.query(QStringLiteral("select max(PrintTimes)\nfrom tb_ReceiptMain\nwhere ReceiptNo = ?"),
                              {{number}, {}}, times, error))
            return false;
        // Read after the increment, a counter of 1 is a first print journaled as printed; 2 or
        // more is journaled as a reprint.
        const bool reprint = times.value(0, 0).toLongLong() > 1;
        counted = JournaledWrite::Append(connection,
                                         {m_state.CurrentUser.Realname,
                                          reprint ? JournalEvent::ReceiptReprinted : JournalEvent::ReceiptPrinted,
                                          number, QStringLiteral("模板：") + templateName},
                                         error);
        return counted;
    });
    return counted;
}
