// Volume information: label, serial, sizes, device and file system, from the
// machine description.
#include <cstring>

#include "platform/ntsim/kernel/files.h"
#include "platform/ntsim/machine/disc_content.h"

namespace ntsim::kernel {

// A file or a raw device with a letter leads to its volume. A raw device without a letter is a
// whole drive: only disk and isDrive are filled in, and the caller must test isDrive before using
// letter. Other object kinds, an unknown letter or no attached machine give false.
bool VolumeOfHandle(Object& object, VolumeOf& out) {
  out = VolumeOf{};
  Machine* m = M();
  if (!m) return false;
  char letter = 0;
  if (object.kind == ObjKind::File) letter = static_cast<FileObject&>(object).letter;
  else if (object.kind == ObjKind::RawDevice) {
    auto& dev = static_cast<RawDeviceObject&>(object);
    letter = dev.letter;
    out.disk = dev.disk;
    if (!letter) {
      out.isDrive = true;
      return true;
    }
  } else {
    return false;
  }
  const VolumeDesc* v = m->FindVolume(letter);
  if (!v) return false;
  out.letter = v->letter;
  out.disk = v->disk;
  out.deviceType = v->kind == VolumeKind::CdRom     ? FILE_DEVICE_CD_ROM
                   : v->kind == VolumeKind::RamDisk ? FILE_DEVICE_VIRTUAL_DISK
                                                    : FILE_DEVICE_DISK;
  return true;
}

}  // namespace ntsim::kernel

using namespace ntsim::kernel;

namespace {

// The name is compared without regard to case, and names not listed here get the FAT flags.
uint32_t FsAttributes(const std::string& fs) {
  std::string up;
  for (char c : fs) up += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (up == "NTFS")
    return FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK | FILE_PERSISTENT_ACLS |
           FILE_FILE_COMPRESSION | FILE_VOLUME_QUOTAS | FILE_SUPPORTS_SPARSE_FILES | FILE_SUPPORTS_REPARSE_POINTS |
           FILE_SUPPORTS_OBJECT_IDS | FILE_SUPPORTS_ENCRYPTION | FILE_NAMED_STREAMS;
  if (up == "CDFS") return FILE_CASE_SENSITIVE_SEARCH | FILE_READ_ONLY_VOLUME;
  if (up == "UDF") return FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  return FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;  // FAT, FAT32
}

// A record with a counted name at its end: copies what fits, BUFFER_OVERFLOW when cut.
NTSTATUS PutNamed(PVOID buffer, ULONG length, const void* head, ULONG headSize, ULONG nameOffset,
                  const std::u16string& name, PIO_STATUS_BLOCK iosb) {
  // The buffer must hold the whole fixed record, padding included, although the name starts before
  // its end. This also keeps length - nameOffset below from wrapping around.
  if (!buffer || length < headSize) return STATUS_INFO_LENGTH_MISMATCH;
  std::memset(buffer, 0, headSize);
  // Only the part before the name is copied from head; the name itself comes from the string.
  std::memcpy(buffer, head, nameOffset);
  ULONG bytes = static_cast<ULONG>(name.size() * 2);
  // Rounding down to an even count keeps a UTF-16 unit from being split. For the attribute record
  // the name starts at 12, so a 16-byte buffer has room for 4 bytes: "NTFS" needs 8, is cut to
  // "NT", and the status becomes STATUS_BUFFER_OVERFLOW.
  ULONG copy = std::min(bytes, (length - nameOffset) & ~1u);
  std::memcpy(static_cast<char*>(buffer) + nameOffset, name.data(), copy);
  NTSTATUS st = copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
  // The count covers only what was written, while the length field in head still gives the full
  // name, so the caller can tell how large a buffer to bring.
  SetIosb(iosb, st, nameOffset + copy);
  return st;
}

}  // namespace

// The handle is first resolved to a volume or a whole drive, then the information class picks the
// record. Fixed-size records are built locally and copied only when the buffer holds all of them;
// records with a name go through PutNamed and may be cut. Error returns other than the cut name
// leave IoStatusBlock untouched.
NTSTATUS NTAPI NtQueryVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FsInformation,
                                            ULONG Length, FS_INFORMATION_CLASS FsInformationClass) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  VolumeOf where;
  if (!VolumeOfHandle(*object, where)) return STATUS_INVALID_DEVICE_REQUEST;
  if (where.isDrive) {
    // A whole drive has a device but no file system.
    if (FsInformationClass != FileFsDeviceInformation) return STATUS_INVALID_DEVICE_REQUEST;
    if (!FsInformation || Length < sizeof(FILE_FS_DEVICE_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
    FILE_FS_DEVICE_INFORMATION r{FILE_DEVICE_DISK, 0};
    std::memcpy(FsInformation, &r, sizeof r);
    SetIosb(IoStatusBlock, STATUS_SUCCESS, sizeof r);
    return STATUS_SUCCESS;
  }
  // VolumeOfHandle has already found this letter, so the lookup gives a volume and v is used
  // without a null test.
  const ntsim::VolumeDesc* v = M()->FindVolume(where.letter);
  // Without a recorded disc in its tray, only the CD/DVD drive's device answers.
  if (v->kind == ntsim::VolumeKind::CdRom && FsInformationClass != FileFsDeviceInformation &&
      ntsim::DiscContentFolder(*M(), where.letter).empty())
    return STATUS_NO_MEDIA_IN_DEVICE;
  switch (FsInformationClass) {
    case FileFsVolumeInformation: {
      std::u16string label = ntsim::Utf8ToUtf16(v->label);
      FILE_FS_VOLUME_INFORMATION head{};
      head.VolumeCreationTime.QuadPart = 0;
      head.VolumeSerialNumber = v->serial;
      // Name lengths are in bytes, not characters: a six-letter label gives 12.
      head.VolumeLabelLength = static_cast<ULONG>(label.size() * 2);
      head.SupportsObjects = ntsim::kernel::IEqual(ntsim::Utf8ToUtf16(v->fileSystem), u"NTFS") ? TRUE : FALSE;
      return PutNamed(FsInformation, Length, &head, sizeof head, offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel),
                      label, IoStatusBlock);
    }
    case FileFsSizeInformation:
    case FileFsFullSizeInformation: {
      uint64_t total = v->totalClusters;
      // A disc reports no free space. For the others FreeClusters subtracts what the files take
      // and stops at 0.
      uint64_t free = v->kind == ntsim::VolumeKind::CdRom ? 0 : FreeClusters(where.letter);
      if (FsInformationClass == FileFsSizeInformation) {
        FILE_FS_SIZE_INFORMATION r{};
        if (!FsInformation || Length < sizeof r) return STATUS_INFO_LENGTH_MISMATCH;
        // Sizes are counted in clusters, and the caller multiplies them out: 1000 units of 8
        // sectors with 512 bytes each make 4096000 bytes.
        r.TotalAllocationUnits.QuadPart = static_cast<LONGLONG>(total);
        r.AvailableAllocationUnits.QuadPart = static_cast<LONGLONG>(free);
        r.SectorsPerAllocationUnit = v->sectorsPerCluster;
        r.BytesPerSector = v->bytesPerSector;
        std::memcpy(FsInformation, &r, sizeof r);
        SetIosb(IoStatusBlock, STATUS_SUCCESS, sizeof r);
      } else {
        FILE_FS_FULL_SIZE_INFORMATION r{};
        if (!FsInformation || Length < sizeof r) return STATUS_INFO_LENGTH_MISMATCH;
        r.TotalAllocationUnits.QuadPart = static_cast<LONGLONG>(total);
        // There is no per-user quota here, so the caller's free space equals the actual free
        // space.
        r.CallerAvailableAllocationUnits.QuadPart = static_cast<LONGLONG>(free);
        r.ActualAvailableAllocationUnits.QuadPart = static_cast<LONGLONG>(free);
        r.SectorsPerAllocationUnit = v->sectorsPerCluster;
        r.BytesPerSector = v->bytesPerSector;
        std::memcpy(FsInformation, &r, sizeof r);
        SetIosb(IoStatusBlock, STATUS_SUCCESS, sizeof r);
      }
      return STATUS_SUCCESS;
    }
    case FileFsDeviceInformation: {
      if (!FsInformation || Length < sizeof(FILE_FS_DEVICE_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
      FILE_FS_DEVICE_INFORMATION r{};
      r.DeviceType = where.deviceType;
      // Only CD drives are marked removable and read-only, while the mounted flag is added for
      // each volume. The whole-drive answer above carries no characteristics at all.
      r.Characteristics = where.deviceType == FILE_DEVICE_CD_ROM ? (FILE_REMOVABLE_MEDIA | FILE_READ_ONLY_DEVICE) : 0;
      r.Characteristics |= FILE_DEVICE_IS_MOUNTED;
      std::memcpy(FsInformation, &r, sizeof r);
      SetIosb(IoStatusBlock, STATUS_SUCCESS, sizeof r);
      return STATUS_SUCCESS;
    }
    case FileFsAttributeInformation: {
      std::u16string fs = ntsim::Utf8ToUtf16(v->fileSystem);
      FILE_FS_ATTRIBUTE_INFORMATION head{};
      head.FileSystemAttributes = FsAttributes(v->fileSystem);
      // The limit is the same for each file system, whatever its name.
      head.MaximumComponentNameLength = 255;
      head.FileSystemNameLength = static_cast<ULONG>(fs.size() * 2);
      return PutNamed(FsInformation, Length, &head, sizeof head,
                      offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName), fs, IoStatusBlock);
    }
    default:
      return STATUS_INVALID_INFO_CLASS;
  }
}

// Only the handle is checked. The buffer and the information class are not looked at, so a valid
// handle gets the write-protected status for any request, and the status block is not filled in.
NTSTATUS NTAPI NtSetVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS) {
  // Volume labels are fixed by the machine description.
  return FindHandle(FileHandle) ? STATUS_MEDIA_WRITE_PROTECTED : STATUS_INVALID_HANDLE;
}
