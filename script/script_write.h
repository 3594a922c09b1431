// Script writers. Each emits one fragment into a caller's buffer.
//
// Two-call protocol: call with Buffer == nullptr to learn the fragment size in bytes (*Size),
// allocate that many bytes, call again with the buffer. Results are 1 on success, 0 on failure.
// On failure nothing is written and *Size is 0. A value that is empty, that holds a character
// delimiting values or tags ('"', '<', '>'), or whose fragment would not fit 32 bits, is refused.
// The writers never check the buffer's size: it must be the size the first call returned.
#pragma once

#include <cstdint>

#include "script/script_types.h"

// Building blocks shared by the writers. Tag->IsClosing 1 writes an end tag, any other value a start tag.
uint32_t ScrWriteTag(uint8_t* Buffer, const ScrTag* Tag, uint32_t* Size);
uint32_t ScrWriteAttribute(uint8_t* Buffer, const ScrAttribute* Attribute, uint32_t* Size);
uint32_t ScrWriteTagEnd(uint8_t* Buffer, uint32_t* Size);

// Name is NUL-terminated ("FileBackup", "PartitionBackup", "PhysDriveBackup", "Restore").
uint32_t BkScrWriteOpcode(uint8_t* Buffer, const char16_t* Name, uint32_t* Size);
uint32_t BkScrBeginParameters(uint8_t* Buffer, uint32_t* Size);
uint32_t BkScrEndParameters(uint8_t* Buffer, uint32_t* Size);
uint32_t BkScrWriteOptions(uint8_t* Buffer, const BkScrOptions* Options, uint32_t* Size);
// Reserved must not be null; what it points to is not read.
uint32_t BkScrBeginStorage(uint8_t* Buffer, const void* Reserved, uint32_t* Size);
uint32_t BkScrEndStorage(uint8_t* Buffer, uint32_t* Size);
uint32_t BkScrBeginLogicalDrive(uint8_t* Buffer, const BkScrLogicalDrive* Drive, uint32_t* Size);
uint32_t BkScrEndLogicalDrive(uint8_t* Buffer, uint32_t* Size);
uint32_t BkScrBeginPhysDrive(uint8_t* Buffer, const BkScrPhysDrive* Drive, uint32_t* Size);
uint32_t BkScrEndPhysDrive(uint8_t* Buffer, uint32_t* Size);
uint32_t RsScrWriteHeader(uint8_t* Buffer, const RsScrHeader* Header, uint32_t* Size);
uint32_t RsScrWriteMapping(uint8_t* Buffer, const RsScrMapping* Mapping, uint32_t* Size);
