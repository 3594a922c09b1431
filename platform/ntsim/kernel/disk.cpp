// Raw drives and raw volumes over the disk images, their control codes, and
// the rescue system's console driver.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ntsim/kernel/display_internal.h"
#include "platform/ntsim/kernel/files.h"
#include "platform/ntsim/kernel/keyboard_internal.h"
#include "platform/ntsim/kernel/path.h"
#include "platform/ntsim/machine/host_io.h"

namespace ntsim::kernel {

// Opens raw drives and volumes over disk image files and serves their reads, writes and control
// codes. OpenRawDevice works out the byte window, base and length, that a name covers, and
// Transfer later adds base to each caller offset and clips at length. The node holds the share
// claims of the current opens, keyed by object address, so destruction closes the descriptor and
// then drops this object's claim. An object without an image keeps a negative fd, which the
// transfer and disk control paths test before they touch the host. NtDeviceIoControlFile picks the
// handler by object kind.
RawDeviceObject::~RawDeviceObject() {
  if (fd >= 0) close(fd);
  if (node)
    for (auto it = node->opens.begin(); it != node->opens.end(); ++it)
      if (it->first == this) {
        node->opens.erase(it);
        break;
      }
}

namespace {

// Reads the layout afresh from the image on each call, so it follows changes to the partition
// table. A nonzero number selects by partition number and ignores offset; number 0 selects by
// exact starting offset. For example, (disk, 2, 0) finds partition 2, while (disk, 0, 32256) finds
// the entry that starts at byte 32256.
bool FindLayoutEntry(uint32_t disk, uint32_t number, uint64_t offset, LayoutEntry& out) {
  DriveLayout layout;
  std::string error;
  if (!ReadDriveLayout(M()->DiskImagePath(disk), layout, error)) return false;
  for (const auto& e : layout.entries) {
    // Unrecognized entries must be passed over, or a search by offset could return one of them as
    // a partition.
    if (!e.recognized) continue;
    if ((number && e.partitionNumber == number) || (!number && e.startingOffset == offset)) {
      out = e;
      return true;
    }
  }
  return false;
}

// Gives 0 for an unknown disk, so callers that need to tell it from an empty one must check
// FindDisk first, as OpenRawDevice does.
uint64_t DiskSize(uint32_t disk) {
  const DiskDesc* d = M()->FindDisk(disk);
  return d ? d->sizeBytes : 0;
}

// Null and the 64-bit value -2 (high part -1, low part 0xFFFFFFFE) both mean "use the current
// position". Other negative values, -1 included, are not special here and Locate rejects them.
bool UseFilePointer(PLARGE_INTEGER offset) {
  return !offset || (offset->HighPart == -1 && offset->LowPart == 0xFFFFFFFEu);
}

// Turns the caller's offset into a device-relative position and checks it, without adding
// dev.base. Take a device of 10240 bytes with 512-byte sectors: offset 9728 with length 1024
// passes and Transfer cuts it to 512, offset 10240 with length 512 is end of file, and length 100
// is refused at any offset.
NTSTATUS Locate(RawDeviceObject& dev, PLARGE_INTEGER offset, ULONG length, uint64_t& at) {
  if (dev.fd < 0) {
    // No image is open. A CD-ROM volume then answers that it has no medium, while anything else
    // answers that the request does not apply.
    const VolumeDesc* v = dev.letter ? M()->FindVolume(dev.letter) : nullptr;
    return v && v->kind == VolumeKind::CdRom ? STATUS_NO_MEDIA_IN_DEVICE : STATUS_INVALID_DEVICE_REQUEST;
  }
  if (UseFilePointer(offset)) {
    // Only a synchronous open keeps a file position, so an asynchronous caller must give an
    // explicit offset.
    if (!dev.synchronous) return STATUS_INVALID_PARAMETER;
    at = dev.position;
  } else {
    if (offset->QuadPart < 0) return STATUS_INVALID_PARAMETER;
    at = static_cast<uint64_t>(offset->QuadPart);
  }
  // Raw transfers move whole sectors, as on the platform.
  if (at % kSectorSize || length % kSectorSize) return STATUS_INVALID_PARAMETER;
  // A zero-length transfer at or past the end still succeeds.
  if (at >= dev.length && length) return STATUS_END_OF_FILE;
  return STATUS_SUCCESS;
}

// The length logged is the one requested, even when the transfer was clipped or shortened.
std::string TransferDetails(const RawDeviceObject& dev, uint64_t at, ULONG length, NTSTATUS st) {
  return dev.ntNameUtf8 + " off=" + HexN(at) + " len=" + HexN(length) + " status=" + Hex32(static_cast<uint32_t>(st));
}

// The shared path of RawRead and RawWrite. Checks run in a fixed order, position, then access,
// then injected fault, and the first failure decides the status. The status block and the file
// position change only on success, but failures are logged too.
NTSTATUS Transfer(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                  bool write) {
  uint64_t at = 0;
  NTSTATUS st = Locate(dev, offset, length, at);
  ACCESS_MASK need = write ? FILE_WRITE_DATA : FILE_READ_DATA;
  if (NT_SUCCESS(st) && !(dev.access & need)) st = STATUS_ACCESS_DENIED;
  ULONG want = length;
  if (NT_SUCCESS(st)) {
    // The fault check sees the device-relative offset and the full requested length, before the
    // end of the device clips it. An error fault replaces the transfer; a short one only lowers
    // the count, so a request for 4096 with shortCount 512 moves 512 bytes and reports success.
    FaultHit hit = M()->CheckFault(write ? FaultOp::Write : FaultOp::Read, dev.ntNameUtf8, at, length);
    if (hit.hit && !hit.isShort) st = hit.status;
    else if (hit.hit) want = std::min(want, hit.shortCount);
  }
  if (NT_SUCCESS(st)) {
    // Keeps the transfer inside the device's window. Without it, a request near the end of a
    // partition would run on into whatever follows it in the image.
    want = static_cast<ULONG>(std::min<uint64_t>(want, dev.length - at));
    // Adding base maps the window onto the image: offset 512 in a partition that starts at 32256
    // is image byte 32768.
    const HostMoved moved = write ? HostPWrite(dev.fd, buffer, want, dev.base + at)
                                  : HostPRead(dev.fd, buffer, want, dev.base + at);
    const size_t done = moved.done;
    const int cause = moved.cause;
    // A read that ends early without a host error is past the image end, which reads as zeros.
    if (done < want && !write && cause == 0) std::memset(static_cast<char*>(buffer) + done, 0, want - done);
    else if (done < want) st = STATUS_IO_DEVICE_ERROR;
    // A host error gets its own log line with the error text and returns here, so the ordinary
    // line below does not log the same transfer twice.
    if (cause != 0) {
      LogEvent(write ? "write" : "read", TransferDetails(dev, at, length, st) + " error=" + std::strerror(cause));
      return st;
    }
    if (NT_SUCCESS(st)) {
      // The position follows from where this transfer began, so an explicit offset also moves it.
      // It advances by the clipped or shortened count, the same number the status block reports.
      if (dev.synchronous) dev.position = at + want;
      SetIosb(iosb, STATUS_SUCCESS, want);
    }
  }
  LogEvent(write ? "write" : "read", TransferDetails(dev, at, length, st));
  return st;
}

}  // namespace

// Builds the object step by step and hands it to out only when everything has succeeded. On an
// early return the shared pointer destroys it, and the destructor copes with a missing node, a
// missing claim or an unopened descriptor.
NTSTATUS OpenRawDevice(const std::u16string& ntName, const NtPath& path, ACCESS_MASK access, ULONG share,
                       ULONG options, std::shared_ptr<RawDeviceObject>& out) {
  Machine* m = M();
  if (!m) return STATUS_NO_SUCH_DEVICE;
  auto dev = std::make_shared<RawDeviceObject>();
  dev->ntName = ntName;
  dev->ntNameUtf8 = Utf8Of(ntName);
  dev->access = MapGeneric(access);
  dev->synchronous = (options & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT)) != 0;
  bool image = true;
  if (path.kind == PathKind::RawDrive) {
    if (!m->FindDisk(path.number)) return STATUS_OBJECT_NAME_NOT_FOUND;
    dev->disk = path.number;
    dev->length = DiskSize(path.number);
    // Partition 0 is the whole drive, which keeps the full disk size; other numbers narrow the
    // window to that partition.
    if (path.partition) {
      LayoutEntry e;
      if (!FindLayoutEntry(path.number, path.partition, 0, e)) return STATUS_OBJECT_NAME_NOT_FOUND;
      dev->base = e.startingOffset;
      dev->length = e.partitionLength;
    }
  } else {
    const VolumeDesc* v = m->FindVolume(path.letter);
    if (!v) return STATUS_OBJECT_NAME_NOT_FOUND;
    dev->letter = v->letter;
    uint32_t disk = 0;
    uint64_t offset = 0, length = 0;
    if (m->VolumeExtent(v->letter, disk, offset, length)) {
      dev->disk = disk;
      dev->base = offset;
      dev->length = length;
    } else {
      // A volume with no extent on a disk still opens, but without a descriptor. Sharing applies
      // to it as usual, while Locate and DiskIoctl turn its requests away.
      image = false;
    }
  }
  FaultHit hit = m->CheckFault(FaultOp::Open, dev->ntNameUtf8);
  if (hit.hit && !hit.isShort) return hit.status;
  // The name is upcased for the key, so spellings that differ only in case share one node and
  // their share claims are checked against each other.
  dev->node = NodeFor("device:" + Utf8Of(Upcase(ntName)));
  ShareClaim claim = ClaimOf(access, share);
  NTSTATUS st = CheckSharing(*dev->node, claim);
  if (!NT_SUCCESS(st)) return st;
  if (image) {
    std::string img = m->DiskImagePath(dev->disk);
    dev->fd = open(img.c_str(), O_RDWR | O_CLOEXEC);
    // Falls back to a read-only descriptor when the image cannot be opened for writing. The
    // granted access is left as asked, so the open itself does not tell the caller about it.
    if (dev->fd < 0) dev->fd = open(img.c_str(), O_RDONLY | O_CLOEXEC);
    if (dev->fd < 0) return STATUS_DEVICE_NOT_READY;
  }
  // The claim is registered last, after the steps that can fail, and under the object's address,
  // which the destructor uses to find it again.
  dev->node->opens.emplace_back(dev.get(), claim);
  out = dev;
  return STATUS_SUCCESS;
}

NTSTATUS RawRead(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset) {
  return Transfer(dev, iosb, buffer, length, offset, false);
}

NTSTATUS RawWrite(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset) {
  return Transfer(dev, iosb, buffer, length, offset, true);
}

// Answers the disk queries by filling a zeroed local record and copying it out, which avoids
// assumptions about the alignment of the caller's buffer. A buffer that is too small fails without
// a write to it, and the status block is filled only on success.
NTSTATUS DiskIoctl(Object& object, PIO_STATUS_BLOCK iosb, ULONG code, PVOID out, ULONG outLength) {
  if (object.kind != ObjKind::RawDevice) return STATUS_INVALID_DEVICE_REQUEST;
  auto& dev = static_cast<RawDeviceObject&>(object);
  if (dev.fd < 0) return STATUS_INVALID_DEVICE_REQUEST;
  switch (code) {
    case IOCTL_DISK_GET_DRIVE_GEOMETRY: {
      if (!out || outLength < sizeof(DISK_GEOMETRY)) return STATUS_BUFFER_TOO_SMALL;
      // Geometry belongs to the disk, so a partition or volume reports that of the disk it lies
      // on, whereas the length query reports its own size.
      DiskGeometry g = M()->Geometry(dev.disk);
      DISK_GEOMETRY r{};
      r.Cylinders.QuadPart = static_cast<LONGLONG>(g.cylinders);
      r.MediaType = FixedMedia;
      r.TracksPerCylinder = g.tracksPerCylinder;
      r.SectorsPerTrack = g.sectorsPerTrack;
      r.BytesPerSector = g.bytesPerSector;
      std::memcpy(out, &r, sizeof r);
      SetIosb(iosb, STATUS_SUCCESS, sizeof r);
      return STATUS_SUCCESS;
    }
    case IOCTL_DISK_GET_DRIVE_LAYOUT: {
      DriveLayout layout;
      std::string error;
      if (!ReadDriveLayout(M()->DiskImagePath(dev.disk), layout, error)) return STATUS_DISK_CORRUPT_ERROR;
      // The structure already declares one entry, so the size is counted from the offset of the
      // array. With an 8-byte header and 32-byte entries, four entries need 8 + 4 * 32 = 136
      // bytes. A partial layout is never returned.
      size_t need = offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) + layout.entries.size() * sizeof(PARTITION_INFORMATION);
      if (!out || outLength < need) return STATUS_BUFFER_TOO_SMALL;
      std::memset(out, 0, need);
      auto* r = static_cast<DRIVE_LAYOUT_INFORMATION*>(out);
      r->PartitionCount = static_cast<ULONG>(layout.entries.size());
      r->Signature = layout.signature;
      for (size_t i = 0; i < layout.entries.size(); ++i) {
        const LayoutEntry& e = layout.entries[i];
        PARTITION_INFORMATION p{};
        p.StartingOffset.QuadPart = static_cast<LONGLONG>(e.startingOffset);
        p.PartitionLength.QuadPart = static_cast<LONGLONG>(e.partitionLength);
        p.HiddenSectors = e.hiddenSectors;
        p.PartitionNumber = e.partitionNumber;
        p.PartitionType = e.type;
        p.BootIndicator = e.bootIndicator ? TRUE : FALSE;
        p.RecognizedPartition = e.recognized ? TRUE : FALSE;
        p.RewritePartition = FALSE;
        // Entries are placed by byte offset because the array is declared with a single element
        // and more usually follow it.
        std::memcpy(static_cast<char*>(out) + offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) + i * sizeof p, &p,
                    sizeof p);
      }
      SetIosb(iosb, STATUS_SUCCESS, need);
      return STATUS_SUCCESS;
    }
    case IOCTL_DISK_GET_PARTITION_INFO: {
      if (!out || outLength < sizeof(PARTITION_INFORMATION)) return STATUS_BUFFER_TOO_SMALL;
      PARTITION_INFORMATION p{};
      // A volume or a partition has a letter or a nonzero base, and is found again in the layout
      // by where it starts. A whole drive has neither.
      if (dev.letter || dev.base) {
        LayoutEntry e;
        if (!FindLayoutEntry(dev.disk, 0, dev.base, e)) return STATUS_INVALID_DEVICE_REQUEST;
        p.StartingOffset.QuadPart = static_cast<LONGLONG>(e.startingOffset);
        p.PartitionLength.QuadPart = static_cast<LONGLONG>(e.partitionLength);
        p.HiddenSectors = e.hiddenSectors;
        p.PartitionNumber = e.partitionNumber;
        p.PartitionType = e.type;
        p.BootIndicator = e.bootIndicator ? TRUE : FALSE;
        p.RecognizedPartition = TRUE;
      } else {
        // The whole drive answers as partition 0 covering the disk.
        p.PartitionLength.QuadPart = static_cast<LONGLONG>(dev.length);
      }
      std::memcpy(out, &p, sizeof p);
      SetIosb(iosb, STATUS_SUCCESS, sizeof p);
      return STATUS_SUCCESS;
    }
    case IOCTL_DISK_GET_LENGTH_INFO: {
      if (!out || outLength < sizeof(GET_LENGTH_INFORMATION)) return STATUS_BUFFER_TOO_SMALL;
      GET_LENGTH_INFORMATION r{};
      r.Length.QuadPart = static_cast<LONGLONG>(dev.length);
      std::memcpy(out, &r, sizeof r);
      SetIosb(iosb, STATUS_SUCCESS, sizeof r);
      return STATUS_SUCCESS;
    }
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

// Serves the console driver. Each input byte is converted from the 8-bit code page to UTF-16 and
// then to UTF-8 for the screen. The count reported is that of the input bytes: a single 0xE9 shows
// as two UTF-8 bytes but reports 1.
NTSTATUS ConioIoctl(ConioObject& conio, PIO_STATUS_BLOCK iosb, ULONG code, PVOID in, ULONG inLength) {
  switch (code) {
    case IOCTL_CONIO_WRITE: {
      if (!in && inLength) return STATUS_INVALID_PARAMETER;
      std::u16string wide;
      for (ULONG i = 0; i < inLength; ++i) wide += PlatAnsiToWide(static_cast<const unsigned char*>(in)[i]);
      ShowOnScreen(Utf8Of(wide));
      SetIosb(iosb, STATUS_SUCCESS, inLength);
      return STATUS_SUCCESS;
    }
    case IOCTL_CONIO_ATTACH:
      conio.attached = true;
      SetIosb(iosb, STATUS_SUCCESS, 0);
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

}  // namespace ntsim::kernel

using namespace ntsim::kernel;

// The event, APC and context arguments are ignored, and the request is complete on return. Only
// raw devices pass through the fault check and the event log here; keyboard and console requests
// go straight to their handlers.
NTSTATUS NTAPI NtDeviceIoControlFile(HANDLE FileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                                     ULONG IoControlCode, PVOID InputBuffer, ULONG InputBufferLength,
                                     PVOID OutputBuffer, ULONG OutputBufferLength) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  NTSTATUS st;
  switch (object->kind) {
    case ObjKind::Keyboard:
      return KeyboardIoctl(static_cast<KeyboardObject&>(*object), IoStatusBlock, IoControlCode, InputBuffer,
                           InputBufferLength, OutputBuffer, OutputBufferLength);
    case ObjKind::Conio:
      return ConioIoctl(static_cast<ConioObject&>(*object), IoStatusBlock, IoControlCode, InputBuffer,
                        InputBufferLength);
    case ObjKind::RawDevice: {
      auto& dev = static_cast<RawDeviceObject&>(*object);
      ntsim::FaultHit hit = M()->CheckFault(ntsim::FaultOp::Ioctl, dev.ntNameUtf8, IoControlCode);
      // An injected error takes the place of the control code, which then does not run. A short
      // fault has no meaning for a control code and is ignored.
      st = hit.hit && !hit.isShort ? hit.status : DiskIoctl(dev, IoStatusBlock, IoControlCode, OutputBuffer,
                                                            OutputBufferLength);
      LogEvent("ioctl", dev.ntNameUtf8 + " " + HexN(IoControlCode) + " status=" + Hex32(static_cast<uint32_t>(st)));
      return st;
    }
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

// Accepts four volume control codes and changes no device state for them: a lock or dismount
// yields a status and a log line, nothing more. Unknown codes are refused but still logged,
// without a word for the operation.
NTSTATUS NTAPI NtFsControlFile(HANDLE FileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                               ULONG FsControlCode, PVOID, ULONG, PVOID, ULONG) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (object->kind != ObjKind::RawDevice) return STATUS_INVALID_DEVICE_REQUEST;
  auto& dev = static_cast<RawDeviceObject&>(*object);
  const char* what = FsControlCode == FSCTL_LOCK_VOLUME              ? "lock"
                     : FsControlCode == FSCTL_UNLOCK_VOLUME          ? "unlock"
                     : FsControlCode == FSCTL_DISMOUNT_VOLUME        ? "dismount"
                     : FsControlCode == FSCTL_ALLOW_EXTENDED_DASD_IO ? "extended-io"
                                                                     : nullptr;
  NTSTATUS st = what ? STATUS_SUCCESS : STATUS_INVALID_DEVICE_REQUEST;
  if (what) {
    ntsim::FaultHit hit = M()->CheckFault(ntsim::FaultOp::Ioctl, dev.ntNameUtf8, FsControlCode);
    if (hit.hit && !hit.isShort) st = hit.status;
  }
  LogEvent("fsctl", dev.ntNameUtf8 + " " + HexN(FsControlCode) + (what ? std::string(" ") + what : std::string()) +
                        " status=" + Hex32(static_cast<uint32_t>(st)));
  // The status block is left as it was on failure, in line with the other raw device calls.
  if (NT_SUCCESS(st)) SetIosb(IoStatusBlock, st, 0);
  return st;
}
