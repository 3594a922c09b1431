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

// ---- discs

// The media record of NtCdRec_GetMediaType, 16 bytes. Byte 6 tells what the disc takes:
// write-once, rewritable (erasable) and overwritable in place; a disc with none of them is
// read-only. Byte 4 marks a disc that is overwritten in place, byte 5 one of those that still
// needs its first erase (format), byte 1 the kind.
#define NTCDREC_MEDIA_SIZE 16u
#define NTCDREC_MEDIA_PRESENT 0u     // u8: 1 when a disc is in
#define NTCDREC_MEDIA_KIND 1u        // u8: the kind code (NtCdRec_GetMediaTypeStrW names it)
#define NTCDREC_MEDIA_PROFILE 2u     // u16: the drive profile of the kind
#define NTCDREC_MEDIA_IN_PLACE 4u    // u8: 1 = overwritable in place
#define NTCDREC_MEDIA_UNFORMATTED 5u // u8: 1 = overwritable, not yet erased or written
#define NTCDREC_MEDIA_FLAGS 6u       // u8: bits below
#define NTCDREC_MEDIA_CAPACITY 8u    // u32: sectors of 2048 bytes
#define NTCDREC_MEDIA_WRITE_ONCE 0x01u
#define NTCDREC_MEDIA_REWRITABLE 0x02u
#define NTCDREC_MEDIA_OVERWRITABLE 0x10u

// The disc-layout record of NtCdRec_GetDiskLayout, 2048 bytes, little-endian.
#define NTCDREC_LAYOUT_SIZE 2048u
#define NTCDREC_LAYOUT_CAPACITY 32u  // u32: the disc's sectors of 2048 bytes
#define NTCDREC_LAYOUT_RECORDED 36u  // u32: sectors recorded so far
#define NTCDREC_LAYOUT_MEDIUM 54u    // u8: 0 a disc is in, 0x70 no disc
#define NTCDREC_LAYOUT_STATUS 55u    // u8: low bits 0 blank, 1 written and open, 2 closed
#define NTCDREC_LAYOUT_KIND 56u      // u8: the kind code
#define NTCDREC_LAYOUT_NO_DISC 0x70u

// The control code of NtCdRec_DeviceControl that checks for a disc change; its 24-byte
// output holds the change count (u32) and 1 at byte 4 when a disc is in.
#define NTCDREC_CHECK_VERIFY 0x2404Cu

extern "C" {

// Disc operations, on a handle from NtCdRec_OpenDevice*. Every one but the tray's closes an
// open tray first, as a drive does when it is asked for its disc. Failures: 0xC0000008 a
// handle that is not open, 0xC0000013 no disc, 0xC00000A2 a disc that cannot take the write,
// erase or preparation, 0xC0000010 a write before the preparation or not in ascending order,
// 0xC000007F a write past the capacity, 0xC0000015 a read of sectors not recorded,
// 0xC000000D offsets and counts that are not whole sectors; fault rules of the machine on
// \Recorder\F: (write, read with the byte offset) give their status or short count.
NTSTATUS NtCdRec_DeviceControl(HANDLE device, ULONG code, PVOID input, ULONG inputSize, PVOID output,
                               ULONG outputSize, PULONG returned);
NTSTATUS NtCdRec_GetMediaType(HANDLE device, PUCHAR media);
// The kind's display name ("DVD-R"), NUL-terminated within capacity characters.
NTSTATUS NtCdRec_GetMediaTypeStrW(HANDLE device, const UCHAR* media, PWSTR text, ULONG capacity);
NTSTATUS NtCdRec_GetDiskLayout(HANDLE device, PUCHAR layout, const UCHAR* media, ULONG size);
NTSTATUS NtCdRec_Erase(HANDLE device, ULONG mode, ULONG reserved);
NTSTATUS NtCdRec_PrepareForStreaming(HANDLE device, ULONG first, ULONG last, ULONG reserved);
// bytes in/out: the count asked for, and on return the count moved.
NTSTATUS NtCdRec_Write(HANDLE device, PCVOID buffer, ULONG size, ULONG offsetLow, ULONG offsetHigh, PULONG bytes);
NTSTATUS NtCdRec_Read(HANDLE device, PVOID buffer, ULONG size, ULONG offsetLow, ULONG offsetHigh, PULONG bytes);
NTSTATUS NtCdRec_CloseLastTrack(HANDLE device);
NTSTATUS NtCdRec_CloseLastSession(HANDLE device);
NTSTATUS NtCdRec_TrayLock(HANDLE device, ULONG lock);
NTSTATUS NtCdRec_ResetDriver(HANDLE device);
NTSTATUS NtCdRec_Eject(HANDLE device);
NTSTATUS NtCdRec_Load(HANDLE device);

}
