#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// The workbook's shared string table: every text cell refers to a string here by its index, so values
// repeated down a column (names, remarks, pay types) are stored once.
class XlsSharedStrings
{
public:
    // Longest text a cell can hold, in UTF-16 units.
    static constexpr int kMaxLength = 32767;

    // Returns the index of `text`, adding it on first use. `text` must be non-empty (an empty shared
    // string makes some readers drop the whole workbook) and at most kMaxLength units long.
    quint32 add(const QString &text);

    qsizetype size() const { return m_strings.size(); }
    const QString &at(qsizetype index) const { return m_strings.at(index); }

    // Appends the SST record with its CONTINUE records, then the EXTSST record, to `out`.
    // `streamOffset` is the position of out[0] in the workbook stream (EXTSST holds absolute positions);
    // `references` is the number of text cells in the whole workbook.
    void write(QByteArray &out, qint64 streamOffset, quint32 references) const;

private:
    QHash<QString, quint32> m_index;
    QList<QString> m_strings;
};
