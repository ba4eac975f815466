#pragma once

#include <QList>
#include <QString>

// One column of a data grid: the field it shows, its caption and width, and how its values are
// summed up in the footer.
struct GridColumn
{
    enum class Summary { None, Sum, Count, Min, Max, Average };
    enum class Kind {
        Text,   // shown and exported as text (receipt, phone and ID-card numbers keep every digit)
        Number, // right-aligned; exported as a number
        Money,  // right-aligned; exported as a number with two decimals
        Check,  // the in-memory "Selected" column: a check box, "1" or "0"
    };

    QString field;
    QString caption;
    int width = 100;
    Kind kind = Kind::Text;
    Summary summary = Summary::None;
};

// A column as a window declares it: caption, field, width and kind.
struct GridColumnSpec
{
    const char *caption; // UTF-8
    const char *field;
    int width;
    GridColumn::Kind kind;
};

// The columns of a view from their declarations; `sumField`, when given, gets a footer sum.
inline QList<GridColumn> MakeGridColumns(const QList<GridColumnSpec> &specs, const QString &sumField = QString())
{
    QList<GridColumn> columns;
    for (const GridColumnSpec &spec : specs) {
        GridColumn column;
        column.caption = QString::fromUtf8(spec.caption);
        column.field = QString::fromLatin1(spec.field);
        column.width = spec.width;
        column.kind = spec.kind;
        if (!sumField.isEmpty() && column.field == sumField)
            column.summary = GridColumn::Summary::Sum;
        columns.append(column);
    }
    return columns;
}

// The field of the check column that marks rows for bulk actions. Held by the grid only.
inline const QString kSelectedField = QStringLiteral("Selected");
