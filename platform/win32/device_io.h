// Control codes to an opened device ("\\.\PHYSICALDRIVE0", "\\.\C:"): the disk controls answer
// from the machine's disks, the file-system controls (device type 9) go to the volume.
#pragma once

#include "platform/nt/ntdisk.h"
#include "platform/win32/types.h"

WIN32_API BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                      LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                      LPOVERLAPPED lpOverlapped);
