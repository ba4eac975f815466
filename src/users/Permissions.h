#pragma once

#include "storage/Records.h"
#include "storage/Schema.h"

// Who may do what, decided on the current user's power. Services check these themselves; a
// disabled button or hidden menu entry is never the only guard.
namespace Permissions {

inline bool IsSuperAdmin(const TUser &user)
{
    return user.Power == StoredText::PowerSuper;
}

// Only the super administrator manages users.
inline bool CanManageUsers(const TUser &user)
{
    return IsSuperAdmin(user);
}

// Ordinary users may not change the numbering scheme, modify or delete receipts.
inline bool IsAdministrator(const TUser &user)
{
    return user.Power == StoredText::PowerAdmin || IsSuperAdmin(user);
}

inline bool CanChangeNumbering(const TUser &user)
{
    return IsAdministrator(user);
}

// Only the super administrator may set the running receipt number.
inline bool CanSetReceiptCounter(const TUser &user)
{
    return IsSuperAdmin(user);
}

inline bool CanModifyReceipts(const TUser &user)
{
    return IsAdministrator(user);
}

inline QString ModifyReceiptsRefusedText()
{
    return QStringLiteral("只有管理员权限才能修改单据");
}

} // namespace Permissions
