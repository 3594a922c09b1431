// The image layout: volume descriptors, boot catalog, path table, directory
// record areas and the extent map that says where every sector comes from.
#include <cstring>

#include "native/cdfs/cdfs_gen.h"
#include "native/cdfs/cdfs_internal.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

namespace {

// State of one build; any failure leaves the record unbuilt.
struct CdfsBuild {
  // Once set it stays set for the whole build: later steps test it and do nothing, and
  // CdfsBuildImage then drops the partial layout.
  bool failed = false;
};

const char kBootId[] = "NATIVE CDFS GENERATOR";
const char kElTorito[] = "EL TORITO SPECIFICATION";

// Rounds up: 0 bytes take 0 sectors, 2048 take 1 and 2049 take 2. The 64-bit argument keeps sizes
// just below 4 GiB from wrapping when 2047 is added.
ULONG SectorsFor(ULONGLONG bytes) { return (ULONG)((bytes + CDFS_SECTOR_SIZE - 1) / CDFS_SECTOR_SIZE); }

}  // namespace

// The window and the remembered extent numbers refer to one particular extent map, so they must be
// forgotten whenever that map is dropped.
VOID CdfsResetReadState(CdfsInfo* Info) {
  if (Info->OpenFile != nullptr && Info->OpenFile != INVALID_HANDLE_VALUE) EnvFileClose(Info->OpenFile);
  Info->OpenFile = nullptr;
  Info->FileBufferOffset = CDFS_NONE;
  Info->LastExtent = CDFS_NONE;
  Info->LastCallbackExtent = CDFS_NONE;
}

// Takes the pointer's address so that it can be nulled, which makes dropping a layout twice
// harmless.
static VOID CdfsFreeBlock(PUCHAR* block) {
  if (*block != nullptr) EnvMemFree(CDFS_HEAP, *block);
  *block = nullptr;
}

// Runs before each build, after a failed one and from CdfsFree. Memory extents only borrow their
// bytes, so freeing the array frees no data; BootCode is kept because it belongs to the record and
// is needed by the next build.
VOID CdfsDropLayout(CdfsInfo* Info) {
  Info->Built = FALSE;
  CdfsResetReadState(Info);
  CdfsFreeBlock(&Info->Descriptors);
  CdfsFreeBlock(&Info->PathTable);
  CdfsFreeBlock(&Info->BootCatalog);
  if (Info->Extents != nullptr) EnvMemFree(CDFS_HEAP, Info->Extents);
  Info->Extents = nullptr;
  Info->ExtentCapacity = 0;
  Info->ExtentCount = 0;
  Info->PathTableCapacity = 0;
  Info->PathTableSectors = 0;
  Info->PathTableCursor = 0;
  Info->PathTableLba = 0;
  Info->NextDirectoryNumber = 0;
  Info->TotalSectors = 0;
  memset(Info->LevelFirst, 0, sizeof(Info->LevelFirst));
  memset(Info->LevelLast, 0, sizeof(Info->LevelLast));
  // Every slot: directories cut off by a replacement may still hold an area.
  for (ULONG i = 0; Info->Nodes != nullptr && i < Info->NodeCount; i++) {
    CdfsNode* node = &Info->Nodes[i];
    CdfsFreeBlock(&node->DirBuffer);
    node->DirCapacity = 0;
    node->DirCursor = 0;
    node->Lba = 0;
  }
}

// ---- extent map ----------------------------------------------------------------

static CdfsExtent* CdfsNewExtent(CdfsInfo* Info, CdfsBuild* Build, ULONG Sectors) {
  // Appends a run at the current end of the image. Since each run starts at TotalSectors, the map
  // has no gaps and its start sectors never decrease.
  if (Build->failed) return nullptr;
  if ((ULONGLONG)Info->TotalSectors + Sectors > 0xFFFFFFFFull) {
    Build->failed = true;  // sector numbers are 32-bit
    return nullptr;
  }
  // The capacity is 1024 or more here, as CdfsLayOut allocates the array first, so doubling works.
  // Growing may move the array: a returned extent must be filled in before the next one is added.
  if (Info->ExtentCount == Info->ExtentCapacity) {
    const ULONGLONG bytes = (ULONGLONG)Info->ExtentCapacity * 2 * sizeof(CdfsExtent);
    PVOID grown = nullptr;
    if (bytes > ENV_MEM_MAX_SIZE ||
        EnvMemRealloc(CDFS_HEAP, Info->Extents, Info->ExtentCapacity * (ULONG)sizeof(CdfsExtent), &grown,
                      (ULONG)bytes, ENV_MEM_ZERO) == 0) {
      Build->failed = true;
      return nullptr;
    }
    Info->Extents = (CdfsExtent*)grown;
    Info->ExtentCapacity *= 2;
  }
  CdfsExtent* extent = &Info->Extents[Info->ExtentCount++];
  memset(extent, 0, sizeof(*extent));
  // A run of 0 sectors is allowed: an empty file placed at sector 30 gets StartLba 30, and so does
  // the run after it.
  extent->StartLba = Info->TotalSectors;
  extent->SectorCount = Sectors;
  Info->TotalSectors += Sectors;
  return extent;
}

// Returns the run's first sector, and does so on failure as well, so callers must rely on
// Build->failed and not on the result. The bytes at Address are not copied and must outlive the
// layout.
static ULONG CdfsAddMemoryExtent(CdfsInfo* Info, CdfsBuild* Build, PVOID Address, ULONG Sectors) {
  const ULONG first = Info->TotalSectors;
  CdfsExtent* extent = CdfsNewExtent(Info, Build, Sectors);
  if (extent == nullptr) return first;
  extent->Kind = CDFS_EXTENT_MEMORY;
  extent->Data = Address;
  return first;
}

static ULONG CdfsAddFileExtent(CdfsInfo* Info, CdfsBuild* Build, ULONG Node) {
  const ULONG first = Info->TotalSectors;
  CdfsExtent* extent = CdfsNewExtent(Info, Build, SectorsFor(CdfsNodePtr(Info, Node)->Size));
  if (extent == nullptr) return first;
  extent->Kind = CDFS_EXTENT_FILE;
  // Stores the node's index in the pointer field, not an address; it has to be turned back with
  // CdfsNodePtr.
  extent->Data = (PVOID)(ULONG_PTR)Node;
  return first;
}

static ULONG CdfsAddCallbackExtent(CdfsInfo* Info, CdfsBuild* Build, ULONG Node) {
  const ULONG first = Info->TotalSectors;
  CdfsNode* node = CdfsNodePtr(Info, Node);
  const ULONG sectors = SectorsFor(node->Size);
  const PVOID context = node->CallbackContext;
  const CdfsReadCallback callback = node->Callback;
  CdfsExtent* extent = CdfsNewExtent(Info, Build, sectors);
  if (extent == nullptr) return first;
  // The context and callback are copied into the run, so it names its own data source, unlike a
  // disk file's run, which leads back to its node.
  extent->Kind = CDFS_EXTENT_CALLBACK;
  extent->Data = context;
  extent->Callback = callback;
  return first;
}

// ---- directory records ---------------------------------------------------------

static ULONG CdfsRecordLength(PCSTR Name) {
  // 33 fixed bytes and the name, padded to an even length: a 2-character name gives 35, hence 36,
  // and a 3-character name gives 36. The longest name, 221, gives 254, which still fits the
  // record's one-byte length field.
  const ULONG length = 33 + (ULONG)strlen(Name);
  return length + (length & 1);
}

// Where a record of Length bytes goes when the area is used up to Used: no
// record crosses a sector boundary.
static ULONG CdfsPlaceRecord(ULONG Used, ULONG Length) {
  // With Used 2000 and Length 60 the last byte would be 2059, in the next sector, so the record
  // moves to 2048. With Used 1988 it ends at 2047 and stays. The skipped bytes remain zero.
  const ULONG last = Used + Length - 1;
  if (Used / CDFS_SECTOR_SIZE != last / CDFS_SECTOR_SIZE) return last / CDFS_SECTOR_SIZE * CDFS_SECTOR_SIZE;
  return Used;
}

// Writes a child's record without its sector and size, which are not known yet; CdfsPlaceChild
// fills them in later. Serves as visitor for files and directories alike, so both are mixed in
// name order.
static VOID CdfsAppendRecord(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  CdfsBuild* build = (CdfsBuild*)Context;
  if (build->failed) return;
  CdfsNode* ParentNode = CdfsNodePtr(Info, Directory);
  CDFS_ASSERT(ParentNode->IsDirectory);
  const CdfsNode* child = CdfsNodePtr(Info, Child);
  const ULONG length = CdfsRecordLength(child->Name);
  // Twice the length covers the worst case: a gap before the next sector, which is shorter than
  // the record, plus the record itself. One doubling is enough, as the area has at least 2048
  // bytes and a record at most 254.
  if ((ULONGLONG)ParentNode->DirCursor + 2 * length > ParentNode->DirCapacity) {
    PVOID grown = nullptr;
    const ULONGLONG bytes = (ULONGLONG)ParentNode->DirCapacity * 2;
    if (bytes > ENV_MEM_MAX_SIZE || EnvMemRealloc(CDFS_HEAP, ParentNode->DirBuffer, ParentNode->DirCapacity, &grown,
                                                  (ULONG)bytes, ENV_MEM_ZERO) == 0) {
      build->failed = true;
      return;
    }
    ParentNode->DirBuffer = (PUCHAR)grown;
    ParentNode->DirCapacity = (ULONG)bytes;
  }
  const ULONG at = CdfsPlaceRecord(ParentNode->DirCursor, length);
  PUCHAR record = ParentNode->DirBuffer + at;
  const ULONG nameLength = (ULONG)strlen(child->Name);
  record[0] = (UCHAR)length;
  // Flag 2 marks a directory; the 1 stored at offset 28 is the volume sequence number.
  record[25] = child->IsDirectory ? 2 : 0;
  CdfsPutBoth16(record + 28, 1);
  record[32] = (UCHAR)nameLength;
  memcpy(record + 33, child->Name, nameLength);
  ParentNode->DirCursor = at + length;
}

// Builds one directory's record area and so fixes its size. The first 68 bytes are left free for
// "." and "..", which CdfsPlaceOneDirectory writes once sectors are known.
static VOID CdfsLayoutOneDirectory(CdfsInfo* Info, CdfsBuild* Build, ULONG Directory) {
  CdfsNode* dir = CdfsNodePtr(Info, Directory);
  dir->DirBuffer = (PUCHAR)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_SECTOR_SIZE);
  if (dir->DirBuffer == nullptr) {
    Build->failed = true;
    return;
  }
  dir->DirCapacity = CDFS_SECTOR_SIZE;
  dir->DirCursor = CDFS_DIR_FIRST_RECORD;
  CdfsForEachChild(Info, Directory, FALSE, CdfsAppendRecord, CdfsAppendRecord, Build);
  dir = CdfsNodePtr(Info, Directory);
  // Whole sectors: a cursor of 2100 gives 4096, and an empty directory, with its cursor at 68,
  // still takes 2048.
  dir->Size = SectorsFor(dir->DirCursor) * CDFS_SECTOR_SIZE;
}

static VOID CdfsLayoutDirectory(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  const ULONG ParentNodePtr = Directory;
  const CdfsNode* DirNode = CdfsNodePtr(Info, Child);
  // The ".." record and the path table both follow Parent, so it must agree with the child list
  // being walked.
  CDFS_ASSERT(ParentNodePtr == DirNode->Parent);
  CdfsLayoutOneDirectory(Info, (CdfsBuild*)Context, Child);
}

// ---- depth lists and path table ------------------------------------------------

namespace {
struct CdfsLevelWalk {
  CdfsBuild* build;
  ULONG depth;
};
}  // namespace

// Adds to the end of a list linked through NextSameLevel. Index 0 means an empty level or the end
// of a list, which works because slot 0 holds no directory.
static VOID CdfsAppendToLevel(CdfsInfo* Info, ULONG Depth, ULONG Directory) {
  CdfsNodePtr(Info, Directory)->NextSameLevel = 0;
  if (Info->LevelFirst[Depth] == 0) {
    Info->LevelFirst[Depth] = Directory;
  } else {
    CdfsNodePtr(Info, Info->LevelLast[Depth])->NextSameLevel = Directory;
  }
  Info->LevelLast[Depth] = Directory;
}

// Recurses by itself instead of using the Recurse option, because it has to know the depth.
// Appending during this walk orders each level by parent first, then by name: with A\X and B\W,
// level 2 reads X, W, as the path table requires.
static VOID CdfsLinkLevel(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  (void)Directory;
  const CdfsLevelWalk* walk = (const CdfsLevelWalk*)Context;
  const ULONG depth = walk->depth + 1;
  if (depth >= CDFS_LEVELS) {
    walk->build->failed = true;  // additions keep trees shallower; never reached
    return;
  }
  CdfsAppendToLevel(Info, depth, Child);
  CdfsLevelWalk inner = {walk->build, depth};
  CdfsForEachChild(Info, Child, FALSE, nullptr, CdfsLinkLevel, &inner);
}

static VOID CdfsLinkLevels(CdfsInfo* Info, CdfsBuild* Build) {
  memset(Info->LevelFirst, 0, sizeof(Info->LevelFirst));
  memset(Info->LevelLast, 0, sizeof(Info->LevelLast));
  CdfsAppendToLevel(Info, 0, CDFS_ROOT);
  CdfsLevelWalk walk = {Build, 0};
  CdfsForEachChild(Info, CDFS_ROOT, FALSE, nullptr, CdfsLinkLevel, &walk);
}

static ULONG CdfsPathNameLength(CdfsInfo* Info, ULONG Directory) {
  // The root's identifier in the path table is a single zero byte, not its stored name.
  return Directory == CDFS_ROOT ? 1 : (ULONG)strlen(CdfsNodePtr(Info, Directory)->Name);
}

static VOID CdfsAppendPathTableRecord(CdfsInfo* Info, CdfsBuild* Build, ULONG Directory) {
  const ULONG n = CdfsPathNameLength(Info, Directory);
  // A record takes 8 bytes, the name and perhaps a pad byte, so n + 10 is always enough room.
  if ((ULONGLONG)Info->PathTableCursor + n + 10 > Info->PathTableCapacity) {
    PVOID grown = nullptr;
    const ULONGLONG bytes = (ULONGLONG)Info->PathTableCapacity * 2;
    if (bytes > ENV_MEM_MAX_SIZE || EnvMemRealloc(CDFS_HEAP, Info->PathTable, Info->PathTableCapacity, &grown,
                                                  (ULONG)bytes, ENV_MEM_ZERO) == 0) {
      Build->failed = true;
      return;
    }
    Info->PathTable = (PUCHAR)grown;
    Info->PathTableCapacity = (ULONG)bytes;
  }
  CdfsNode* dir = CdfsNodePtr(Info, Directory);
  // Numbers start at 1 and follow the table's order. Levels are written from the top down, so the
  // parent already has its number when it is stored below; the root, its own parent, must be
  // numbered before that line for the same reason.
  dir->DirectoryNumber = Info->NextDirectoryNumber++;
  PUCHAR record = Info->PathTable + Info->PathTableCursor;
  record[0] = (UCHAR)n;
  CdfsPut16(record + 6, CdfsNodePtr(Info, dir->Parent)->DirectoryNumber);
  if (Directory != CDFS_ROOT) memcpy(record + 8, dir->Name, n);
  // Records are padded to an even length: names of 3 and 4 characters both take 12 bytes. The
  // sector field at offset 2 is left for CdfsFillPathTable.
  Info->PathTableCursor += 8 + n + (n & 1);
}

// First pass, which fixes the table's length. Directories lie behind the table in the image, so
// their sectors cannot be known until that length is.
static VOID CdfsWritePathTable(CdfsInfo* Info, CdfsBuild* Build) {
  Info->PathTable = (PUCHAR)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_INITIAL_PATH_TABLE);
  if (Info->PathTable == nullptr) {
    Build->failed = true;
    return;
  }
  Info->PathTableCapacity = CDFS_INITIAL_PATH_TABLE;
  Info->PathTableCursor = 0;
  Info->NextDirectoryNumber = 1;
  // A level without directories has none below it, so the first empty one ends the walk.
  for (ULONG depth = 0; depth < CDFS_LEVELS && Info->LevelFirst[depth] != 0 && !Build->failed; depth++)
    for (ULONG dir = Info->LevelFirst[depth]; dir != 0 && !Build->failed; dir = CdfsNodePtr(Info, dir)->NextSameLevel)
      CdfsAppendPathTableRecord(Info, Build, dir);
}

// Second pass over the path table: every record gets its directory's sector.
static VOID CdfsFillPathTable(CdfsInfo* Info) {
  // Repeats the walk and the record lengths of CdfsWritePathTable to find the same offsets; a
  // change to either must be made in both.
  Info->PathTableCursor = 0;
  for (ULONG depth = 0; depth < CDFS_LEVELS && Info->LevelFirst[depth] != 0; depth++)
    for (ULONG dir = Info->LevelFirst[depth]; dir != 0; dir = CdfsNodePtr(Info, dir)->NextSameLevel) {
      const ULONG n = CdfsPathNameLength(Info, dir);
      CdfsPut32(Info->PathTable + Info->PathTableCursor + 2, CdfsNodePtr(Info, dir)->Lba);
      Info->PathTableCursor += 8 + n + (n & 1);
    }
}

// ---- placing directories and files ---------------------------------------------

static VOID CdfsWriteDotRecord(PUCHAR Record, ULONG Lba, ULONG Size, UCHAR Name) {
  // Name is the one-byte identifier, 0 for "." and 1 for ".."; 33 fixed bytes and that byte make
  // 34, already even.
  Record[0] = CDFS_DOT_RECORD;
  CdfsPutBoth32(Record + 2, Lba);
  CdfsPutBoth32(Record + 10, Size);
  Record[25] = 2;
  CdfsPutBoth16(Record + 28, 1);
  Record[32] = 1;
  Record[33] = Name;
}

static VOID CdfsPlaceOneDirectory(CdfsInfo* Info, CdfsBuild* Build, ULONG Directory) {
  CdfsNode* dir = CdfsNodePtr(Info, Directory);
  // From here on the extent holds the address of DirBuffer, so the area must not be reallocated.
  // Later writes of file sectors and sizes go into this same memory and need no further step.
  dir->Lba = CdfsAddMemoryExtent(Info, Build, dir->DirBuffer, dir->Size / CDFS_SECTOR_SIZE);
  // The parent's sector is already set, since directories are placed before those inside them; the
  // root reads back the value just assigned to itself.
  const CdfsNode* parent = CdfsNodePtr(Info, dir->Parent);
  CdfsWriteDotRecord(dir->DirBuffer, dir->Lba, dir->Size, 0);
  CdfsWriteDotRecord(dir->DirBuffer + CDFS_DOT_RECORD, parent->Lba, parent->Size, 1);
}

static VOID CdfsPlaceDirectory(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  (void)Directory;
  CdfsPlaceOneDirectory(Info, (CdfsBuild*)Context, Child);
}

namespace {
struct CdfsFileWalk {
  CdfsBuild* build;
  bool callbacks;  // the pass of callback files, else of disk files
};
}  // namespace

// Advances the parent's cursor to the child's record, as the layout placed it.
static PUCHAR CdfsNextRecord(CdfsInfo* Info, ULONG Directory, ULONG Child) {
  // Recomputes where CdfsAppendRecord put the record instead of storing offsets. This holds only
  // if the cursor restarts at CDFS_DIR_FIRST_RECORD and every child is stepped over in the same
  // order.
  CdfsNode* parent = CdfsNodePtr(Info, Directory);
  const ULONG length = CdfsRecordLength(CdfsNodePtr(Info, Child)->Name);
  const ULONG at = CdfsPlaceRecord(parent->DirCursor, length);
  parent->DirCursor = at + length;
  return parent->DirBuffer + at;
}

// The size is taken at build time, so a file that changed after it was added is laid out with its
// size of now.
static VOID CdfsSizeDiskFile(CdfsInfo* Info, CdfsBuild* Build, ULONG Node) {
  CdfsNode* FileNode = CdfsNodePtr(Info, Node);
  CDFS_ASSERT(!FileNode->IsDirectory);
  ULONGLONG size = 0;
  EnvFileGetSizeByName(FileNode->SourcePath, &size);
  if (size == ~0ull) {
    // Gone since it was added: listed empty, and counted for the caller.
    FileNode->Size = 0;
    FileNode->ReadFailed = TRUE;
    Info->UnreadFileCount++;
  } else if (size > 0xFFFFFFFFull) {
    Build->failed = true;  // a 32-bit size field cannot describe it
    return;
  } else {
    FileNode->Size = (ULONG)size;
  }
  FileNode->Lba = CdfsAddFileExtent(Info, Build, Node);
}

static VOID CdfsPlaceChild(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  const CdfsFileWalk* walk = (const CdfsFileWalk*)Context;
  if (walk->build->failed) return;
  // Comes before the tests of the child's kind, because children that this pass does not place
  // must still move the cursor.
  PUCHAR record = CdfsNextRecord(Info, Directory, Child);
  CdfsNode* node = CdfsNodePtr(Info, Child);
  if (!walk->callbacks && !node->IsDirectory && !node->IsCallbackFile) {
    CdfsSizeDiskFile(Info, walk->build, Child);
  } else if (walk->callbacks && node->IsCallbackFile) {
    const CdfsNode* CurrentNode = node;
    CDFS_ASSERT(!CurrentNode->IsDirectory);
    node->Lba = CdfsAddCallbackExtent(Info, walk->build, Child);
  }
  node = CdfsNodePtr(Info, Child);
  // Callback files get their numbers in the last pass.
  if (walk->callbacks || !node->IsCallbackFile) {
    // Directories have had their sectors since CdfsPlaceDirectory. The callback pass writes
    // directory and disk file records again, with unchanged values.
    CdfsPutBoth32(record + 2, node->Lba);
    CdfsPutBoth32(record + 10, node->Size);
  }
}

static VOID CdfsPlaceFilesOf(CdfsInfo* Info, ULONG Directory, CdfsFileWalk* Walk) {
  // Each pass rewinds the cursor, which still stands at the end of the area from the pass before.
  CdfsNodePtr(Info, Directory)->DirCursor = CDFS_DIR_FIRST_RECORD;
  CdfsForEachChild(Info, Directory, FALSE, CdfsPlaceChild, CdfsPlaceChild, Walk);
}

static VOID CdfsPlaceFilesVisitor(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context) {
  (void)Directory;
  CdfsPlaceFilesOf(Info, Child, (CdfsFileWalk*)Context);
}

// Directory by directory in pre-order, in name order within each.
static VOID CdfsPlaceFiles(CdfsInfo* Info, CdfsBuild* Build, bool Callbacks) {
  // The root is handled separately because CdfsForEachChild visits a directory's children, not the
  // directory itself. With one pass per kind, the data of all disk files lie before those of the
  // callback files.
  CdfsFileWalk walk = {Build, Callbacks};
  CdfsPlaceFilesOf(Info, CDFS_ROOT, &walk);
  CdfsForEachChild(Info, CDFS_ROOT, TRUE, nullptr, CdfsPlaceFilesVisitor, &walk);
}

// ---- descriptors and boot catalog ----------------------------------------------

static VOID CdfsPutDescriptorHead(PUCHAR Sector, UCHAR Type) {
  Sector[0] = Type;
  memcpy(Sector + 1, "CD001", 5);
  Sector[6] = 1;
}

static VOID CdfsFillPrimaryDescriptor(CdfsInfo* Info, PUCHAR Pvd) {
  CdfsPutDescriptorHead(Pvd, 1);
  // Text fields are padded with spaces; the label is laid over its 32 bytes without a terminator.
  memset(Pvd + 8, ' ', 32);
  memset(Pvd + 40, ' ', 32);
  memcpy(Pvd + 40, Info->VolumeLabel, strlen(Info->VolumeLabel));  // at most 32, always terminated
  // A set of one volume, this being number 1, with logical blocks of 2048 bytes.
  CdfsPutBoth16(Pvd + 120, 1);
  CdfsPutBoth16(Pvd + 124, 1);
  CdfsPutBoth16(Pvd + 128, CDFS_SECTOR_SIZE);
  // Four fields of 128 bytes and three of 37 make 623, so the spaces end at 813, exactly where the
  // first date begins.
  memset(Pvd + 190, ' ', 4 * 128 + 3 * 37);

  EnvTimeFields now;
  memset(&now, 0, sizeof(now));
  EnvGetTime(&now, FALSE);
  CHAR date[24];
  // Four digits of the year, five pairs and a literal 00 for the hundredths make the 16 characters
  // copied below.
  _snprintf(date, sizeof(date), "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d00", now.Year, now.Month, now.Day, now.Hour,
            now.Minute, now.Second);
  memcpy(Pvd + 813, date, 16);  // the 17th byte, the offset from UTC, stays 0
  memcpy(Pvd + 830, date, 16);
  // Sixteen '0' digits with a zero offset mean that no expiration or effective date is given.
  memset(Pvd + 847, '0', 16);
  memset(Pvd + 864, '0', 16);
  Pvd[881] = 1;
}

static VOID CdfsFillBootCatalog(PUCHAR Catalog) {
  Catalog[0] = 1;
  Catalog[1] = 0;
  memcpy(Catalog + 4, kBootId, sizeof(kBootId) - 1);
  Catalog[30] = 0x55;
  Catalog[31] = 0xAA;
  ULONG sum = 0;
  // The sixteen words of this entry must add up to 0 modulo 0x10000. The checksum field is still 0
  // while summing: a sum of 0x1234 stores 0xEDCC. All other bytes of the entry must be set before
  // this loop.
  for (ULONG i = 0; i < 32; i += 2) sum += Catalog[i] | (Catalog[i + 1] << 8);
  CdfsPut16(Catalog + 28, (0x10000 - (sum & 0xFFFF)) & 0xFFFF);
}

// Lays out the image in sector order: system area, descriptors, boot catalog and image, path
// table, directories, disk files, callback files. Some failures return false and others only set
// Build->failed, so the caller checks both.
static bool CdfsLayOut(CdfsInfo* Info, CdfsBuild* Build) {
  Info->Extents = (CdfsExtent*)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_INITIAL_EXTENTS * sizeof(CdfsExtent));
  if (Info->Extents == nullptr) return false;
  Info->ExtentCapacity = CDFS_INITIAL_EXTENTS;

  Info->Descriptors = (PUCHAR)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, 3 * CDFS_SECTOR_SIZE);
  if (Info->Descriptors == nullptr) return false;
  PUCHAR pvd = Info->Descriptors;
  CdfsFillPrimaryDescriptor(Info, pvd);
  // The terminator follows the last descriptor used: third sector with a boot record between,
  // second without.
  CdfsPutDescriptorHead(Info->Descriptors + (Info->HasBootImage ? 2 : 1) * CDFS_SECTOR_SIZE, 0xFF);

  // The system area, which puts the primary descriptor at sector 16. There are sixteen runs of one
  // sector because they all share the single ZeroSector.
  for (ULONG i = 0; i < 16; i++) CdfsAddMemoryExtent(Info, Build, Info->ZeroSector, 1);

  if (Info->HasBootImage) {
    CDFS_ASSERT(Info->BootCode);
    Info->BootCatalog = (PUCHAR)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_SECTOR_SIZE);
    if (Info->BootCatalog == nullptr || Info->BootCode == nullptr) return false;
    CdfsFillBootCatalog(Info->BootCatalog);
    // The boot record thus falls on sector 17, where El Torito requires it, the catalog on 19 and
    // the boot image on 20.
    CdfsAddMemoryExtent(Info, Build, Info->Descriptors, 3);
    const ULONG catalog = CdfsAddMemoryExtent(Info, Build, Info->BootCatalog, 1);
    const ULONG image = CdfsAddMemoryExtent(Info, Build, Info->BootCode, Info->BootSectors);
    PUCHAR entry = Info->BootCatalog + 32;
    // 0x88 marks the entry bootable; the media type byte after it stays 0, meaning no emulation.
    // The entry lies beyond the 32 bytes covered by the checksum, so it can be filled in
    // afterwards.
    entry[0] = 0x88;
    // Counted in 512-byte units: 2 sectors are stored as 8. CdfsSetBootImage limits the count so
    // that this fits 16 bits.
    CdfsPut16(entry + 6, Info->BootSectors * 4);
    CdfsPut32(entry + 8, image);
    PUCHAR bootRecord = Info->Descriptors + CDFS_SECTOR_SIZE;
    CdfsPutDescriptorHead(bootRecord, 0);
    memcpy(bootRecord + 7, kElTorito, sizeof(kElTorito) - 1);
    CdfsPut32(bootRecord + 71, catalog);
  } else {
    CdfsAddMemoryExtent(Info, Build, Info->Descriptors, 2);
  }

  // All record areas are built before any is placed: growing one may move it, and a ".." record
  // needs its parent's final size.
  CdfsLayoutOneDirectory(Info, Build, CDFS_ROOT);
  CdfsForEachChild(Info, CDFS_ROOT, TRUE, nullptr, CdfsLayoutDirectory, Build);
  if (Build->failed) return false;
  CdfsLinkLevels(Info, Build);
  CdfsWritePathTable(Info, Build);
  if (Build->failed) return false;
  // Kept as the exact byte count for the descriptor, while the extent takes whole sectors.
  const ULONG pathTableBytes = Info->PathTableCursor;
  Info->PathTableSectors = SectorsFor(pathTableBytes);
  Info->PathTableLba = CdfsAddMemoryExtent(Info, Build, Info->PathTable, Info->PathTableSectors);
  CdfsPlaceOneDirectory(Info, Build, CDFS_ROOT);
  CdfsForEachChild(Info, CDFS_ROOT, TRUE, nullptr, CdfsPlaceDirectory, Build);
  // Needs the sector of every directory, so it follows their placing; the table's extent already
  // points at the memory written here.
  CdfsFillPathTable(Info);
  CdfsPlaceFiles(Info, Build, false);
  CdfsPlaceFiles(Info, Build, true);
  if (Build->failed) return false;

  // The descriptor's root record is a copy of the root's "." record, which holds its final sector
  // and size by now.
  memcpy(pvd + 156, CdfsNodePtr(Info, CDFS_ROOT)->DirBuffer, CDFS_DOT_RECORD);
  // The length is stored in both byte orders, little-endian first and then big-endian.
  CdfsPut32(pvd + 132, pathTableBytes);
  CdfsPutBig32(pvd + 136, pathTableBytes);
  CdfsPut32(pvd + 140, Info->PathTableLba);
  // Left to the end because the total is final only after the last file has been placed.
  CdfsPutBoth32(pvd + 80, Info->TotalSectors);
  return true;
}

// Returns no status: success shows in Built alone. The previous layout is dropped first, so a
// failed rebuild leaves no readable image, but the tree is kept and the build can be tried again.
VOID CdfsBuildImage(CdfsInfo* Info) {
  if (CdfsIsFreed(Info)) return;
  CdfsDropLayout(Info);
  Info->UnreadFileCount = 0;
  if (Info->Nodes == nullptr || Info->FileBuffer == nullptr) return;
  // Reset together with UnreadFileCount, so that the marks and the count describe the same build.
  for (ULONG i = 0; i < Info->NodeCount; i++) Info->Nodes[i].ReadFailed = FALSE;
  CdfsBuild build;
  if (!CdfsLayOut(Info, &build) || build.failed) {
    CdfsDropLayout(Info);
    return;
  }
  Info->Built = TRUE;
}
