#pragma once

#include "storage/QueryResult.h"

#include <QHash>
#include <QImage>
#include <QString>

// The named data sets a template prints from ("s", "t", "d" for receipts). Names match without
// regard to letter case, as field names do.
class ReportData
{
public:
    void clear();
    void add(const QString &name, QueryResult rows);
    const QueryResult *find(const QString &name) const;
    QStringList names() const;

    // A picture from its bytes, decoded once per run and shared by preview, print and PDF.
    QImage image(const QByteArray &bytes) const;

private:
    QHash<QString, QueryResult> m_sets; // keyed by the lower-case name
    QStringList m_names;
    mutable QHash<QByteArray, QImage> m_images;
};
