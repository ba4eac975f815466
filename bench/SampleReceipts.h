/*
 * Builds a large receipt database for benchmarks. CapitalAmount spells an amount in capital
 * numerals. MakeReceiptFolder creates the encrypted data folder, reopens it, and fills
 * tb_ReceiptMain and tb_ReceiptDetail through two prepared statements inside one transaction.
 * Every value of a row is computed from the receipt's serial i, taken modulo the SampleVocabulary
 * lists. Any failure aborts the process.
 */
#pragma once

// Receipts as a busy desk has them, for benchmarks that need a large list.

#include "storage/AppPaths.h"
#include "storage/DatabaseKey.h"
#include "storage/DeliveredData.h"
#include "storage/SqliteConnection.h"

#include "BenchSupport.h"

#include <sqlite3.h>

#include <QDateTime>

#include <cstdlib>

// The amount in capital numerals as printed on a receipt, whole yuan below 100,000.
inline QString CapitalAmount(int yuan)
{
    static const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    static const QString units = QStringLiteral("万仟佰拾");
    QString text;
    bool zero = false;
    // Walks the five digits from ten-thousands to units; units.at(i) names positions 0 to 3, and
    // the units digit takes no unit. Amounts of 100,000 or more lose their higher digits: 123456
    // reads as 23456.
    for (int i = 0, divisor = 10000; i < 5; ++i, divisor /= 10) {
        const int d = (yuan / divisor) % 10;
        if (d == 0) {
            // Zeros before the first non-zero digit are skipped. A run of zeros after one sets the
            // flag, so a single 零 goes before the next non-zero digit, and trailing zeros print
            // nothing. Example: 1005 gives 壹仟零伍元整, and 2610 gives 贰仟陆佰壹拾元整.
            zero = !text.isEmpty();
            continue;
        }
        if (zero)
            text += digits.at(0);
        zero = false;
        text += digits.at(d);
        if (i < 4)
            text += units.at(i);
    }
    // An amount of 0 leaves text empty and gives 零元整.
    return (text.isEmpty() ? digits.at(0) : text) + QStringLiteral("元整");
}

// Makes the delivered data folder under `programDir` (encrypted) and adds `receipts` receipts whose
// list columns all hold realistic values, each with `guestsPerReceipt` guest rows, with the templates
// of `templateDir` when given. Aborts on any failure; returns the database file.
inline QString MakeReceiptFolder(const QString &programDir, int receipts, const QString &templateDir = {},
                                 int guestsPerReceipt = 0)
{
    const AppPaths paths(programDir);
    if (!DeliveredData::Create(paths, DatabaseKey(), templateDir).ok)
        std::abort();
    SqliteConnection connection;
    SqlError error;
    if (!connection.open(paths.databaseFile(), DatabaseKey(), SqliteConnection::OpenMode::Existing, &error))
        std::abort();

    // Structured bindings go by member position, not by name, so these names must keep the order
    // of SampleVocabulary's members.
    const auto &[destinations, buses, groupTypes, surnames, givenNames, payTypes, clerks, remarks, prices] =
        SampleVocabulary();

    sqlite3 *db = connection.handle();
    sqlite3_stmt *stmt = nullptr;
    const char *insert =
        "insert into tb_ReceiptMain (Status, ReceiptNO, ReceiptDate, Destination, StartDate, Bus, Grouptype,\n"
        " MainName, MainPhone, MainIDCard, HeadCount, AdultCount, ChildCount, AdultPrice, ChildPrice, Total,\n"
        " RealTotal, RealTotalBig, Paytype, Remark, Creator, PrintTimes, LastPrint, LastEditor, LastEditTime,\n"
        " VoidDate, IsDeleted)\n"
        "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt *guest = nullptr;
    if (sqlite3_prepare_v2(db, insert, -1, &stmt, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db,
                           "insert into tb_ReceiptDetail ([index], ReceiptNO, Years, Name, Phone, IDCard, Remark) "
                           "values (?, ?, ?, ?, ?, ?, ?)",
                           -1, &guest, nullptr) != SQLITE_OK)
        std::abort();
    // Bound as UTF-8 copies; an empty value is stored as NULL, as the program leaves unfilled fields.
    auto bind = [](sqlite3_stmt *statement, int column, const QString &value) {
        if (value.isEmpty()) {
            sqlite3_bind_null(statement, column);
            return;
        }
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT is needed because utf8 is destroyed when the lambda returns.
        sqlite3_bind_text(statement, column, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    };
    // Copies the handle, so it must be created after stmt is prepared above.
    auto text = [&bind, stmt](int column, const QString &value) { bind(stmt, column, value); };
    const auto pick = [](const auto &list, int i) { return list[static_cast<std::size_t>(i) % list.size()]; };
    const QDateTime first(QDate(2019, 1, 1), QTime(8, 0), Qt::UTC); // UTC: no time-zone look-up per value
    const QString stamp = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    // All inserts share one transaction, committed only after the last receipt.
    SqlTransaction transaction(connection);
    for (int i = 1; i <= receipts; ++i) {
        // Receipts are 1523 s apart: i = 1 is made at 2019-01-01 08:25:23 UTC.
        const QDateTime made = first.addSecs(static_cast<qint64>(i) * 1523);
        const bool isVoid = i % 50 == 0;
        // Example with i = 21 and an adult price of 580: 2 adults and 1 child; the child price is
        // 290.5, since 21 % 3 == 0. The total is 1450.5, and the real total is 1430.5, since 21 %
        // 7 == 0.
        const int adults = 1 + i % 5;
        const int children = i % 4;
        const int adultPrice = prices[static_cast<std::size_t>(i) % prices.size()];
        const double childPrice = adultPrice / 2.0 + (i % 3 == 0 ? 0.5 : 0.0);
        const double total = adults * adultPrice + children * childPrice;
        const double realTotal = i % 7 == 0 ? total - 20 : total;
        const int printTimes = i % 3;
        // Each ++c binds the next placeholder, so the calls below must follow the insert's column
        // order, ending at 27.
        int c = 0;
        // Example: i = 1 gives 20190101000001.
        const QString number =
            made.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'));
        text(++c, isVoid ? QStringLiteral("作废") : QStringLiteral("有效"));
        text(++c, number);
        text(++c, made.toString(stamp));
        text(++c, destinations[static_cast<std::size_t>(i) % destinations.size()]);
        text(++c, made.addDays(3 + i % 20).toString(QStringLiteral("yyyy-MM-dd 07:30")));
        text(++c, buses[static_cast<std::size_t>(i) % buses.size()]);
        text(++c, groupTypes[static_cast<std::size_t>(i) % groupTypes.size()]);
        text(++c, surnames[static_cast<std::size_t>(i) % surnames.size()] +
                      givenNames[static_cast<std::size_t>(i / 8) % givenNames.size()]);
        text(++c, QStringLiteral("1%1").arg(3800000000LL + i * 7919LL));
        text(++c, QStringLiteral("4401%1%2%3")
                      .arg(10 + i % 90)
                      .arg(QDate(1950, 1, 1).addDays(i % 20000).toString(QStringLiteral("yyyyMMdd")))
                      .arg(i % 10000, 4, 10, QLatin1Char('0')));
        sqlite3_bind_int(stmt, ++c, adults + children);
        sqlite3_bind_int(stmt, ++c, adults);
        sqlite3_bind_int(stmt, ++c, children);
        sqlite3_bind_double(stmt, ++c, adultPrice);
        sqlite3_bind_double(stmt, ++c, childPrice);
        sqlite3_bind_double(stmt, ++c, total);
        sqlite3_bind_double(stmt, ++c, realTotal);
        // The fraction is truncated: 1430.5 is spelled 壹仟肆佰叁拾元整.
        text(++c, CapitalAmount(static_cast<int>(realTotal)));
        text(++c, payTypes[static_cast<std::size_t>(i) % payTypes.size()]);
        text(++c, remarks[static_cast<std::size_t>(i) % remarks.size()]);
        text(++c, clerks[static_cast<std::size_t>(i) % clerks.size()]);
        sqlite3_bind_int(stmt, ++c, printTimes);
        text(++c, printTimes > 0 ? made.addSecs(300).toString(stamp) : QString());
        text(++c, i % 5 == 0 ? clerks[0] : QString());
        text(++c, i % 5 == 0 ? made.addSecs(3600).toString(stamp) : QString());
        text(++c, isVoid ? made.addDays(1).toString(stamp) : QString());
        if (i % 3 == 0)
            sqlite3_bind_null(stmt, ++c); // older receipts never had the flag written
        else
            sqlite3_bind_int(stmt, ++c, 0);
        if (sqlite3_step(stmt) != SQLITE_DONE)
            std::abort();
        // Reset keeps the old bindings, but every column is bound again on each pass.
        sqlite3_reset(stmt);
        for (int g = 1; g <= guestsPerReceipt; ++g) {
            sqlite3_bind_int(guest, 1, g);
            bind(guest, 2, number);
            // The first `adults` guest rows are adults; any later rows are children.
            bind(guest, 3, g <= adults ? QStringLiteral("成人") : QStringLiteral("儿童"));
            bind(guest, 4, pick(surnames, i + g) + pick(givenNames, i * g));
            bind(guest, 5, QStringLiteral("1%1").arg(3900000000LL + i * 31LL + g));
            bind(guest, 6, QStringLiteral("44010119900101%1").arg((i * 3 + g) % 10000, 4, 10, QLatin1Char('0')));
            bind(guest, 7, g == 1 ? QStringLiteral("联系人") : QString());
            if (sqlite3_step(guest) != SQLITE_DONE)
                std::abort();
            sqlite3_reset(guest);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_finalize(guest);
    if (!transaction.commit())
        std::abort();
    return paths.databaseFile();
}
