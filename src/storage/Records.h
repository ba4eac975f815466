#pragma once

#include <QString>

// The plain records passed between windows. Text fields hold exactly what the database holds or
// what the user typed; conversions happen where a value is used.

struct TUser
{
    QString Id;
    QString Realname;
    QString Password;
    QString Power;
    QString Status;
};

struct TReceiptMain
{
    QString BeginDate;
    QString EndDate;
    QString Ids;
    QString id;
    QString Status;
    QString VoidDate;
    QString ReceiptNO;
    QString ReceiptNos; // checked receipt numbers, each an SQL string literal, joined by commas
    QString ReceiptDate;
    QString Grouptype;
    QString MainName;
    QString MainPhone;
    QString MainIDCard;
    QString HeadCount;
    QString AdultCount;
    QString ChildCount;
    QString Total;
    QString RealTotal;
    QString RealTotalBig;
    QString Paytype;
    QString Remark;
    QString Creator;
    QString PrintTimes;
    QString LastPrint;
    QString LastEditor;
    QString LastEditTime;
};

struct TTours
{
    QString id;
    QString Destination;
    QString StartDate;
    QString Bus;
    QString AdultPrice;
    QString ChildPrice;
    QString Remark;
};

struct TGuest
{
    QString id;
    QString Years;
    QString Name;
    QString Phone;
    QString IDCard;
    QString Remark;
};

struct TSetting
{
    QString Title;
    QString sLabel;
    QString Remark;
    qint32 TopMargin = 0;
    qint32 LeftMargin = 0;
    qint32 SgAddRows = 0;
    qint32 DecimalDigits = 0;
    QString MoneySymbols;
    bool ShowSgProduct = false;
};

struct TReceiptNo
{
    QString CustomText;
    QString FormatDate;
    int NumLong = 0;
    bool OverAgain = false;
    int CurrDay = 0;
    int CurrNum = 0;
};

struct TBaseData
{
    QString Id;
    QString Name;
};
