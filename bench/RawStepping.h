#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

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
