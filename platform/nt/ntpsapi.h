// Process, privileges, power, clock, boot-screen and debugger services of the
// NT native interface, and the start-up record of a native program.
#pragma once

#include "platform/nt/ntdef.h"
#include "platform/nt/ntioapi.h"

extern "C" {

#define NtCurrentProcess() ((HANDLE)(LONG_PTR)-1)
#define NtCurrentThread()  ((HANDLE)(LONG_PTR)-2)

// ---- start-up parameters ------------------------------------------------------

typedef struct _CURDIR {
  UNICODE_STRING DosPath;
  HANDLE Handle;
} CURDIR, *PCURDIR;

// The head of the process's start-up parameters, as far as a native program
// reads them.
typedef struct _RTL_USER_PROCESS_PARAMETERS {
  ULONG MaximumLength;
  ULONG Length;
  ULONG Flags;
  ULONG DebugFlags;
  HANDLE ConsoleHandle;
  ULONG ConsoleFlags;
  HANDLE StandardInput;
  HANDLE StandardOutput;
  HANDLE StandardError;
  CURDIR CurrentDirectory;
  UNICODE_STRING DllPath;
  UNICODE_STRING ImagePathName;
  UNICODE_STRING CommandLine;  // the whole command line, program name first
  PVOID Environment;
} RTL_USER_PROCESS_PARAMETERS, *PRTL_USER_PROCESS_PARAMETERS;

// The head of the process environment block.
typedef struct _PEB {
  BOOLEAN InheritedAddressSpace;
  BOOLEAN ReadImageFileExecOptions;
  BOOLEAN BeingDebugged;
  BOOLEAN Spare;
  HANDLE Mutant;
  PVOID ImageBaseAddress;
  PVOID Ldr;
  PRTL_USER_PROCESS_PARAMETERS ProcessParameters;
  PVOID SubSystemData;
  PVOID ProcessHeap;
} PEB, *PPEB;

// The process environment block of the running process.
PPEB NTAPI NtCurrentPeb();

// Entry point of a native program (defined by the program, called once by
// the process start-up; never returns).
void NTAPI NtProcessStartup(PPEB Peb);

// ---- process --------------------------------------------------------------------

NTSTATUS NTAPI NtTerminateProcess(HANDLE ProcessHandle, NTSTATUS ExitStatus);

// ---- privileges -------------------------------------------------------------------

typedef struct _LUID {
  ULONG LowPart;
  LONG HighPart;
} LUID, *PLUID;

typedef struct _LUID_AND_ATTRIBUTES {
  LUID Luid;
  ULONG Attributes;
} LUID_AND_ATTRIBUTES, *PLUID_AND_ATTRIBUTES;

typedef struct _TOKEN_PRIVILEGES {
  ULONG PrivilegeCount;
  LUID_AND_ATTRIBUTES Privileges[1];
} TOKEN_PRIVILEGES, *PTOKEN_PRIVILEGES;

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001u
#define SE_PRIVILEGE_ENABLED            0x00000002u
#define SE_PRIVILEGE_REMOVED            0x00000004u
#define SE_PRIVILEGE_USED_FOR_ACCESS    0x80000000u

#define TOKEN_ASSIGN_PRIMARY    0x0001u
#define TOKEN_DUPLICATE         0x0002u
#define TOKEN_IMPERSONATE       0x0004u
#define TOKEN_QUERY             0x0008u
#define TOKEN_QUERY_SOURCE      0x0010u
#define TOKEN_ADJUST_PRIVILEGES 0x0020u
#define TOKEN_ADJUST_GROUPS     0x0040u
#define TOKEN_ADJUST_DEFAULT    0x0080u

// Well-known privilege numbers (the LowPart of the privilege's LUID).
#define SE_MIN_WELL_KNOWN_PRIVILEGE     2u
#define SE_CREATE_TOKEN_PRIVILEGE       2u
#define SE_ASSIGNPRIMARYTOKEN_PRIVILEGE 3u
#define SE_LOCK_MEMORY_PRIVILEGE        4u
#define SE_INCREASE_QUOTA_PRIVILEGE     5u
#define SE_MACHINE_ACCOUNT_PRIVILEGE    6u
#define SE_TCB_PRIVILEGE                7u
#define SE_SECURITY_PRIVILEGE           8u
#define SE_TAKE_OWNERSHIP_PRIVILEGE     9u
#define SE_LOAD_DRIVER_PRIVILEGE        10u
#define SE_SYSTEM_PROFILE_PRIVILEGE     11u
#define SE_SYSTEMTIME_PRIVILEGE         12u
#define SE_PROF_SINGLE_PROCESS_PRIVILEGE 13u
#define SE_INC_BASE_PRIORITY_PRIVILEGE  14u
#define SE_CREATE_PAGEFILE_PRIVILEGE    15u
#define SE_CREATE_PERMANENT_PRIVILEGE   16u
#define SE_BACKUP_PRIVILEGE             17u
#define SE_RESTORE_PRIVILEGE            18u
#define SE_SHUTDOWN_PRIVILEGE           19u
#define SE_DEBUG_PRIVILEGE              20u
#define SE_AUDIT_PRIVILEGE              21u
#define SE_SYSTEM_ENVIRONMENT_PRIVILEGE 22u
#define SE_CHANGE_NOTIFY_PRIVILEGE      23u
#define SE_REMOTE_SHUTDOWN_PRIVILEGE    24u
#define SE_UNDOCK_PRIVILEGE             25u
#define SE_MANAGE_VOLUME_PRIVILEGE      28u
#define SE_MAX_WELL_KNOWN_PRIVILEGE     SE_MANAGE_VOLUME_PRIVILEGE

NTSTATUS NTAPI NtOpenProcessToken(HANDLE ProcessHandle, ACCESS_MASK DesiredAccess, PHANDLE TokenHandle);
NTSTATUS NTAPI NtAdjustPrivilegesToken(HANDLE TokenHandle, BOOLEAN DisableAllPrivileges, PTOKEN_PRIVILEGES NewState,
                                       ULONG BufferLength, PTOKEN_PRIVILEGES PreviousState, PULONG ReturnLength);
// Enables or disables one privilege of the process (or of the thread when
// CurrentThread is set); Enabled receives its previous state.
NTSTATUS NTAPI RtlAdjustPrivilege(ULONG Privilege, BOOLEAN Enable, BOOLEAN CurrentThread, PBOOLEAN Enabled);

// ---- power ------------------------------------------------------------------------

typedef enum _SHUTDOWN_ACTION : uint32_t {
  ShutdownNoReboot = 0,
  ShutdownReboot = 1,
  ShutdownPowerOff = 2
} SHUTDOWN_ACTION;

NTSTATUS NTAPI NtShutdownSystem(SHUTDOWN_ACTION Action);

// ---- clock and delays -------------------------------------------------------------

// 100 ns units since 1 January 1601, UTC.
NTSTATUS NTAPI NtQuerySystemTime(PLARGE_INTEGER SystemTime);
// Negative interval: relative; positive: absolute system time.
NTSTATUS NTAPI NtDelayExecution(BOOLEAN Alertable, PLARGE_INTEGER DelayInterval);

// ---- boot screen and debugger -----------------------------------------------------

NTSTATUS NTAPI NtDisplayString(PUNICODE_STRING String);

// Formats with the platform's rules (crt.h) and sends the text to the kernel debugger.
ULONG DbgPrint(PCSTR Format, ...);
// Raises the debug-break exception (STATUS_BREAKPOINT).
void NTAPI DbgBreakPoint();
// Reports a failed assertion to the debugger and breaks.
void NTAPI RtlAssert(PVOID FailedAssertion, PVOID FileName, ULONG LineNumber, PCHAR Message);

}  // extern "C"
