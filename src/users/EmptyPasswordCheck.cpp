/*
 * Reports whether any active tb_User row for a trimmed name holds a password that verifies against
 * the empty text, and keeps each answer per name.
 */
#include "users/EmptyPasswordCheck.h"

#include "storage/ADOHelper.h"
#include "storage/Schema.h"
#include "users/PasswordHash.h"

EmptyPasswordCheck::EmptyPasswordCheck(ADOHelper &db)
    : m_db(db)
{}

bool EmptyPasswordCheck::HasEmptyPassword(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    if (const auto known = m_known.constFind(trimmed); known != m_known.constEnd())
        return known.value();
    QueryResult rows;
    bool empty = false;
    if (m_db.GetQuery(rows, QStringLiteral("select [Password]\nfrom tb_User\nwhere [RealName] = ? and [Status] = ?"),
                      {{trimmed, StoredText::UserActive}, {}})) {
        for (int r = 0; r < rows.recordCount() && !empty; ++r)
            empty = PasswordHash::Verify(rows.text(r, 0), QString());
        // Only a query that ran is cached. A failed one returns false now and is tried again on
        // the next call.
        m_known.insert(trimmed, empty);
    }
    return empty;
}
