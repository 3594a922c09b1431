#pragma once

// Enables take-ownership, shutdown, backup and restore for the process; results unused.
void EnablePrivileges();
