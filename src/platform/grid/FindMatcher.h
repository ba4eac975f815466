#pragma once

#include "storage/QueryResult.h"

#include <QByteArray>
#include <QString>

// Whether a cell holds the text typed into a grid's find box, as QString::contains(text,
// Qt::CaseInsensitive) says of the cell's text. A find runs over every cell of every row at each
// pause in typing, so text cells are searched in their stored UTF-8 bytes (letters A to Z folded)
// without making a string, and number cells are passed over when the text could not be in any
// number. Text with letters outside A to Z that have a case is matched the slow way throughout.
class FindMatcher
{
public:
    // `text` as typed, surrounding spaces removed.
    explicit FindMatcher(const QString &text);

    bool isEmpty() const { return m_text.isEmpty(); }
    bool matches(const QueryResult &rows, int row, int column) const;

private:
    QString m_text;
    QByteArray m_folded; // the text's UTF-8 with A to Z lowered
    bool m_bytewise = true;
    bool m_numbersCanMatch = false;
};
