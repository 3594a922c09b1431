// The partition listing that "run.cmd" leaves in "RESULT.TXT".
#include "platform/win32/partition_listing.h"

#include "platform/win32/internal.h"
#include "platform/win32/shell.h"

namespace win32sim {
namespace {

// Writes a text listing of disks, partitions and drive letters to a fixed path on the machine.
// RunPartitionListing first looks for the script and succeeds without writing when it is absent;
// otherwise PartitionListing builds the whole text in memory and one write stores it.
const char16_t kScript[] = u"C:\\WINDOWS\\system32\\getpartitions.vbs";
const char16_t kResult[] = u"C:\\WINDOWS\\system32\\RESULT.TXT";
// What Windows names a disk drive of the machine.
const char kDiskCaption[] = "ZELSIM HARDDISK";

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
bool FileExists(const char16_t* path) {
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

}  // namespace

std::string PartitionListing(const ntsim::Machine& machine) {
  std::string out;
  for (uint32_t disk = 0; disk <= 9; ++disk) {
    if (!machine.FindDisk(disk)) continue;
    out += std::string(kDiskCaption) + "\r\n\\\\.\\PHYSICALDRIVE" + std::to_string(disk) + "\r\n";
    ntsim::DriveLayout layout;
    std::string error;
    // A disk whose layout cannot be read keeps its caption and device lines and just gets no
    // partition lines.
    if (!ntsim::ReadDriveLayout(machine.DiskImagePath(disk), layout, error)) continue;
    // WMI counts a disk's partitions from 0 in the platform's numbering order.
    for (const ntsim::LayoutEntry& e : layout.entries) {
      // Entries numbered 0 are skipped, which also keeps the unsigned subtraction below from
      // wrapping. Number 2 on disk 0 prints as "Disk #0, Partition #1".
      if (!e.recognized || e.partitionNumber == 0) continue;
      out += "Disk #" + std::to_string(disk) + ", Partition #" + std::to_string(e.partitionNumber - 1) + "\r\n";
      for (const ntsim::VolumeDesc& v : machine.Desc().volumes)
        if (v.kind == ntsim::VolumeKind::Disk && v.disk == disk && v.partition == e.partitionNumber)
          out += std::string(1, v.letter) + ":\r\n";
    }
  }
  return out;
}

bool RunPartitionListing() {
  ntsim::Machine* m = CurrentMachine();
  if (!m) return false;
  if (!FileExists(kScript)) return true;
  std::string text = PartitionListing(*m);
  // CREATE_ALWAYS replaces an earlier listing, and a share mode of 0 keeps others from opening the
  // file until it is closed.
  HANDLE h = CreateFileW(kResult, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  // Saved before CloseHandle, which may set the last error itself and hide why the write failed.
  DWORD error = GetLastError();
  CloseHandle(h);
  return ok ? TRUE : Fail(error);
}

}  // namespace win32sim
