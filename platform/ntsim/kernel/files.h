// Open files and folders of the volumes, and the raw devices.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ntsim/kernel/kernel.h"
#include "platform/ntsim/kernel/meta.h"

namespace ntsim::kernel {

// Access as it counts for sharing.
struct ShareClaim {
  bool read = false, write = false, del = false;        // what the open does
  bool shareRead = false, shareWrite = false, shareDelete = false;  // what it lets others do
};
ShareClaim ClaimOf(ACCESS_MASK access, ULONG share);
bool ClaimsConflict(const ShareClaim& a, const ShareClaim& b);
ACCESS_MASK MapGeneric(ACCESS_MASK access);

// One host object (file or folder, or one raw device) and every open of it.
struct Node {
  std::string key;                 // host path or device name
  std::vector<std::pair<const void*, ShareClaim>> opens;
  bool deletePending = false;
};
std::shared_ptr<Node> NodeFor(const std::string& key);
// Files the node under another key (a renamed host object).
void RekeyNode(const std::shared_ptr<Node>& node, const std::string& key);
NTSTATUS CheckSharing(Node& node, const ShareClaim& claim);

struct DirEntry {
  std::u16string name;
  std::u16string shortName;
  FileFacts facts;
};

struct FileObject : Object {
  FileObject() : Object(ObjKind::File) {}
  ~FileObject() override;
  std::u16string NtName() const override { return ntName; }

  std::u16string ntName;   // full NT name as opened
  std::string ntNameUtf8;
  char letter = 0;
  std::string host;
  std::string relative;
  bool directory = false;
  int fd = -1;
  ACCESS_MASK access = 0;
  bool synchronous = false;
  bool deleteOnClose = false;
  uint64_t position = 0;
  bool wrote = false;       // times and archive bit to settle at close
  bool writeTimeFixed = false;   // set explicitly: later writes keep it
  bool attributesFixed = false;  // set explicitly: later writes add no archive bit
  int64_t lastWrite = 0;
  std::shared_ptr<Node> node;

  // Folder scan.
  bool scanStarted = false;
  std::u16string pattern;
  std::vector<DirEntry> entries;
  size_t nextEntry = 0;
};

struct RawDeviceObject : Object {
  RawDeviceObject() : Object(ObjKind::RawDevice) {}
  ~RawDeviceObject() override;
  std::u16string NtName() const override { return ntName; }

  std::u16string ntName;
  std::string ntNameUtf8;
  char letter = 0;        // raw volume; 0 for a whole drive
  uint32_t disk = 0;
  uint64_t base = 0;      // byte offset on the disk image
  uint64_t length = 0;
  int fd = -1;            // the disk image; -1 when the volume has no image (ram disk, folder)
  bool synchronous = false;
  uint64_t position = 0;
  ACCESS_MASK access = 0;
  std::shared_ptr<Node> node;
};

struct ConioObject : Object {
  ConioObject() : Object(ObjKind::Conio) {}
  std::u16string NtName() const override { return u"\\Device\\Conio"; }
  bool attached = false;
};

// Opens of the devices (disk.cpp).
NTSTATUS OpenRawDevice(const std::u16string& ntName, const struct NtPath& path, ACCESS_MASK access, ULONG share,
                       ULONG options, std::shared_ptr<RawDeviceObject>& out);
NTSTATUS RawRead(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset);
NTSTATUS RawWrite(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset);
NTSTATUS DiskIoctl(Object& object, PIO_STATUS_BLOCK iosb, ULONG code, PVOID out, ULONG outLength);
NTSTATUS ConioIoctl(ConioObject& conio, PIO_STATUS_BLOCK iosb, ULONG code, PVOID in, ULONG inLength);

// Volume files (files.cpp, directory.cpp).
NTSTATUS QueryDirectory(FileObject& dir, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length,
                        FILE_INFORMATION_CLASS cls, bool single, const UNICODE_STRING* pattern, bool restart);
bool DosMatch(const std::u16string& pattern, const std::u16string& name);
std::u16string ShortNameFor(const std::u16string& name, const std::vector<std::u16string>& taken);
// Settles times and the archive bit of a file that was written.
void SettleWrites(FileObject& f);
// Renames an open file on its own volume (rename.cpp).
NTSTATUS RenameFile(FileObject& f, PIO_STATUS_BLOCK iosb, const FILE_RENAME_INFORMATION& info, ULONG length);

// Free space of a volume, in clusters, as writes see it (space.cpp).
uint64_t FreeClusters(char letter);
// Records a change of a file's allocation; false (nothing recorded) when the volume lacks the room.
bool ChargeSpace(char letter, uint64_t oldSize, uint64_t newSize);

// Which volume and device a handle belongs to, for volume queries.
struct VolumeOf {
  char letter = 0;     // 0: a whole drive or a device without a volume
  bool isDrive = false;
  uint32_t disk = 0;
  DEVICE_TYPE deviceType = FILE_DEVICE_DISK;
};
bool VolumeOfHandle(Object& object, VolumeOf& out);

}  // namespace ntsim::kernel
