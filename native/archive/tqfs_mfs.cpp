// The object table: adding and measuring objects, finalizing the tree, releasing the table.
#include "native/archive/tqfs_mfs.h"

#include <cstddef>
#include <cstring>

#include "native/archive/tqfs_names.h"
#include "native/archive/tqfs_props.h"
#include "native/archive/tqfs_ring.h"
#include "native/archive/tqfs_status.h"
#include "native/env/env.h"
#include "platform/nt/ntdisk.h"

namespace {

// Builds the table of the objects that go into an archive and turns the flat list into a tree. A
// new table gets the root as entry 0; MFSAddObject then classifies a name, measures the object
// through the system and appends an entry with the result as property "0". MFSBuildTree links the
// entries to their parents by comparing names and works out the record size, after which
// MFSAggregate carries sizes, times and child counts up to the root. The flag bFinal joins the
// stages: while it is set, nothing can be added or changed.
const WCHAR kDriveName[] = u"PHYSICALDRIVE";
// Thirteen characters of two bytes each, without the terminator, so that a name with a number
// behind the prefix matches too.
const ULONG kDriveNameBytes = 26;
const WCHAR kInfoName[] = u"0";

// Lengths of a counted string are in bytes: 2 for the one character, 4 with its terminator. The
// buffer is the static text, so the result must not be freed.
UNICODE_STRING InfoPropertyName() {
  UNICODE_STRING s;
  s.Buffer = (PWSTR)kInfoName;
  s.Length = 2;
  s.MaximumLength = 4;
  return s;
}

bool IsUpperLetter(WCHAR c) { return c >= u'A' && c <= u'Z'; }

enum NameClass { kPartition, kDrive, kVolumeRoot, kRoot, kPath };

// Tells the form of a name from its byte length and its first characters: "PHYSICALDRIVE0" is a
// drive, "C:" a partition, "C:\" a volume root, "\" the root, and "C:\dir" a path. The comparisons
// are case-sensitive, so "c:" ends up as a path.
NameClass Classify(PCUNICODE_STRING name) {
  const WCHAR* t = name->Buffer;
  // A name shorter than the drive prefix is never compared over its length.
  if (name->Length >= kDriveNameBytes && memcmp(t, kDriveName, kDriveNameBytes) == 0) return kDrive;
  // The length is tested first, so that no character is read beyond the end of a short name.
  if (name->Length == 4 && IsUpperLetter(t[0]) && t[1] == u':') return kPartition;
  if (name->Length == 6 && IsUpperLetter(t[0]) && t[1] == u':' && t[2] == u'\\') return kVolumeRoot;
  if (name->Length == 2 && t[0] == u'\\') return kRoot;
  return kPath;
}

// A whole drive to its last byte: the disk-length query, or the end of its last partition when
// that lies further (the geometry leaves out the last partial cylinder).
bool MeasureDrive(HANDLE device, ULONGLONG* size) {
  GET_LENGTH_INFORMATION length;
  memset(&length, 0, sizeof(length));
  ULONG returned = 0;
  // This query is required; the layout query below may fail, and the length found here then stands
  // alone.
  if (!NT_SUCCESS(EnvDeviceIoControl(device, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &length, sizeof(length),
                                     &returned, 0)))
    return false;
  ULONGLONG end = (ULONGLONG)length.Length.QuadPart;
  constexpr ULONG kSlots = 128;
  UCHAR layout[offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) + kSlots * sizeof(PARTITION_INFORMATION)];
  memset(layout, 0, sizeof(layout));
  if (NT_SUCCESS(EnvDeviceIoControl(device, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, layout, sizeof(layout),
                                    &returned, 0))) {
    // The partition count is the first field of the layout structure.
    ULONG count;
    memcpy(&count, layout, sizeof(count));
    // The count comes from the device, while the buffer has 128 slots, so both limit the loop.
    for (ULONG i = 0; i < count && i < kSlots; ++i) {
      // The entry is copied out because a byte array need not be aligned for its 64-bit fields.
      PARTITION_INFORMATION entry;
      memcpy(&entry, layout + offsetof(DRIVE_LAYOUT_INFORMATION, PartitionEntry) + i * sizeof(entry), sizeof(entry));
      const ULONGLONG entryEnd = (ULONGLONG)entry.StartingOffset.QuadPart + (ULONGLONG)entry.PartitionLength.QuadPart;
      // Slots of length 0 are skipped. With a disk length of 1000, a partition that starts at 900
      // and is 200 long moves the end to 1100.
      if (entry.PartitionLength.QuadPart > 0 && entryEnd > end) end = entryEnd;
    }
  }
  *size = end;
  return true;
}

// Size of a partition or a whole drive; 0x8BCE0001 after the warning when it cannot be had.
TQFS_STATUS MeasureDevice(PCWSTR path, bool drive, ULONGLONG* size) {
  HANDLE device = TQFS_NO_HANDLE;
  if (!NT_SUCCESS(EnvDeviceOpenW(path, &device))) {
    EnvPrintf("WARNING: \"%s\": partition (or hard drive) not found and can't be backed up.\n\r",
              TQFSPrintablePath(path));
    return TQFS_STATUS_FILE_NOT_INCLUDED;
  }
  // From here on the device is open: failures are kept in result rather than returned, so that
  // each path reaches the close.
  TQFS_STATUS result = TQFS_STATUS_OK;
  if (drive) {
    if (!MeasureDrive(device, size)) {
      EnvPrintf("WARNING: \"%s\": hard drive info could not be retrieved and hard drive is not backed up.\n\r",
                TQFSPrintablePath(path));
      result = TQFS_STATUS_FILE_NOT_INCLUDED;
    }
  } else {
    UCHAR info[32];
    memset(info, 0, sizeof(info));
    if (NT_SUCCESS(TQFSGetPartitionInfo(device, info))) {
      LONGLONG length;
      // The partition length is the second 64-bit field of the structure, after the starting
      // offset, hence byte 8.
      memcpy(&length, info + 8, sizeof(length));
      *size = (ULONGLONG)length;
    } else {
      EnvPrintf("WARNING: \"%s\": partition info could not be retrieved and partition is not backed up.\n\r",
                TQFSPrintablePath(path));
      result = TQFS_STATUS_FILE_NOT_INCLUDED;
    }
  }
  EnvDeviceClose(device);
  return result;
}

// A file or directory, described by the first entry of a directory search on its path.
TQFS_STATUS MeasurePath(PCWSTR path, PTQFS_OBJECT_INFO info) {
  EnvFindData data;
  memset(&data, 0, sizeof(data));
  EnvFindHandle* search = ENV_FIND_INVALID;
  const NTSTATUS status = EnvFindFirstW(path, &search, &data, sizeof(data));
  // A successful status alone is not enough: the search handle must be a real one too before it is
  // closed and its data used.
  if (!NT_SUCCESS(status) || search == nullptr || search == ENV_FIND_INVALID) {
    EnvPrintf("WARNING: \"%s\": file not found and can't be backuped.\n\r", TQFSPrintablePath(path));
    return TQFS_STATUS_FILE_NOT_INCLUDED;
  }
  // The first entry is already in data, so the search can end before the fields are copied.
  EnvFindClose(search);
  info->ulAttributes = data.FileAttributes;
  info->llCreationTime = data.CreationTime.QuadPart;
  info->llLastAccessTime = data.LastAccessTime.QuadPart;
  info->llLastWriteTime = data.LastWriteTime.QuadPart;
  info->llChangeTime = data.ChangeTime.QuadPart;
  info->ullSize = (ULONGLONG)data.EndOfFile.QuadPart;
  // Bit 0x10 is the directory attribute. It decides whether the entry can later become a parent,
  // because the directory kind has the container bit and the file kind has not.
  info->ulKind = (data.FileAttributes & 0x10u) ? TQFS_OBJECT_DIRECTORY : TQFS_OBJECT_FILE;
  return TQFS_STATUS_OK;
}

// Room for one more entry; the growth is computed in 64 bits and capped.
TQFS_STATUS Grow(PMFS table) {
  // A full table grows by 4096 entries: capacity 0 becomes 4096, then 8192, up to the cap of
  // 8388608.
  if (table->ulCount < table->ulCapacity) return TQFS_STATUS_OK;
  const ULONGLONG capacity = (ULONGLONG)table->ulCapacity + MFS_GROWTH;
  if (capacity > MFS_MAX_ENTRIES) return TQFS_STATUS_NO_MEMORY;
  const ULONGLONG oldBytes = (ULONGLONG)table->ulCapacity * sizeof(MFS_ENTRY);
  const ULONGLONG newBytes = capacity * sizeof(MFS_ENTRY);
  // Checked before the sizes are cast to 32 bits for the allocator.
  if (newBytes > ENV_MEM_MAX_SIZE) return TQFS_STATUS_NO_MEMORY;
  PVOID grown = nullptr;
  // The first growth has no block to resize and allocates one. Both ways ask for zeroed memory.
  if (table->pEntries == nullptr) {
    grown = EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, (ULONG)newBytes);
  } else if (EnvMemRealloc(TQFS_HEAP, table->pEntries, (ULONG)oldBytes, &grown, (ULONG)newBytes, ENV_MEM_ZERO) ==
             0) {
    grown = nullptr;
  }
  if (grown == nullptr) return TQFS_STATUS_NO_MEMORY;
  // The table takes the new block and capacity only once the allocation has succeeded. The array
  // may have moved, so a pointer to an entry must not be kept across an add.
  table->pEntries = (PMFS_ENTRY)grown;
  table->ulCapacity = (ULONG)capacity;
  return TQFS_STATUS_OK;
}

// Makes an owned, terminated copy. An odd byte length is rounded down to whole characters: 7
// becomes 6, in a buffer of 8 bytes. MaximumLength must still fit 16 bits, which the length check
// in MFSAddObject ensures.
bool CopyName(PUNICODE_STRING out, PCUNICODE_STRING in) {
  const ULONG length = in->Length & ~1u;
  PWSTR buffer = (PWSTR)EnvMemAlloc(TQFS_HEAP, 0, length + 2);
  if (buffer == nullptr) return false;
  memcpy(buffer, in->Buffer, length);
  // The memory was not requested zeroed, so the terminator is written here.
  buffer[length / 2] = 0;
  out->Buffer = buffer;
  out->Length = (USHORT)length;
  out->MaximumLength = (USHORT)(length + 2);
  return true;
}

// An entry without object information yields 0, which lacks the container bit, so MFSBuildTree
// does not pick it as a parent by name.
ULONG KindOf(PMFS_ENTRY entry) {
  const PTQFS_OBJECT_INFO info = MFSObjectInfo(entry);
  return info == nullptr ? 0 : info->ulKind;
}

}  // namespace

// Looks at the first record in the set's buffer and checks its size and name before giving out a
// pointer to the value. The pointer leads into the set itself: writing through it changes the
// stored property, and adding or deleting properties makes it stale.
PTQFS_OBJECT_INFO MFSObjectInfo(PMFS_ENTRY entry) {
  if (entry == nullptr || entry->Properties.ulCount == 0 || entry->Properties.Records.pData == nullptr)
    return nullptr;
  // Only a whole property "0" is handed out: when the first record is another one (a caller set
  // "0" again, which puts the new record last), reading 72 bytes of it could run past its value.
  const UCHAR* record = entry->Properties.Records.pData;
  // That is 10 fixed bytes, 2 for the name and 72 for the value: 84 in all.
  const ULONG infoRecord = TQFS_PROPERTY_FIXED_SIZE + 2 + (ULONG)sizeof(TQFS_OBJECT_INFO);
  ULONG size = 0;
  WCHAR name[2] = {0, 0};
  // With fewer bytes than one whole record, the two copies below could read past the data.
  if (entry->Properties.Records.ulUsed < infoRecord) return nullptr;
  memcpy(&size, record, sizeof(size));
  memcpy(name, record + TQFS_PROPERTY_HEAD_SIZE, sizeof(name));
  if (size != infoRecord || name[0] != u'0' || name[1] != 0) return nullptr;
  return (PTQFS_OBJECT_INFO)TQFSPropRecordValue(record, 0);
}

// The ring counts bytes and an index takes 4, so 12 bytes mean three children.
ULONG MFSChildCount(PMFS_ENTRY entry) { return entry->Children.ulUsed / sizeof(ULONG); }

// There is no range check: k must be below MFSChildCount.
ULONG MFSChildAt(PMFS_ENTRY entry, ULONG k) {
  // Children are only appended, so they lie from offset 0 of the ring's buffer.
  ULONG index;
  memcpy(&index, entry->Children.pData + (ULONGLONG)k * sizeof(ULONG), sizeof(index));
  return index;
}

// Under "C:\dir" (12 bytes) the name "C:\dir\a.txt" is stored from byte 14, as "a.txt". Under
// "C:\" the backslash already belongs to the parent, so the offset is 6. The root and its direct
// children keep their full names.
ULONG MFSStoredNameOffset(PMFS table, ULONG index) {
  const MFS_ENTRY& entry = table->pEntries[index];
  if (index == 0 || entry.ulParent == 0) return 0;
  const UNICODE_STRING& parent = table->pEntries[entry.ulParent].Name;
  ULONG offset = parent.Length + (EndsWithBackslash(parent) ? 0u : 2u);
  // The limit keeps the subtraction of this offset from the name length, done in MFSBuildTree,
  // from wrapping below zero.
  return offset > entry.Name.Length ? entry.Name.Length : offset;
}

// The status of the device control is passed on unchanged, so MeasureDevice can test it with
// NT_SUCCESS.
TQFS_STATUS TQFSGetPartitionInfo(HANDLE device, PVOID buffer32) {
  ULONG returned = 0;
  return (TQFS_STATUS)EnvDeviceIoControl(device, IOCTL_DISK_GET_PARTITION_INFO, nullptr, 0, buffer32, 32,
                                         &returned, 0);
}

// The root has to be the first object added: index 0 serves as the parent of top-level entries and
// as the end of the parent search.
PMFS MFSCreate(void) {
  PMFS table = (PMFS)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, sizeof(MFS));
  if (table == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
    return nullptr;
  }
  static const WCHAR kRoot[] = u"\\";
  UNICODE_STRING root;
  root.Buffer = (PWSTR)kRoot;
  root.Length = 2;
  root.MaximumLength = 4;
  const TQFS_STATUS status = MFSAddObject(table, &root, TRUE);
  if (TQFS_FAILED(status)) {
    MFSFree(table);
    // Set after the clean-up, because a failed add may have gone through TQFSPropClear, which sets
    // the last status to OK.
    TQFSSetLastStatus(status);
    return nullptr;
  }
  return table;
}

// Works in two stages: the object is measured into a local structure first, and only then is the
// table touched. An object that cannot be measured therefore leaves no entry. The new slot counts
// as an entry only when ulCount goes up at the very end.
TQFS_STATUS MFSAddObject(PMFS table, PCUNICODE_STRING name, BOOLEAN query) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  if (name == nullptr || name->Buffer == nullptr) return TQFS_STATUS_NO_PARAMETER;
  if (table->bFinal) return TQFS_STATUS_MFS_FINALIZED;
  // The engine puts "\??\" in front and a terminator behind: that must still fit 16 bits.
  if ((ULONG)name->Length + 8u + 2u > 0xFFFFu || name->Length == 0) return TQFS_STATUS_BAD_NAME;

  TQFS_OBJECT_INFO info;
  memset(&info, 0, sizeof(info));
  // Without query nothing is measured and no property "0" is made; MFSObjectInfo then returns null
  // unless the caller sets one.
  if (query) {
    const NameClass nameClass = Classify(name);
    // The two kinds of root are not looked up on the system. They start with size 0 and the
    // directory attribute, and MFSAggregate fills in the rest from their children.
    if (nameClass == kRoot || nameClass == kVolumeRoot) {
      info.ulKind = nameClass == kRoot ? TQFS_OBJECT_ROOT : TQFS_OBJECT_VOLUME_ROOT;
      info.ulAttributes = 0x10;
    } else {
      // The path may lie in the engine's shared buffer, valid until the next TQFSNtPath call. A
      // name that begins with a backslash is used as it is, so its buffer must be terminated.
      PCWSTR path = TQFSNtPath(name);
      if (path == nullptr) return TQFSGetLastStatus();
      TQFS_STATUS status;
      if (nameClass == kPartition || nameClass == kDrive) {
        status = MeasureDevice(path, nameClass == kDrive, &info.ullSize);
        info.ulKind = nameClass == kDrive ? TQFS_OBJECT_PHYSICAL_DRIVE : TQFS_OBJECT_PARTITION;
      } else {
        status = MeasurePath(path, &info);
      }
      if (TQFS_FAILED(status)) return status;
    }
  }

  if (TQFS_FAILED(Grow(table))) return TQFS_STATUS_NO_MEMORY;
  // The reference is taken after Grow, which can move the array. The slot is cleared so that its
  // rings and links start out empty.
  MFS_ENTRY& entry = table->pEntries[table->ulCount];
  memset(&entry, 0, sizeof(entry));
  if (!CopyName(&entry.Name, name)) return TQFS_STATUS_NO_MEMORY;
  if (query) {
    const UNICODE_STRING infoName = InfoPropertyName();
    // As the first property of an empty set it lands at offset 0, where MFSObjectInfo expects it.
    const TQFS_STATUS status = TQFSPropAddBinary(&entry.Properties, &infoName, &info, sizeof(info), TRUE);
    if (TQFS_FAILED(status)) {
      // Nothing of a half-made entry stays behind.
      TQFSPropClear(&entry.Properties);
      EnvStringFree(&entry.Name);
      memset(&entry, 0, sizeof(entry));
      return status;
    }
  }
  table->ulCount++;
  return TQFS_STATUS_OK;
}

// Works on the entry added last, so an object's properties must be set before the next object is
// added. An empty table gives the same status as a finalized one.
TQFS_STATUS MFSSetObjectString(PMFS table, PCUNICODE_STRING name, PCUNICODE_STRING value, BOOLEAN engine) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  if (table->ulCount == 0 || table->bFinal) return TQFS_STATUS_MFS_FINALIZED;
  return TQFSPropAddString(&table->pEntries[table->ulCount - 1].Properties, name, value, engine);
}

// Setting "0" again deletes the old record and appends the new one at the end. MFSObjectInfo then
// finds it only if no other record stands before it and the value is 72 bytes long.
TQFS_STATUS MFSSetObjectBinary(PMFS table, PCUNICODE_STRING name, const VOID* data, ULONG length,
                               BOOLEAN engine) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  if (table->ulCount == 0 || table->bFinal) return TQFS_STATUS_MFS_FINALIZED;
  return TQFSPropAddBinary(&table->pEntries[table->ulCount - 1].Properties, name, data, length, engine);
}

TQFS_STATUS MFSFinalize(PMFS table) { return MFSBuildTree(table); }

// Takes the tree apart but keeps names and properties. Clearing bFinal opens the table for adds
// again.
VOID MFSResetLinks(PMFS table) {
  if (table == nullptr) return;
  for (ULONG i = 0; i < table->ulCount; i++) {
    table->pEntries[i].ulParent = 0;
    table->pEntries[i].ulPosition = 0;
    TQFSRingFree(&table->pEntries[i].Children);
  }
  table->bFinal = 0;
}

// Each entry looks for its parent among the entry before it and that entry's ancestors, so a
// directory must be added before its contents and the contents must follow it without a break.
// After "C:\a", "D:\x", "C:\a\z" the last one hangs under the root, because the search starts at
// "D:\x" and goes straight up from there.
TQFS_STATUS MFSBuildTree(PMFS table) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  if (table->bFinal) return TQFS_STATUS_OK;
  if (table->ulCount == 0) return TQFS_STATUS_MFS_CORRUPT;
  // Links left by an earlier attempt would otherwise stay in the children lists and be appended a
  // second time. The call also clears bFinal, so the flag is set after it.
  MFSResetLinks(table);
  table->bFinal = 1;

  PMFS_ENTRY entries = table->pEntries;
  // Each entry takes 10 bytes plus its stored name and its property records. The sum is kept in 64
  // bits so that it cannot wrap before the check below.
  ULONGLONG serialized = 10ull + entries[0].Name.Length + entries[0].Properties.Records.ulUsed;
  for (ULONG i = 1; i < table->ulCount; i++) {
    const UNICODE_STRING& name = entries[i].Name;
    // With "C:\a", "C:\a\b", "C:\a\b\x" as entries 1 to 3, "C:\a\y" tries 3, which is a file, then
    // 2, which differs, and stops at 1. Parents have lower indices than their children, so the
    // climb ends at 0 at the latest.
    ULONG p = i - 1;
    while (p != 0) {
      const UNICODE_STRING& candidate = entries[p].Name;
      // A match needs a container whose whole name begins this one and ends at a path boundary:
      // "C:\a" is no parent of "C:\ab", since a "b" follows instead of a backslash. "C:\" brings
      // its own backslash. Names of up to two characters are passed over.
      if (candidate.Length > 4 && (KindOf(&entries[p]) & TQFS_OBJECT_CONTAINER) != 0 &&
          candidate.Length <= name.Length && memcmp(candidate.Buffer, name.Buffer, candidate.Length) == 0 &&
          ((candidate.Length < name.Length && name.Buffer[candidate.Length / 2] == u'\\') ||
           EndsWithBackslash(candidate)))
        break;
      p = entries[p].ulParent;
    }
    entries[i].ulParent = p;
    // The count is read before the append, so it is the place the entry is about to take.
    entries[i].ulPosition = MFSChildCount(&entries[p]);
    const ULONG child = i;
    const TQFS_STATUS status = TQFSRingAppend(&entries[p].Children, &child, sizeof(child));
    if (TQFS_FAILED(status)) {
      table->bFinal = 0;
      return status;
    }
    // The offset depends on ulParent, which must be set by now. "C:\a\y" under "C:\a" adds 10
    // bytes, 2 for "y" and its property records.
    serialized += 10ull + (name.Length - MFSStoredNameOffset(table, i)) + entries[i].Properties.Records.ulUsed;
  }
  // The record length is a 32-bit field: a bigger table cannot be written.
  if (serialized > 0xFFFFFFFFull) {
    table->bFinal = 0;
    return TQFS_STATUS_NO_MEMORY;
  }
  table->ulSerializedSize = (ULONG)serialized;
  // The sums are written into existing records of fixed length, so the size worked out above stays
  // right.
  const TQFS_STATUS status = MFSAggregate(table, 0);
  if (TQFS_FAILED(status)) table->bFinal = 0;
  return status;
}

TQFS_STATUS MFSAggregate(PMFS table, ULONG index) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  if (index >= table->ulCount) return TQFS_STATUS_FILE_INDEX;
  PMFS_ENTRY entries = table->pEntries;
  // Depth first without recursion: the subtree in pre-order, then summed from its end, so that
  // every child is complete before its parent takes it over.
  TQFS_RING order{};
  TQFS_RING stack{};
  // The ring serves as a stack here: appends push at its end, and a pop moves the end back by one
  // index.
  TQFS_STATUS status = TQFSRingAppend(&stack, &index, sizeof(index));
  while (TQFS_SUCCESS(status) && stack.ulUsed != 0) {
    ULONG e;
    stack.ulUsed -= sizeof(ULONG);
    memcpy(&e, stack.pData + stack.ulUsed, sizeof(e));
    // The write position must follow the reduced byte count, or the next push would leave a gap.
    stack.ulWritePos = stack.ulUsed;
    status = TQFSRingAppend(&order, &e, sizeof(e));
    const ULONG children = MFSChildCount(&entries[e]);
    // Pushed from last to first, so that the first child is popped first and the order list keeps
    // the children in index order.
    for (ULONG k = children; k-- > 0 && TQFS_SUCCESS(status);) {
      const ULONG c = MFSChildAt(&entries[e], k);
      status = TQFSRingAppend(&stack, &c, sizeof(c));
    }
  }
  // Appends happen only in the loop above. If one fails, this loop is skipped and no entry is left
  // with half its sums.
  for (ULONG n = order.ulUsed / sizeof(ULONG); TQFS_SUCCESS(status) && n-- > 0;) {
    ULONG e;
    memcpy(&e, order.pData + (ULONGLONG)n * sizeof(ULONG), sizeof(e));
    const PTQFS_OBJECT_INFO info = MFSObjectInfo(&entries[e]);
    const ULONG children = MFSChildCount(&entries[e]);
    // A leaf keeps its measured values.
    if (info == nullptr || children == 0) continue;
    for (ULONG k = 0; k < children; k++) {
      const PTQFS_OBJECT_INFO child = MFSObjectInfo(&entries[MFSChildAt(&entries[e], k)]);
      if (child == nullptr) continue;
      // A volume root is left out of both child counters, but its size and times still go into the
      // parent.
      if (child->ulKind != TQFS_OBJECT_VOLUME_ROOT) {
        if (child->ulKind & TQFS_OBJECT_CONTAINER)
          info->ulContainerChildren++;
        else
          info->ulOtherChildren++;
      }
      // Added to what the entry already holds, so a second run over the same entries would count
      // the children twice. While bFinal is set, MFSBuildTree returns before it gets here.
      info->ullSize += child->ullSize;
      if (child->llLastAccessTime > info->llLastAccessTime) info->llLastAccessTime = child->llLastAccessTime;
      if (child->llLastWriteTime > info->llLastWriteTime) info->llLastWriteTime = child->llLastWriteTime;
    }
    // The range of volumes and disks starts where the first child's does and ends where the last
    // child's does; the children between are not looked at. This relies on the list being in index
    // order.
    const PTQFS_OBJECT_INFO first = MFSObjectInfo(&entries[MFSChildAt(&entries[e], 0)]);
    const PTQFS_OBJECT_INFO last = MFSObjectInfo(&entries[MFSChildAt(&entries[e], children - 1)]);
    if (first != nullptr) {
      info->ulFirstVolume = first->ulFirstVolume;
      info->ulFirstDisk = first->ulFirstDisk;
    }
    if (last != nullptr) {
      info->ulLastVolume = last->ulLastVolume;
      info->ulLastDisk = last->ulLastDisk;
    }
  }
  TQFSRingFree(&order);
  TQFSRingFree(&stack);
  return status;
}

// Frees what the entries own before the array that holds them: the children lists through
// MFSResetLinks, then names and properties. The table pointer is invalid afterwards.
TQFS_STATUS MFSFree(PMFS table) {
  if (table == nullptr) return TQFS_STATUS_NO_MFS;
  MFSResetLinks(table);
  for (ULONG i = table->ulCount; i-- > 0;) {
    EnvStringFree(&table->pEntries[i].Name);
    TQFSPropClear(&table->pEntries[i].Properties);
  }
  // The array is still null when the very first growth failed in MFSCreate.
  if (table->pEntries != nullptr) EnvMemFree(TQFS_HEAP, table->pEntries);
  memset(table, 0, sizeof(*table));
  EnvMemFree(TQFS_HEAP, table);
  return TQFS_STATUS_OK;
}
