// The CD/DVD recorder library: the operations both programs import by name, and the
// device-information record whose fields they read. Disc operations come with disc recording.
#pragma once

#include <cstddef>

#include "platform/nt/ntdef.h"

// The device-information record, 1272 bytes, filled by NtCdRec_GetDeviceInfo. Text fields are
// single-byte: the name is NUL-padded, the inquiry fields blank-padded and not terminated.
// The profile word at 265 overlaps the class byte: the class is its second byte, so whoever
// reads the word and whoever reads the byte see the same record.
#pragma pack(push, 1)
typedef struct _NTCDREC_DEVICE_INFO {
  UCHAR Reserved0[72];
  CHAR DeviceName[24];        // 72
  UCHAR Reserved1[69];
  UCHAR CapabilityFlags[4];   // 165, u32 little-endian
  UCHAR Reserved2[8];
  CHAR InquiryVendor[8];      // 177
  CHAR InquiryProduct[16];    // 185
  CHAR InquiryRevision[4];    // 201
  UCHAR Reserved3[60];
  UCHAR ProfileFlags[4];      // 265, u32 little-endian; byte 1 (offset 266) is the device class
  UCHAR Reserved4[1003];
} NTCDREC_DEVICE_INFO, *PNTCDREC_DEVICE_INFO;
#pragma pack(pop)

#define NTCDREC_DEVICE_INFO_SIZE 1272u
#define NTCDREC_DEVICE_CLASS_OFFSET 266u

static_assert(sizeof(NTCDREC_DEVICE_INFO) == NTCDREC_DEVICE_INFO_SIZE);
static_assert(offsetof(NTCDREC_DEVICE_INFO, DeviceName) == 72);
static_assert(offsetof(NTCDREC_DEVICE_INFO, CapabilityFlags) == 165);
static_assert(offsetof(NTCDREC_DEVICE_INFO, InquiryVendor) == 177);
static_assert(offsetof(NTCDREC_DEVICE_INFO, InquiryProduct) == 185);
static_assert(offsetof(NTCDREC_DEVICE_INFO, InquiryRevision) == 201);
static_assert(offsetof(NTCDREC_DEVICE_INFO, ProfileFlags) == 265);
static_assert(offsetof(NTCDREC_DEVICE_INFO, ProfileFlags) + 1 == NTCDREC_DEVICE_CLASS_OFFSET);

inline ULONG NtCdRecCapabilityFlags(const NTCDREC_DEVICE_INFO* info) {
  const UCHAR* b = info->CapabilityFlags;
  return (ULONG)b[0] | ((ULONG)b[1] << 8) | ((ULONG)b[2] << 16) | ((ULONG)b[3] << 24);
}
inline ULONG NtCdRecProfileFlags(const NTCDREC_DEVICE_INFO* info) {
  const UCHAR* b = info->ProfileFlags;
  return (ULONG)b[0] | ((ULONG)b[1] << 8) | ((ULONG)b[2] << 16) | ((ULONG)b[3] << 24);
}
inline UCHAR NtCdRecDeviceClass(const NTCDREC_DEVICE_INFO* info) { return info->ProfileFlags[1]; }

// Classes that count as recorders.
inline bool NtCdRecIsRecorderClass(UCHAR deviceClass) {
  return deviceClass == 2 || deviceClass == 5 || deviceClass == 7 || deviceClass == 9 || deviceClass == 12;
}

extern "C" {

// drive: a letter and a colon ("F:"), NUL-terminated. 0 and a handle when the machine has a
// recorder at that letter (whatever class it reports: callers that care read the class);
// 0xC000000E when it has none; 0xC000000D for a null name or handle pointer; other failures
// as the device reports them.
NTSTATUS NtCdRec_OpenDeviceW(PCWSTR drive, PHANDLE device);
NTSTATUS NtCdRec_OpenDeviceA(PCSTR drive, PHANDLE device);
NTSTATUS NtCdRec_CloseDevice(HANDLE device);
// Fills the whole record (unused bytes zero). 0xC0000008 for a handle that is not open.
NTSTATUS NtCdRec_GetDeviceInfo(HANDLE device, PNTCDREC_DEVICE_INFO info);

}
