/*
 * Decides whether typed or scanned receipt text matches a receipt stored in tb_ReceiptMain. Check
 * parses the text into a claim, reads the check-code secret, looks the receipt up by number,
 * compares the claim with the stored values and tests the code through ReceiptCheckCode; message
 * turns the verdict into the sentence the check window shows. The steps return early in this
 * order, so unreadable text wins over a missing secret, and both over a missing receipt.
 */
#include "history/ReceiptCheck.h"

#include "storage/ADOHelper.h"
#include "storage/DatabaseSecret.h"

#include <QRegularExpression>

namespace {

const QString kVoid = QStringLiteral("作废");

} // namespace

ReceiptCheck::ReceiptCheck(ADOHelper &db)
    : m_db(db)
{}

bool ReceiptCheck::Parse(const QString &typed, Claim *claim)
{
    const QString text = typed.trimmed();
    Claim read;
    // The prefix and its separator match in any letter case; any other text is read as the typed
    // form.
    if (text.startsWith(ReceiptCheckCode::kQrPrefix + QLatin1Char('|'), Qt::CaseInsensitive)) {
        read.fromQr = true;
        if (!ReceiptCheckCode::ParseQrText(text, &read.values, &read.code))
            return false;
    } else {
        // "<number> <code>": the code is the last word, the number everything before it.
        static const QRegularExpression lastWord(QStringLiteral("^(.*\\S)\\s+(\\S+)$"));
        const QRegularExpressionMatch match = lastWord.match(text);
        if (!match.hasMatch())
            return false;
        read.values.number = match.captured(1);
        read.code = match.captured(2);
    }
    *claim = read;
    return true;
}

QString ReceiptCheck::StatusText(const Receipt &receipt)
{
    return receipt.inRecycleBin ? receipt.status + QStringLiteral("（在回收站中）") : receipt.status;
}

ReceiptCheck::Result ReceiptCheck::Check(const QString &typed) const
{
    Result result;
    Claim claim;
    if (!Parse(typed, &claim)) {
        result.verdict = Verdict::Unreadable;
        return result;
    }
    // The secret is read before the lookup, so without it nothing is queried.
    const QByteArray secret = ReceiptCheckSecret(m_db);
    if (secret.isEmpty()) {
        result.verdict = Verdict::NoSecret;
        return result;
    }
    QueryResult rows;
    m_db.GetQuery(rows,
                  QStringLiteral("select ReceiptNO, ReceiptDate, Destination, StartDate, RealTotal, Status, IsDeleted\n"
                                 "from tb_ReceiptMain\n"
                                 "where ReceiptNO = ?\n"
                                 "order by id"),
                  {{claim.values.number}, {}});
    if (rows.recordCount() == 0) {
        result.verdict = Verdict::NotFound;
        // The typed number is kept only so the NotFound message can quote it; found stays false,
        // so no stored receipt is shown.
        result.receipt.number = claim.values.number;
        return result;
    }
    result.found = true;
    Receipt &receipt = result.receipt;
    // With several rows of one number, the one with the lowest id is used.
    receipt.number = rows.text(0, 0);
    receipt.receiptDate = rows.text(0, 1);
    receipt.destination = rows.text(0, 2);
    receipt.startDate = rows.text(0, 3);
    receipt.status = rows.text(0, 5);
    receipt.inRecycleBin = rows.text(0, 6).toInt() != 0;
    const ReceiptCheckValues stored =
        ReceiptCheckCode::FromStored(receipt.number, receipt.receiptDate, rows.text(0, 4));
    receipt.amount = ReceiptCheckCode::AmountText(stored.fen);

    // Only a QR text carries a date and an amount; the typed form is judged by its code alone,
    // against the stored values.
    if (claim.fromQr) {
        if (claim.values.date != stored.date)
            result.differences.append(QStringLiteral("日期"));
        if (claim.values.fen != stored.fen)
            result.differences.append(QStringLiteral("金额"));
        if (!result.differences.isEmpty()) {
            result.verdict = Verdict::Altered;
            // The code is tested against the printed values, not the stored ones: true means the
            // paper was produced with the secret before the row changed.
            result.printedBeforeChange = ReceiptCheckCode::Matches(secret, claim.values, claim.code);
            return result;
        }
    }
    if (!ReceiptCheckCode::Matches(secret, stored, claim.code)) {
        result.verdict = Verdict::WrongCode;
        return result;
    }
    // A voided receipt with a right code is still genuine; being in the recycle bin does not
    // change the verdict, only StatusText.
    result.verdict = receipt.status == kVoid ? Verdict::Void : Verdict::Valid;
    return result;
}

QString ReceiptCheck::Result::message() const
{
    switch (verdict) {
    case Verdict::Valid:
        return QStringLiteral("真实单据，有效");
    case Verdict::Void:
        return QStringLiteral("真实单据，已作废");
    case Verdict::NotFound:
        return QStringLiteral("查无此单：没有编号为“%1”的单据").arg(receipt.number);
    case Verdict::Altered:
        if (printedBeforeChange)
            return QStringLiteral("%1与存储的单据不符：这张单据由本系统打印，打印后单据被修改过，以下为存储的单据")
                .arg(differences.join(QStringLiteral("、")));
        return QStringLiteral("伪造或被改动的单据：%1与存储的单据不符").arg(differences.join(QStringLiteral("、")));
    case Verdict::WrongCode:
        return QStringLiteral("伪造或被改动的单据：核验码不正确");
    case Verdict::Unreadable:
        return QStringLiteral("无法识别：请扫描单据上的二维码，或输入单据编号和核验码，中间用空格分开");
    case Verdict::NoSecret:
        return QStringLiteral("无法读取核验密钥，不能核验单据");
    }
    // Reached only for a value outside the enumerators.
    return {};
}
