/*
 * Implements the statistics window's rules as static functions. Collect normalises the window's
 * inputs into Values, Remember copies those into AppState's current receipt and tour and announces
 * the change, and Statement turns the switched-on filters into one parameterised query whose bound
 * values are appended to args in placeholder order. NothingFoundText explains an empty result from
 * the same switches and values.
 */
#include "history/ReceiptStatistics.h"

#include "storage/AppState.h"
#include "storage/ConfigKeys.h"
#include "storage/RegionalFormats.h"
#include "storage/Schema.h"

const QString &ReceiptStatistics::FilterKey(int filter)
{
    // Keys are listed in FilterId order, so a filter's enum value indexes its key; an index
    // outside 0 to 8 makes at throw std::out_of_range.
    static const std::array<QString, FilterCount> keys = {
        ConfigKey::StatReceiptDate, ConfigKey::StatReceiptNO, ConfigKey::StatDestination,
        ConfigKey::StatStartDate,   ConfigKey::StatGrouptype, ConfigKey::StatPaytype,
        ConfigKey::StatCreator,     ConfigKey::StatRemark,    ConfigKey::StatStatus,
    };
    return keys.at(static_cast<size_t>(filter));
}

const QStringList &ReceiptStatistics::StatusEntries()
{
    static const QStringList entries = {QStringLiteral("全部"), StoredText::StatusValid, StoredText::StatusVoid};
    return entries;
}

ReceiptStatistics::Values ReceiptStatistics::Collect(const Inputs &inputs)
{
    Values values;
    // Dates become whole-day bounds, midnight of the begin date to 23:59:59 of the end date, so a
    // one-day range matches every time in it.
    values.begin = RegionalFormats::DateText(inputs.begin) + QStringLiteral(" 00:00:00");
    values.end = RegionalFormats::DateText(inputs.end) + QStringLiteral(" 23:59:59");
    values.receiptNo = inputs.receiptNo.trimmed();
    values.destination = inputs.destination.trimmed();
    values.startDate = RegionalFormats::DateText(inputs.startDate);
    // The stored group type is the caption of the checked button, so renaming a caption changes
    // what is compared.
    values.grouptype = inputs.joinGroup ? inputs.joinGroupCaption : inputs.ownGroupCaption;
    // Paytype is kept untrimmed, since Statement compares it with NoPaytypeText exactly.
    values.paytype = inputs.paytype;
    values.creator = inputs.creator.trimmed();
    values.remark = inputs.remark.trimmed();
    values.status = inputs.status;
    return values;
}

void ReceiptStatistics::Remember(const Values &values, AppState &state)
{
    TReceiptMain &receipt = state.CurrentReceipt;
    receipt.BeginDate = values.begin;
    receipt.EndDate = values.end;
    receipt.ReceiptNO = values.receiptNo;
    state.CurrentTour.Destination = values.destination;
    state.CurrentTour.StartDate = values.startDate;
    receipt.Grouptype = values.grouptype;
    receipt.Creator = values.creator;
    receipt.Paytype = values.paytype;
    receipt.Remark = values.remark;
    receipt.Status = values.status;
    // Announced only after every field is set, so listeners see the complete set of values.
    state.AnnounceCurrentReceipt();
}

QString ReceiptStatistics::Statement(const Switches &on, const Values &values, SqlArgs *args)
{
    QString sql = QStringLiteral("select *\nfrom tb_ReceiptMain\nwhere IfNull(IsDeleted,0) <> 1");
    // Each condition is joined with and, and its values are bound at once, so placeholder and
    // argument order always agree.
    const auto add = [&](const char *condition, std::initializer_list<QString> bound) {
        sql += QStringLiteral("\nand ") + QLatin1String(condition);
        for (const QString &value : bound)
            args->positional << value;
    };
    if (on[ReceiptDate])
        add("ReceiptDate >= ? and ReceiptDate <= ?", {values.begin, values.end});
    if (on[ReceiptNO])
        add("ReceiptNo = ?", {values.receiptNo});
    if (on[Destination])
        add("Destination = ?", {values.destination});
    if (on[StartDate]) {
        // The start date filter covers that whole day by bracketing it with midnight and 23:59:59.
        add("StartDate >= ? and StartDate <= ?",
            {values.startDate + QStringLiteral(" 00:00:00"), values.startDate + QStringLiteral(" 23:59:59")});
    }
    if (on[Grouptype])
        add("Grouptype = ?", {values.grouptype});
    if (on[Paytype]) {
        // Nothing ticked finds the receipts saved without a method (and any older one left empty).
        if (values.paytype.isEmpty() || values.paytype == NoPaytypeText())
            add("(Paytype = ? or coalesce(Paytype, '') = '')", {NoPaytypeText()});
        else
            add("Paytype = ?", {values.paytype});
    }
    if (on[Creator])
        add("Creator = ?", {values.creator});
    if (on[Remark])
        add("Remark = ?", {values.remark});
    // Status switched on with the "全部" entry selected adds no condition.
    if (on[Status] && values.status != AllStatusesText())
        add("Status = ?", {values.status});
    return sql;
}

QString ReceiptStatistics::DetailStatement()
{
    return QStringLiteral("select *\nfrom tb_ReceiptDetail\norder by ReceiptNo, [index]");
}

QString ReceiptStatistics::NothingFoundText(const Switches &on, const Values &values, const QStringList &captions)
{
    // Aligned with FilterId: only the four free-text filters (number, destination, creator,
    // remark) have a pointer, so only they can be marked empty.
    const std::array<const QString *, FilterCount> texts = {nullptr,         &values.receiptNo, &values.destination,
                                                            nullptr,         nullptr,           nullptr,
                                                            &values.creator, &values.remark,    nullptr};
    QStringList named;
    for (int filter = 0; filter < FilterCount; ++filter) {
        if (!on.at(static_cast<size_t>(filter)))
            continue;
        // captions.value gives an empty string when captions has fewer entries than the filters.
        QString caption = captions.value(filter);
        const QString *text = texts.at(static_cast<size_t>(filter));
        // With the number filter on and blank plus the status filter on, the message lists the
        // number caption followed by （空）, then the status caption, joined with 、.
        if (text != nullptr && text->isEmpty())
            caption += QStringLiteral("（空）");
        named.append(caption);
    }
    if (named.isEmpty())
        return QString();
    return QStringLiteral("没有找到单据。正在使用的条件：%1。不需要的条件请取消勾选后再统计。")
        .arg(named.join(QStringLiteral("、")));
}
