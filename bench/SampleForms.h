#pragma once

// Guests and receipt forms as a busy desk types them, for the benchmarks that save receipts.

#include "receipts/ReceiptRecord.h"

#include "BenchSupport.h"

#include <QDate>
#include <QString>

// A realistic guest: names repeat, about a third have no ID card number, phones are mobile numbers.
struct SampleGuest
{
    QString years;
    QString name;
    QString phone;
    QString idCard;
    QString remark;
};

inline SampleGuest Guest(int i)
{
    const auto &words = SampleVocabulary();
    SampleGuest guest;
    guest.years = i % 6 == 0 ? QStringLiteral("儿童") : QStringLiteral("成人");
    guest.name = words.surnames[static_cast<std::size_t>(i) % words.surnames.size()] +
                 words.givenNames[static_cast<std::size_t>(i / 8) % words.givenNames.size()] +
                 (i % 5 == 0 ? QString() : QString::number(i % 997));
    guest.phone = QStringLiteral("1%1").arg(3800000000LL + i * 7919LL);
    if (i % 3 != 0)
        guest.idCard = QStringLiteral("4401%1%2%3")
                           .arg(10 + i % 90)
                           .arg(QDate(1950, 1, 1).addDays(i % 20000).toString(QStringLiteral("yyyyMMdd")))
                           .arg(i % 10000, 4, 10, QLatin1Char('0'));
    guest.remark = words.remarks[static_cast<std::size_t>(i) % words.remarks.size()];
    return guest;
}

// A receipt with a lead guest and five guest rows, all new to the list (the save adds them).
inline ReceiptForm SampleForm(int serial)
{
    ReceiptForm form;
    form.ReceiptDate = QDate(2019, 3, 11);
    form.ReceiptTime = QTime(9, 30);
    form.Destination = QStringLiteral("桂林阳朔漓江三日游");
    form.StartDate = QDate(2019, 3, 12);
    form.StartTime = QTime(7, 0);
    form.Bus = QStringLiteral("火车站广场");
    form.AdultPrice = QStringLiteral("580");
    form.ChildPrice = QStringLiteral("290");
    form.Grouptype = QStringLiteral("散客随团");
    form.MainName = QStringLiteral("领队%1").arg(serial);
    form.MainPhone = QStringLiteral("13900000000");
    form.AdultCount = QStringLiteral("4");
    form.ChildCount = QStringLiteral("1");
    form.Total = QStringLiteral("2610");
    form.RealTotal = QStringLiteral("2610");
    form.Paytype = QStringLiteral("现金");
    for (int g = 0; g < 5; ++g) {
        const SampleGuest guest = Guest(1000000 + serial * 5 + g);
        form.Guests.at(static_cast<std::size_t>(g)) = {g == 4 ? QStringLiteral("儿童") : QStringLiteral("成人"),
                                                       guest.name, guest.phone, guest.idCard, QString()};
    }
    return form;
}
