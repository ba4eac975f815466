/*
 * Reads and writes the renamable captions of tb_Translate. Pairs and Load both read every row
 * ordered by Id, treat the first row as the designed texts and the second as the replacements, and
 * skip the key column and the picture columns. Translate applies those pairs to a caption in
 * order. Save builds one batch of updates with bound values, preceded by an insert that creates
 * the row with Id 2 when it is missing.
 */
#include "custom/InterfaceTexts.h"

#include "storage/ADOHelper.h"

namespace {

// A column name read from the catalogue, quoted so that any name stays one identifier.
QString QuotedColumn(const QString &name)
{
    QString quoted = name;
    // Doubling each quote keeps any name one identifier: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

InterfaceTexts::InterfaceTexts(ADOHelper &db)
    : m_db(db)
{}

bool InterfaceTexts::IsSkippedColumn(const QString &column)
{
    const QString upper = column.toUpper();
    return upper == QStringLiteral("LOGO") || upper == QStringLiteral("QRCODE");
}

QString InterfaceTexts::Translate(const QList<Pair> &pairs, const QString &caption)
{
    QString text = caption;
    for (const Pair &pair : pairs) {
        // No break, so the pairs chain: with A→B and then B→C, caption A ends as C.
        if (text == pair.oldText)
            text = pair.newText;
    }
    return text;
}

QString InterfaceTexts::Snippet(const QString &column)
{
    return QStringLiteral("[t.\"") + column + QStringLiteral("\"]：[d.\"") + column + QStringLiteral("\"]");
}

QList<InterfaceTexts::Pair> InterfaceTexts::Pairs()
{
    QList<Pair> pairs;
    QueryResult rows;
    if (!m_db.GetQuery(rows, QStringLiteral("select *\nfrom tb_Translate\norder by Id")) || rows.isEmpty())
        return pairs;
    // Rows are ordered by Id, so "second" is the row with the next higher Id after the first,
    // whatever its number.
    const bool second = rows.recordCount() > 1;
    // Starting at column 1 skips the row key.
    for (int c = 1; c < rows.fieldCount(); ++c) {
        if (IsSkippedColumn(rows.fieldNames().at(c)))
            continue;
        const QString oldText = rows.text(0, c);
        pairs.append({oldText, second ? rows.text(1, c) : oldText});
    }
    return pairs;
}

QList<InterfaceTexts::Row> InterfaceTexts::Load()
{
    QList<Row> texts;
    QueryResult rows;
    if (!m_db.GetQuery(rows, QStringLiteral("select *\nfrom tb_Translate\norder by Id")) || rows.isEmpty())
        return texts;
    const bool second = rows.recordCount() > 1;
    for (int c = 1; c < rows.fieldCount(); ++c) {
        const QString column = rows.fieldNames().at(c);
        if (IsSkippedColumn(column))
            continue;
        texts.append({column, rows.text(0, c), second ? rows.text(1, c) : rows.text(0, c)});
    }
    return texts;
}

bool InterfaceTexts::Save(const QList<Row> &rows, bool alsoOldTexts)
{
    // Values are bound; the column names are the table's own, quoted. One call runs as one unit.
    QStringList statements;
    SqlArgs args;
    for (const Row &row : rows) {
        const QString column = row.column.trimmed();
        if (column.isEmpty())
            continue;
        if (alsoOldTexts) {
            statements.append(QStringLiteral("update tb_Translate\nset ") + QuotedColumn(column) +
                              QStringLiteral(" = ?\nwhere Id = 1;"));
            // Old texts are stored trimmed; new texts are stored exactly as given.
            args.positional.append(row.oldText.trimmed());
        }
        statements.append(QStringLiteral("update tb_Translate\nset ") + QuotedColumn(column) +
                          QStringLiteral(" = ?\nwhere Id = 2;"));
        args.positional.append(row.newText);
    }
    // Nothing to write: the database is not touched and the answer is false.
    if (statements.isEmpty())
        return false;
    // Prepended so the row exists before its updates. With only Id 1 present, the insert adds Id 2
    // and the updates then fill its columns; when Id 2 exists the insert selects no row.
    statements.prepend(QStringLiteral("insert into tb_Translate (Id)\nselect 2\n"
                                      "where not exists (select 1 from tb_Translate where Id = 2);"));
    return m_db.UpdateSQL(statements.join(QLatin1Char('\n')), args);
}
