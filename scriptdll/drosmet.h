// Drosmet: the script writers exported for the Windows side, one export per writer, and the
// Windows restart. Each writer export takes its writer's arguments, passes them on unchanged and
// returns its result (nonzero on success); with a null buffer it only computes the size.
#pragma once

#include <cstdint>

#include "script/script_types.h"

#if defined(_WIN32)
#define DROSMET_API extern "C"
#else
#define DROSMET_API extern "C" __attribute__((visibility("default")))
#endif

DROSMET_API uint32_t DBkScrBeginLogicalDrive(uint8_t* Buffer, const BkScrLogicalDrive* Drive, uint32_t* Size);
DROSMET_API uint32_t DBkScrBeginParameters(uint8_t* Buffer, uint32_t* Size);
DROSMET_API uint32_t DBkScrBeginPhysDrive(uint8_t* Buffer, const BkScrPhysDrive* Drive, uint32_t* Size);
// Reserved must not be null; what it points to is not read.
DROSMET_API uint32_t DBkScrBeginStorage(uint8_t* Buffer, const void* Reserved, uint32_t* Size);
DROSMET_API uint32_t DBkScrEndLogicalDrive(uint8_t* Buffer, uint32_t* Size);
DROSMET_API uint32_t DBkScrEndParameters(uint8_t* Buffer, uint32_t* Size);
DROSMET_API uint32_t DBkScrEndPhysDrive(uint8_t* Buffer, uint32_t* Size);
DROSMET_API uint32_t DBkScrEndStorage(uint8_t* Buffer, uint32_t* Size);
// Name: the job kind, NUL-terminated.
DROSMET_API uint32_t DBkScrWriteOpcode(uint8_t* Buffer, const char16_t* Name, uint32_t* Size);
DROSMET_API uint32_t DBkScrWriteOptions(uint8_t* Buffer, const BkScrOptions* Options, uint32_t* Size);
DROSMET_API uint32_t DRsScrWriteHeader(uint8_t* Buffer, const RsScrHeader* Header, uint32_t* Size);
DROSMET_API uint32_t DRsScrWriteMapping(uint8_t* Buffer, const RsScrMapping* Mapping, uint32_t* Size);

// Enables the shutdown privilege and asks Windows to restart; returns at once. The thread's last
// error tells what happened: 0 when the restart was accepted, else the error of the step that failed
// (ERROR_PRIVILEGE_NOT_HELD when the account lacks the privilege).
DROSMET_API void RebootWindows(void);
