// Records of the backup script: counted strings, the text span the readers work on,
// the tag and attribute tokens, and the element records that writers take and readers fill.
// Everything here lives in memory only; the script text itself is UTF-16LE.
#pragma once

#include <cstdint>

// A counted string: not terminated; empty when Buffer is null or Count is 0.
// Count is in UTF-16 units, not bytes.
struct ScrString {
  const char16_t* Buffer;
  uint32_t Count;
};

// The whole script text as loaded: start address and length in BYTES.
// A unit is examined only when both of its bytes lie inside the span.
struct ScrSpan {
  const char16_t* Start;
  uint32_t Length;
};

// A parsed tag: its name (pointing into the text) and 1 for an end tag.
struct ScrTag {
  ScrString Name;
  uint32_t IsClosing;
};

// A parsed attribute: name and value, both pointing into the text.
struct ScrAttribute {
  ScrString Name;
  ScrString Value;
};

struct BkScrOptions {
  ScrString DriveLetter;
  int32_t EraseMedia;  // written as "1" when nonzero; read as the leading decimal number
  ScrString BackupName;
  int32_t CreateResque;
  ScrString ResqueDriveLetter;
};

struct BkScrLogicalDrive {
  ScrString DriveLetter;
  uint32_t HasChildren;  // set by the reader, ignored by the writer
};

struct BkScrPhysDrive {
  ScrString Name;
};

enum : uint32_t {
  BkScrFSObjectFile = 1,
  BkScrFSObjectDirectory = 2,
  BkScrFSObjectLink = 3,
};

struct BkScrFSObject {
  ScrString Name;
  uint32_t Type;     // BkScrFSObjectFile, BkScrFSObjectDirectory or BkScrFSObjectLink
  ScrString Target;  // links only
};

enum : uint32_t {
  RsScrTypeFileRestore = 1,
  RsScrTypePartitionRestore = 2,
  RsScrTypePartitionRestoreAlias = 3,  // accepted by the writer, written as PartitionRestore
};

struct RsScrHeader {
  ScrString Path;
  uint32_t Type;
};

struct RsScrMapping {
  ScrString BackupDriveName;
  ScrString DriveName;
};

// The job kind named by the Opcode element.
enum BkScrOpcode : int32_t {
  BkScrOpcodeUnknown = -1,
  BkScrOpcodeFileBackup = 1,
  BkScrOpcodePartitionBackup = 2,
  BkScrOpcodePhysDriveBackup = 3,
  BkScrOpcodeRestore = 4,
};
