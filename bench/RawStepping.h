#pragma once

#include "storage/DbConnection.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QList>

#include <cstdlib>

// The floor every "against the raw C API" ratio is measured from: steps a prepared statement to
// its end, reading every column of every row into locals (as a grid must read them) and keeping
// nothing. Returns the number of rows.
inline int StepEveryCell(sqlite3_stmt *stmt)
{
    const int columns = sqlite3_column_count(stmt);
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER: {
                const sqlite3_int64 v = sqlite3_column_int64(stmt, c);
                benchmark::DoNotOptimize(v);
                break;
            }
            case SQLITE_FLOAT: {
                const double v = sqlite3_column_double(stmt, c);
                benchmark::DoNotOptimize(v);
                break;
            }
            case SQLITE_TEXT: {
                const unsigned char *v = sqlite3_column_text(stmt, c);
                const int bytes = sqlite3_column_bytes(stmt, c);
                benchmark::DoNotOptimize(v);
                benchmark::DoNotOptimize(bytes);
                break;
            }
            default:
                break;
            }
        }
        ++rows;
    }
    return rows;
}

// Steps one statement with its bound values, reading every column of every row into locals.
inline int StepAll(sqlite3 *db, const QString &sql, const SqlArgs &args)
{
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()), &stmt, nullptr) != SQLITE_OK)
        std::abort();
    QList<QByteArray> bound;
    for (int i = 0; i < args.positional.size(); ++i) {
        bound.append(args.positional.at(i).toString().toUtf8());
        sqlite3_bind_text(stmt, i + 1, bound.constLast().constData(), static_cast<int>(bound.constLast().size()),
                          SQLITE_STATIC);
    }
    const int rows = StepEveryCell(stmt);
    sqlite3_finalize(stmt);
    return rows;
}
