/*
 * Asks for four privileges one by one in the process token; a refusal does not stop the remaining
 * requests.
 */
#include "native/app/privileges.h"

#include "platform/nt/ntpsapi.h"

void EnablePrivileges() {
  static const ULONG kPrivileges[] = {SE_TAKE_OWNERSHIP_PRIVILEGE, SE_SHUTDOWN_PRIVILEGE,
                                      SE_BACKUP_PRIVILEGE, SE_RESTORE_PRIVILEGE};
  for (ULONG privilege : kPrivileges) {
    BOOLEAN wasEnabled = FALSE;
    RtlAdjustPrivilege(privilege, TRUE, FALSE, &wasEnabled);
  }
}
