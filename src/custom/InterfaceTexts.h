#pragma once

#include <QList>
#include <QString>

class ADOHelper;

// The renamable interface texts of tb_Translate, without the windows: row 1 holds the texts as
// designed, row 2 what the agency wants to see, one column per text. The first column is the row
// key; columns named LOGO or QRCODE (any letter case) are pictures, not texts.
class InterfaceTexts
{
public:
    struct Pair
    {
        QString oldText;
        QString newText;
    };
    struct Row
    {
        QString column;
        QString oldText;
        QString newText;
    };

    explicit InterfaceTexts(ADOHelper &db);

    static bool IsSkippedColumn(const QString &column);
    // `caption` after every pair, in order: a pair whose old text equals the caption so far replaces
    // it, so A→B followed by B→C turns A into C. Exact comparison; the empty text matches too.
    static QString Translate(const QList<Pair> &pairs, const QString &caption);
    // The report snippet for a text: [t."X"]：[d."X"].
    static QString Snippet(const QString &column);

    // The pairs in column order; empty when the table has no row or cannot be read (reported).
    // With only one row every text maps to itself.
    QList<Pair> Pairs();

    // One row per text column, for the editor. When the table has no second row, the new texts are
    // the old ones (what the windows show then), so a save does not blank every caption.
    QList<Row> Load();

    // Writes the new texts (and, when `alsoOldTexts`, the trimmed old texts) in one batch; rows
    // without a column name are skipped. The second row is added first when it is missing. True
    // when rows were changed.
    bool Save(const QList<Row> &rows, bool alsoOldTexts);

    static QString SavedText() { return QStringLiteral("保存成功，重新打开软件才能看到变化！"); }
    static QString SaveFailedText() { return QStringLiteral("保存失败"); }

private:
    ADOHelper &m_db;
};
