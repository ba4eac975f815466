/*
 * Keeps named query results under lower-cased keys, while m_names keeps each name's first spelling
 * in the order it was added. Decoded pictures are cached per object, keyed by the SHA-1 of their
 * bytes.
 */
#include "platform/report/ReportData.h"

#include <QCryptographicHash>

void ReportData::clear()
{
    m_sets.clear();
    m_names.clear();
    m_images.clear();
}

void ReportData::add(const QString &name, QueryResult rows)
{
    // Adding a name again, in any case, replaces its rows but keeps its first spelling and its
    // place in names().
    if (!m_sets.contains(name.toLower()))
        m_names.append(name);
    m_sets.insert(name.toLower(), std::move(rows));
}

const QueryResult *ReportData::find(const QString &name) const
{
    const auto it = m_sets.constFind(name.toLower());
    return it == m_sets.constEnd() ? nullptr : &*it;
}

QStringList ReportData::names() const
{
    return m_names;
}

QImage ReportData::image(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    // A hash key means equal bytes decode only once. A decode that fails caches its null image
    // too.
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    auto it = m_images.find(key);
    if (it == m_images.end())
        it = m_images.insert(key, QImage::fromData(bytes));
    return *it;
}
