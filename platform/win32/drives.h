// The machine's drives: the drive roots, their kinds, volume information and free space.
#pragma once

#include "platform/win32/types.h"

#define DRIVE_UNKNOWN     0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE   2u
#define DRIVE_FIXED       3u
#define DRIVE_REMOTE      4u
#define DRIVE_CDROM       5u
#define DRIVE_RAMDISK     6u

// "A:\", NUL, "C:\", NUL, ..., NUL. The length without the last NUL; the size needed (with it)
// when nBufferLength is too small, and then nothing is written.
WIN32_API DWORD WINAPI GetLogicalDriveStringsA(DWORD nBufferLength, LPSTR lpBuffer);
WIN32_API DWORD WINAPI GetLogicalDriveStringsW(DWORD nBufferLength, LPWSTR lpBuffer);
// Bit n set for each drive letter 'A' + n that exists.
WIN32_API DWORD WINAPI GetLogicalDrives(void);

// The kind of the drive whose root ("C:\") is given; null asks for the system drive.
WIN32_API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName);
WIN32_API UINT WINAPI GetDriveTypeW(LPCWSTR lpRootPathName);

// Label, serial, name length limit, file-system flags and name of the volume at a root ("C:\").
// A drive without a readable medium fails with ERROR_NOT_READY.
WIN32_API BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                            LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                            LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                                            DWORD nFileSystemNameSize);
WIN32_API BOOL WINAPI GetVolumeInformationW(LPCWSTR lpRootPathName, LPWSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                            LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                            LPDWORD lpFileSystemFlags, LPWSTR lpFileSystemNameBuffer,
                                            DWORD nFileSystemNameSize);

// Bytes free for the caller, bytes in all and bytes free on the volume of a folder; any
// pointer may be null.
WIN32_API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes);
WIN32_API BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                          PULARGE_INTEGER lpTotalNumberOfBytes,
                                          PULARGE_INTEGER lpTotalNumberOfFreeBytes);

#define SEM_FAILCRITICALERRORS     0x0001u
#define SEM_NOGPFAULTERRORBOX      0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX     0x8000u

// The process's error mode; returns the previous one. The machine shows no error boxes, so
// the mode is only kept.
WIN32_API UINT WINAPI SetErrorMode(UINT uMode);
