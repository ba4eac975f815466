#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

#include <freexl.h>

// Every text cell of the first sheet of an .xls file, row by row, read with libfreexl (the test
// links PkgConfig::FREEXL). "?unreadable" when the file cannot be opened.
inline QStringList XlsSheetTexts(const QString &path)
{
    const void *handle = nullptr;
    if (freexl_open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK || handle == nullptr)
        return {QStringLiteral("?unreadable")};
    QStringList texts;
    unsigned rows = 0;
    unsigned short columns = 0;
    if (freexl_select_active_worksheet(handle, 0) == FREEXL_OK &&
        freexl_worksheet_dimensions(handle, &rows, &columns) == FREEXL_OK) {
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                if (freexl_get_cell_value(handle, r, c, &value) == FREEXL_OK &&
                    (value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT))
                    texts.append(QString::fromUtf8(value.value.text_value));
            }
        }
    }
    freexl_close(handle);
    return texts;
}
