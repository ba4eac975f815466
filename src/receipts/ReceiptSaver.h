#pragma once

#include "receipts/ReceiptNumbering.h"
#include "receipts/ReceiptRecord.h"

#include <QString>

#include <functional>

class ADOHelper;
class DbConnection;
struct AppState;

// Writes receipts: a new receipt under a free number, or an edited one over its stored row.
//
// Each save is all or nothing: its statements run in one write transaction, and when one fails
// the error is reported, everything is rolled back and no number is drawn, so the clerk keeps the
// form and no half-written receipt remains. The check that the number is free and the insert run
// in the same write transaction, so two program instances saving at once cannot store two
// receipts under one number.
class ReceiptSaver
{
public:
    enum class Outcome {
        Saved,
        InvalidInput, // a count is not an integer or the real total is not a number: nothing written
        Failed,       // the database refused a statement (already reported): nothing written
        NoNumber,     // no free number could be drawn (the scheme could not be read): nothing written
        NotPermitted, // an ordinary user's edit save (already reported): nothing written
    };

    struct Result
    {
        Outcome outcome = Outcome::Failed;
        QString error;       // for InvalidInput and NoNumber: the message to show
        QString field;       // for InvalidInput: the ReceiptForm member at fault ("AdultCount", ...)
        QString savedNumber; // the number the receipt was saved under
        QString nextNumber;  // the number drawn for the next receipt
    };

    ReceiptSaver(ADOHelper &db, AppState &state, ReceiptNumbering &numbering);

    // Copies the form into CurrentReceipt and CurrentTour. False with an error naming the field and
    // the text ("成人人数：“12a”不是有效的整数") when a count is not an integer, a price (which may be
    // left empty) or the real total is not a number, or any of them or the total lies outside
    // ReceiptLimits; `field` (when given) gets the ReceiptForm member's name.
    bool CollectReceipt(const ReceiptForm &form, QString *error, QString *field = nullptr);

    // The new-receipt save: a taken or empty number is silently replaced by the next free one; the guest
    // rows and the lead guest feed the guest list; the next number is drawn.
    Result SaveNew(const ReceiptForm &form);

    // The edit save of the receipt loaded as `numberUnderEdit`: header rewritten (status, creator,
    // print count and recycle-bin columns kept), guest rows replaced; a number is drawn afterwards.
    // Only administrators may change a receipt: an ordinary user's request is refused with the
    // hint "只有管理员权限才能修改单据", whatever window it comes from.
    Result SaveEdit(const ReceiptForm &form, const QString &numberUnderEdit);

    static QString NotIntegerText(const QString &text);
    static QString NotNumberText(const QString &text);
    // "“1000”超出范围，应在0到999之间"
    static QString OutOfRangeText(const QString &text, const QString &largest);
    // No number could be drawn because the file was busy or could not be read: a later try may work.
    static QString NoNumberText() { return QStringLiteral("无法生成单据编号，单据没有保存，请稍后再试"); }
    // The same for why the draw failed: a damaged numbering row or data file needs mending, which
    // the text says how to do.
    static QString NoNumberText(ReceiptNumbering::DrawFailure failure);

private:
    bool InsertReceiptMain(DbConnection &connection);
    bool UpdateReceiptMain(DbConnection &connection);
    bool InsertReceiptDetail(DbConnection &connection, const ReceiptForm &form);
    bool FeedGuest(DbConnection &connection, const GuestRow &guest);
    bool Run(DbConnection &connection, const QString &sql, const QVariantList &values, qint64 *changes = nullptr);
    // Appends the journal row of the current receipt's save, in the save's transaction.
    bool Record(DbConnection &connection, const QString &event, const QString &details);
    // Runs `write` in one write transaction and commits it; false (everything rolled back, errors
    // reported) when any part fails.
    bool WriteAtomically(const std::function<bool(DbConnection &)> &write);

    ADOHelper &m_db;
    AppState &m_state;
    ReceiptNumbering &m_numbering;
};
