#pragma once

#include "history/ReceiptCheckCode.h"

#include <QStringList>

class ADOHelper;

// "单据核验": whether a paper receipt is one this database issued, as printed. What is typed or
// scanned is either the receipt's QR text or its number and check code separated by a blank. The
// receipt is looked up by number and the verdict given:
//  - Valid / Void: it exists with exactly these values and the code is right;
//  - NotFound: no receipt has that number (never issued, or purged);
//  - Altered: date or amount differ from the stored receipt;
//  - WrongCode: the check code is not the receipt's;
//  - Unreadable: the text is neither form; NoSecret: the database's key cannot be read.
class ReceiptCheck
{
public:
    enum class Verdict { Valid, Void, NotFound, Altered, WrongCode, Unreadable, NoSecret };

    struct Receipt
    {
        QString number;
        QString receiptDate; // as stored
        QString destination;
        QString startDate;
        QString amount; // the amount received, two decimals
        QString status; // "有效" or "作废"
        bool inRecycleBin = false;
    };

    struct Result
    {
        Verdict verdict = Verdict::Unreadable;
        bool found = false;
        Receipt receipt;         // when found
        QStringList differences; // Altered: "日期", "金额"
        // Altered, and the code is right for the printed values: a genuine print of a receipt
        // changed after it was printed.
        bool printedBeforeChange = false;

        QString message() const;
    };

    explicit ReceiptCheck(ADOHelper &db);

    Result Check(const QString &typed) const;

    // What was typed, read: the values a QR text claims (number only for the typed form).
    struct Claim
    {
        bool fromQr = false;
        ReceiptCheckValues values;
        QString code;
    };
    static bool Parse(const QString &typed, Claim *claim);

    static QString StatusText(const Receipt &receipt);

private:
    ADOHelper &m_db;
};
