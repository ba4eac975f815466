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

} // namespace Permissions
