#pragma once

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

// The field of the check column that marks rows for bulk actions. Held by the grid only.
inline const QString kSelectedField = QStringLiteral("Selected");
