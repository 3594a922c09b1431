// Volume description: label, file system, device type, size, disk signature.
#include "native/env/env_volume.h"

#include <cstring>

#include "native/env/env_device.h"
#include "native/env/env_mem.h"
#include "native/env/env_path.h"

namespace {

// Describes a volume given either by path or by an open handle. Each query function resolves the
// two through VolumeHandle, asks the platform for one kind of information and copies out the
// fields. EnvVolumeGetInfo opens the volume once and hands that handle to the other functions,
// which then borrow it, and gathers their answers in one record. Names pass through temporary
// guarded blocks that are freed before returning. The constant is the name room used when a caller
// wants other fields but not the name itself.
constexpr ULONG kDefaultNameRoom = 520;

// The handle to query: the caller's, or the path opened here.
struct VolumeHandle {
  HANDLE handle = nullptr;
  bool opened = false;
  NTSTATUS status = STATUS_SUCCESS;

  VolumeHandle(PCWSTR path, HANDLE given) {
    // Exactly one of path and handle has to be given; both together or neither end in
    // STATUS_INVALID_PARAMETER.
    if (path && given) {
      status = STATUS_INVALID_PARAMETER;
    } else if (path) {
      status = EnvDeviceOpenW(path, &handle);
      // EnvStatusSucceeded is stricter than NT_SUCCESS: an informational status such as 0x40000000
      // counts as a failure.
      opened = EnvStatusSucceeded(status);
    } else if (given) {
      handle = given;
    } else {
      status = STATUS_INVALID_PARAMETER;
    }
  }
  ~VolumeHandle() {
    // A handle passed in by the caller is never closed here.
    if (opened) EnvDeviceClose(handle);
  }
  VolumeHandle(const VolumeHandle&) = delete;
  VolumeHandle& operator=(const VolumeHandle&) = delete;
};

// One volume query into a guarded block of `room` bytes.
NTSTATUS QueryVolume(HANDLE handle, FS_INFORMATION_CLASS infoClass, ULONG room, PVOID* block) {
  *block = room > ENV_MEM_MAX_SIZE ? nullptr : EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, room);
  if (!*block) return STATUS_INSUFFICIENT_RESOURCES;
  IO_STATUS_BLOCK iosb{};
  // The block stays allocated even when the query fails, so the caller frees *block whenever it is
  // not null.
  return NtQueryVolumeInformationFile(handle, &iosb, *block, room, infoClass);
}

// Copies a counted name, or reports that it does not fit with its terminator.
NTSTATUS CopyName(PWSTR out, ULONG outSize, const WCHAR* name, ULONG nameBytes) {
  // The first test keeps the subtraction from wrapping. With outSize 10 a name of 8 bytes fits
  // with its terminator, and one of 10 does not.
  if (nameBytes >= outSize || outSize - nameBytes < sizeof(WCHAR)) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(out, name, nameBytes & ~1u);
  out[nameBytes / sizeof(WCHAR)] = 0;
  return STATUS_SUCCESS;
}

// A device and the file system on it count as the same kind, so callers need to compare with one
// value only; other types pass unchanged.
ULONG NormaliseDeviceType(ULONG type) {
  switch (type) {
    case FILE_DEVICE_CD_ROM:
    case FILE_DEVICE_CD_ROM_FILE_SYSTEM:
      return FILE_DEVICE_CD_ROM;
    case FILE_DEVICE_DISK:
    case FILE_DEVICE_DISK_FILE_SYSTEM:
      return FILE_DEVICE_DISK;
    case FILE_DEVICE_NETWORK:
    case FILE_DEVICE_NETWORK_FILE_SYSTEM:
      return FILE_DEVICE_NETWORK;
    default:
      return type;
  }
}

// The signature is the layout's second word. The platform answers the
// 40-byte request (header and one entry) only for a drive with a single
// table slot; every partitioned drive reports four, so a refused request is
// asked again with room for a long chain of tables.
ULONG ReadDiskSignature(HANDLE handle) {
  UCHAR small[40] = {};
  ULONG returned = 0;
  NTSTATUS status =
      EnvDeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, small, sizeof(small), &returned, 0);
  // All ones is the answer when neither request succeeds or the large buffer cannot be allocated.
  ULONG signature = 0xFFFFFFFFu;
  if (EnvStatusSucceeded(status)) {
    std::memcpy(&signature, small + 4, sizeof(signature));
  } else if (status == STATUS_BUFFER_TOO_SMALL) {
    // Room for 128 entries, which is 32 chained tables of four slots.
    constexpr ULONG kLargeLayout = 8 + 128 * sizeof(PARTITION_INFORMATION);
    PUCHAR large = (PUCHAR)EnvMemAlloc(ENV_HEAP_DEFAULT, 0, kLargeLayout);
    if (large) {
      status = EnvDeviceIoControl(handle, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, large, kLargeLayout, &returned, 0);
      if (EnvStatusSucceeded(status)) std::memcpy(&signature, large + 4, sizeof(signature));
      EnvMemFree(ENV_HEAP_DEFAULT, large);
    }
  }
  return signature;
}

}  // namespace

NTSTATUS EnvVolumeGetInformation(PCWSTR path, HANDLE handle, PWSTR label, ULONG labelSize, PULONG serial,
                                 PULONG maximumComponentLength, PULONG fileSystemFlags, PWSTR fileSystemName,
                                 ULONG fileSystemNameSize) {
  VolumeHandle volume(path, handle);
  if (!EnvStatusSucceeded(volume.status)) return volume.status;

  NTSTATUS status = STATUS_SUCCESS;
  PVOID volumeBlock = nullptr;
  PVOID attributeBlock = nullptr;
  // Name room plus space for the fixed fields in front of the name.
  const ULONG volumeRoom = (label ? labelSize : kDefaultNameRoom) + 24u;
  const ULONG attributeRoom = (fileSystemName ? fileSystemNameSize : kDefaultNameRoom) + 16u;
  // Each query runs only if one of its outputs is wanted, and an unused block stays null.
  if (label || serial) status = QueryVolume(volume.handle, FileFsVolumeInformation, volumeRoom, &volumeBlock);
  if (EnvStatusSucceeded(status) && (fileSystemName || maximumComponentLength || fileSystemFlags)) {
    status = QueryVolume(volume.handle, FileFsAttributeInformation, attributeRoom, &attributeBlock);
  }
  // Once both queries answered, every field is copied; a name that does not
  // fit sets the result but does not stop the copies after it.
  const bool answered = EnvStatusSucceeded(status);
  if (answered && volumeBlock) {
    const FILE_FS_VOLUME_INFORMATION* info = (const FILE_FS_VOLUME_INFORMATION*)volumeBlock;
    ULONG bytes = info->VolumeLabelLength;
    // A length beyond the end of the block becomes all ones, which CopyName refuses, so nothing is
    // read past the block.
    if (bytes > volumeRoom - offsetof(FILE_FS_VOLUME_INFORMATION, VolumeLabel)) bytes = ~0u;
    if (label) status = CopyName(label, labelSize, info->VolumeLabel, bytes);
    if (serial) *serial = info->VolumeSerialNumber;
  }
  if (answered && attributeBlock) {
    const FILE_FS_ATTRIBUTE_INFORMATION* info = (const FILE_FS_ATTRIBUTE_INFORMATION*)attributeBlock;
    ULONG bytes = info->FileSystemNameLength;
    if (bytes > attributeRoom - offsetof(FILE_FS_ATTRIBUTE_INFORMATION, FileSystemName)) bytes = ~0u;
    if (fileSystemName) {
      const NTSTATUS copied = CopyName(fileSystemName, fileSystemNameSize, info->FileSystemName, bytes);
      // The first failure wins: a label that did not fit keeps its status even if this name was
      // copied.
      if (EnvStatusSucceeded(status)) status = copied;
    }
    if (maximumComponentLength) *maximumComponentLength = (ULONG)info->MaximumComponentNameLength;
    if (fileSystemFlags) *fileSystemFlags = info->FileSystemAttributes;
  }
  // Also reached after a failed query, whose block still has to be released.
  if (volumeBlock) EnvMemFree(ENV_HEAP_DEFAULT, volumeBlock);
  if (attributeBlock) EnvMemFree(ENV_HEAP_DEFAULT, attributeBlock);
  return status;
}

// Both outputs are required and are set before anything can fail, so after an error they read all
// ones and 0.
NTSTATUS EnvVolumeGetDeviceType(PCWSTR path, HANDLE handle, PULONG deviceType, PULONG characteristics) {
  *deviceType = 0xFFFFFFFFu;
  *characteristics = 0;
  VolumeHandle volume(path, handle);
  if (!EnvStatusSucceeded(volume.status)) return volume.status;
  FILE_FS_DEVICE_INFORMATION info{};
  IO_STATUS_BLOCK iosb{};
  const NTSTATUS status =
      NtQueryVolumeInformationFile(volume.handle, &iosb, &info, sizeof(info), FileFsDeviceInformation);
  if (EnvStatusSucceeded(status)) {
    *deviceType = NormaliseDeviceType(info.DeviceType);
    *characteristics = info.Characteristics;
  }
  return status;
}

// Each output may be null. On failure none of them is written, so callers have to preset their
// variables.
NTSTATUS EnvVolumeGetSize(PCWSTR path, HANDLE handle, PULONG sectorsPerCluster, PULONG bytesPerSector,
                          ULONGLONG* freeClusters, ULONGLONG* totalClusters) {
  VolumeHandle volume(path, handle);
  if (!EnvStatusSucceeded(volume.status)) return volume.status;
  FILE_FS_SIZE_INFORMATION info{};
  IO_STATUS_BLOCK iosb{};
  const NTSTATUS status = NtQueryVolumeInformationFile(volume.handle, &iosb, &info, sizeof(info), FileFsSizeInformation);
  if (EnvStatusSucceeded(status)) {
    if (sectorsPerCluster) *sectorsPerCluster = info.SectorsPerAllocationUnit;
    if (bytesPerSector) *bytesPerSector = info.BytesPerSector;
    if (freeClusters) *freeClusters = (ULONGLONG)info.AvailableAllocationUnits.QuadPart;
    if (totalClusters) *totalClusters = (ULONGLONG)info.TotalAllocationUnits.QuadPart;
  }
  return status;
}

NTSTATUS EnvVolumeGetInfo(PCWSTR path, HANDLE handle, EnvVolumeInfo* info) {
  // Tested before the record is cleared, so this error leaves info as it was. Later errors leave
  // it zeroed or partly filled.
  if (path && handle) return STATUS_INVALID_PARAMETER;
  std::memset(info, 0, sizeof(*info));
  if (path) {
    EnvObjectName object(path);
    FILE_BASIC_INFORMATION basic{};
    // Asks by path, before the volume is opened. A failure here only leaves the flag clear and
    // does not end the call.
    if (NtQueryAttributesFile(&object.attributes, &basic) == STATUS_SUCCESS) {
      info->Flags |= ENV_VOLUME_FLAG_PATH_ATTRIBUTES;
    }
  }
  VolumeHandle volume(path, handle);
  if (!EnvStatusSucceeded(volume.status)) return volume.status;

  // A null path with the open handle makes the callee borrow it, so the handle stays valid for the
  // queries below.
  NTSTATUS status = EnvVolumeGetInformation(nullptr, volume.handle, info->Label, sizeof(info->Label),
                                            &info->SerialNumber, &info->MaximumComponentLength,
                                            &info->FileSystemFlags, info->FileSystemName,
                                            sizeof(info->FileSystemName));
  if (!EnvStatusSucceeded(status)) return status;
  ULONG deviceType = 0, characteristics = 0;
  status = EnvVolumeGetDeviceType(nullptr, volume.handle, &deviceType, &characteristics);
  // Stored before the status is tested, so a failed query leaves DeviceType as all ones in the
  // record.
  info->DeviceType = deviceType;
  info->Characteristics = characteristics;
  if (!EnvStatusSucceeded(status)) return status;

  ULONG sectorsPerCluster = 0, bytesPerSector = 0;
  ULONGLONG freeClusters = 0, totalClusters = 0;
  // The size is optional: if this query fails, the size fields keep the zeros from the memset and
  // the call goes on.
  if (EnvStatusSucceeded(EnvVolumeGetSize(nullptr, volume.handle, &sectorsPerCluster, &bytesPerSector,
                                          &freeClusters, &totalClusters))) {
    info->SectorsPerCluster = sectorsPerCluster;
    info->BytesPerSector = bytesPerSector;
    info->FreeClusters = freeClusters;
    info->TotalClusters = totalClusters;
    // The cast makes the product 64-bit. With 512 bytes per sector and 8 sectors a cluster has
    // 4,096 bytes, so 1,000 clusters give 4,096,000.
    const ULONGLONG clusterBytes = (ULONGLONG)bytesPerSector * sectorsPerCluster;
    info->TotalBytes = totalClusters * clusterBytes;
    info->FreeBytes = freeClusters * clusterBytes;
  }

  // Optional as well: a volume that gives no signature gets all ones, and the call still succeeds.
  info->DiskSignature = ReadDiskSignature(volume.handle);
  return STATUS_SUCCESS;
}
