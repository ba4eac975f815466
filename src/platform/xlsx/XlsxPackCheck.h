#pragma once

#include <QList>
#include <QString>

// Whether a workbook libxlsxwriter packed is whole. libxlsxwriter writes its parts through
// temporary files without checking those writes, so on a full disk it can pack a workbook whose
// worksheets lack their last rows and still report success. Whole means: every part reads back
// with a matching checksum and as complete XML, and worksheet N (xl/worksheets/sheetN.xml) holds
// cellsPerSheet[N - 1] cells.
bool XlsxPackComplete(const QString &path, const QList<qint64> &cellsPerSheet);
