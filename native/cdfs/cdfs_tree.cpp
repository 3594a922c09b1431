// The image tree: node table, sorted child lists, image paths and additions.
#include <cstring>

#include "native/cdfs/cdfs_gen.h"
#include "native/cdfs/cdfs_internal.h"
#include "native/env/env.h"
#include "platform/nt/crt.h"

CdfsNode* CdfsNodePtr(CdfsInfo* Info, ULONG NodePtr) {
  CDFS_ASSERT(Info->NodeCount > NodePtr);
  if (NodePtr >= Info->NodeCount) return &Info->Nodes[0];
  return &Info->Nodes[NodePtr];
}

int CdfsCompareNames(PCSTR a, PCSTR b) { return strcmp(a, b); }

// A fresh zeroed slot, or 0 when the table is at its limit or cannot grow.
static ULONG CdfsAllocNode(CdfsInfo* Info) {
  if (Info->Nodes == nullptr || Info->NodeCount >= CDFS_MAX_NODES) return 0;
  if (Info->NodeCount == Info->NodeCapacity) {
    const ULONGLONG bytes = (ULONGLONG)Info->NodeCapacity * 2 * sizeof(CdfsNode);
    if (bytes > ENV_MEM_MAX_SIZE) return 0;
    CdfsNode* grown = (CdfsNode*)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, (ULONG)bytes);
    if (grown == nullptr) return 0;
    memcpy(grown, Info->Nodes, (size_t)Info->NodeCapacity * sizeof(CdfsNode));
    EnvMemFree(CDFS_HEAP, Info->Nodes);
    Info->Nodes = grown;
    Info->NodeCapacity *= 2;
  }
  const ULONG index = Info->NodeCount++;
  memset(&Info->Nodes[index], 0, sizeof(CdfsNode));
  return index;
}

// Binary search of the sorted child list: the index of an equal name, or 0
// with *Place = where the name belongs.
static ULONG CdfsFindChild(CdfsInfo* Info, ULONG Directory, PCSTR Name, PULONG Place) {
  CdfsNode* dir = CdfsNodePtr(Info, Directory);
  *Place = 0;
  if (dir->ChildCount == 0) return 0;
  auto nameAt = [&](ULONG i) { return CdfsNodePtr(Info, dir->Children[i])->Name; };
  ULONG lo = 0;
  ULONG hi = dir->ChildCount - 1;
  if (CdfsCompareNames(nameAt(hi), Name) < 0) {
    *Place = hi + 1;
    return 0;
  }
  while (hi - lo > 1) {
    const ULONG mid = (lo + hi) / 2;
    const int c = CdfsCompareNames(nameAt(mid), Name);
    if (c == 0) return dir->Children[mid];
    if (c > 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const int c = CdfsCompareNames(nameAt(lo), Name);
  if (c == 0) return dir->Children[lo];
  if (c > 0) {
    *Place = lo;
    return 0;
  }
  *Place = lo + 1;
  if (lo + 1 < dir->ChildCount && CdfsCompareNames(nameAt(lo + 1), Name) == 0) return dir->Children[lo + 1];
  return 0;
}

// The child of that name, inserted at its sorted place when absent (a zeroed
// node; the caller sets it up). 0 when no slot or list room can be had; the
// list is then unchanged.
static ULONG CdfsFindOrInsertChild(CdfsInfo* Info, ULONG Directory, PCSTR Name, bool* Found) {
  *Found = false;
  ULONG place = 0;
  const ULONG existing = CdfsFindChild(Info, Directory, Name, &place);
  if (existing != 0) {
    *Found = true;
    return existing;
  }
  CdfsNode* dir = CdfsNodePtr(Info, Directory);
  if (dir->Children == nullptr) {
    dir->Children = (PULONG)EnvMemAlloc(CDFS_HEAP, ENV_MEM_ZERO, CDFS_INITIAL_CHILDREN * sizeof(ULONG));
    if (dir->Children == nullptr) return 0;
    dir->ChildCapacity = CDFS_INITIAL_CHILDREN;
    dir->ChildCount = 0;
  } else if (dir->ChildCount == dir->ChildCapacity) {
    PVOID grown = nullptr;
    const ULONG bytes = dir->ChildCapacity * (ULONG)sizeof(ULONG);
    if (EnvMemRealloc(CDFS_HEAP, dir->Children, bytes, &grown, 2 * bytes, ENV_MEM_ZERO) == 0) return 0;
    dir->Children = (PULONG)grown;
    dir->ChildCapacity *= 2;
  }
  const ULONG child = CdfsAllocNode(Info);
  if (child == 0) return 0;
  dir = CdfsNodePtr(Info, Directory);  // the table may have moved
  memmove(&dir->Children[place + 1], &dir->Children[place], (dir->ChildCount - place) * sizeof(ULONG));
  dir->Children[place] = child;
  dir->ChildCount++;
  return child;
}

VOID CdfsForEachChild(CdfsInfo* Info, ULONG Directory, BOOLEAN Recurse, CdfsVisitor FileVisitor,
                      CdfsVisitor DirVisitor, PVOID Context) {
  const ULONG count = CdfsNodePtr(Info, Directory)->ChildCount;
  for (ULONG i = 0; i < count; i++) {
    // Re-read every time: a visitor may not keep node addresses either.
    const ULONG child = CdfsNodePtr(Info, Directory)->Children[i];
    if (CdfsNodePtr(Info, child)->IsDirectory) {
      if (DirVisitor == nullptr) continue;
      DirVisitor(Info, Directory, child, Context);
      if (Recurse) CdfsForEachChild(Info, child, Recurse, FileVisitor, DirVisitor, Context);
    } else if (FileVisitor != nullptr) {
      FileVisitor(Info, Directory, child, Context);
    }
  }
}

VOID CdfsFreeTree(CdfsInfo* Info) {
  if (Info->Nodes == nullptr) return;
  // Every slot, so that subtrees cut off by a replacement are released too.
  for (ULONG i = 0; i < Info->NodeCount; i++) {
    if (Info->Nodes[i].Children != nullptr) EnvMemFree(CDFS_HEAP, Info->Nodes[i].Children);
    Info->Nodes[i].Children = nullptr;
  }
  EnvMemFree(CDFS_HEAP, Info->Nodes);
  Info->Nodes = nullptr;
  Info->NodeCapacity = 0;
  Info->NodeCount = 0;
}

// ---- image paths ---------------------------------------------------------------

static bool CdfsIsBadComponent(PCSTR text, size_t length) {
  if (length == 0 || length > CDFS_MAX_NAME) return true;
  if (length == 1 && text[0] == '.') return true;
  return length == 2 && text[0] == '.' && text[1] == '.';
}

// Refuses what the image cannot hold before anything changes: bad
// components, too many levels, a directory component that names a file, and
// more directories than the path table can number.
static NTSTATUS CdfsCheckImagePath(CdfsInfo* Info, PCSTR Path) {
  if (Path == nullptr) return CDFS_STATUS_BAD_PATH;
  PCSTR start = Path[0] == '\\' ? Path + 1 : Path;
  ULONG levels = 0;
  for (PCSTR p = start;;) {
    PCSTR end = strchr(p, '\\');
    const size_t length = end != nullptr ? (size_t)(end - p) : strlen(p);
    if (CdfsIsBadComponent(p, length)) return CDFS_STATUS_BAD_PATH;
    if (end == nullptr) break;
    if (++levels > CDFS_MAX_DEPTH) return CDFS_STATUS_BAD_PATH;
    p = end + 1;
  }

  ULONG current = CDFS_ROOT;
  ULONG newDirectories = 0;
  for (PCSTR p = start;;) {
    PCSTR end = strchr(p, '\\');
    if (end == nullptr) break;
    if (current != 0) {
      CHAR name[CDFS_NAME_FIELD];
      memcpy(name, p, (size_t)(end - p));
      name[end - p] = 0;
      _strupr(name);
      ULONG place = 0;
      current = CdfsFindChild(Info, current, name, &place);
      if (current != 0 && !CdfsNodePtr(Info, current)->IsDirectory) return CDFS_STATUS_NO_DIRECTORY;
    }
    if (current == 0) newDirectories++;
    p = end + 1;
  }
  if ((ULONGLONG)Info->DirectoryCount + newDirectories > CDFS_MAX_DIRECTORIES) return CDFS_STATUS_NO_DIRECTORY;
  return CDFS_STATUS_SUCCESS;
}

static PSTR CdfsCopyText(PCSTR text, size_t length) {
  PSTR copy = (PSTR)EnvMemAlloc(CDFS_HEAP, 0, (ULONG)length + 1);
  if (copy == nullptr) return nullptr;
  memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

// Directory part (the root "\" when the path has no backslash or only a
// leading one) and leaf name, as fresh copies.
static bool CdfsSplitPath(PCSTR Path, PSTR* DirectoryPart, PSTR* Leaf) {
  PCSTR last = strrchr(Path, '\\');
  if (last == nullptr) {
    *DirectoryPart = CdfsCopyText("\\", 1);
    *Leaf = CdfsCopyText(Path, strlen(Path));
  } else {
    *DirectoryPart = last == Path ? CdfsCopyText("\\", 1) : CdfsCopyText(Path, (size_t)(last - Path));
    *Leaf = CdfsCopyText(last + 1, strlen(last + 1));
  }
  return *DirectoryPart != nullptr && *Leaf != nullptr;
}

// Next component of a directory part into Component; false at the end of the
// text or at an empty component.
static bool CdfsNextPathComponent(PCSTR* Cursor, PSTR Component) {
  PCSTR p = *Cursor;
  if (*p == '\\') p++;
  PCSTR end = strchr(p, '\\');
  const size_t length = end != nullptr ? (size_t)(end - p) : strlen(p);
  if (length == 0 || length > CDFS_MAX_NAME) return false;
  memcpy(Component, p, length);
  Component[length] = 0;
  *Cursor = p + length;
  return true;
}

// The last directory of the path, made where missing; 0 when a slot cannot be taken.
static ULONG CdfsMakeDirectoryPath(CdfsInfo* Info, PCSTR DirectoryPart) {
  ULONG current = CDFS_ROOT;
  PCSTR cursor = DirectoryPart;
  CHAR component[CDFS_NAME_FIELD];
  while (CdfsNextPathComponent(&cursor, component)) {
    _strupr(component);
    bool found = false;
    const ULONG next = CdfsFindOrInsertChild(Info, current, component, &found);
    if (next == 0) return 0;
    if (!found) {
      CdfsNode* dir = CdfsNodePtr(Info, next);
      dir->IsDirectory = TRUE;
      dir->Parent = current;
      strcpy(dir->Name, component);
      Info->DirectoryCount++;
    }
    current = next;
  }
  return current;
}

static ULONG CdfsCountDirectories(CdfsInfo* Info, ULONG Node) {
  CdfsNode* node = CdfsNodePtr(Info, Node);
  if (!node->IsDirectory) return 0;
  ULONG count = 1;
  const ULONG children = node->ChildCount;
  for (ULONG i = 0; i < children; i++) count += CdfsCountDirectories(Info, CdfsNodePtr(Info, Node)->Children[i]);
  return count;
}

// A reused node gives up what it held; a directory's subtree leaves the image.
static VOID CdfsReleaseNode(CdfsInfo* Info, ULONG Node) {
  Info->DirectoryCount -= CdfsCountDirectories(Info, Node);
  CdfsNode* node = CdfsNodePtr(Info, Node);
  if (node->Children != nullptr) EnvMemFree(CDFS_HEAP, node->Children);
  if (node->DirBuffer != nullptr) EnvMemFree(CDFS_HEAP, node->DirBuffer);
  memset(node, 0, sizeof(*node));
}

static NTSTATUS CdfsAddNode(CdfsInfo* Info, PCSTR SourcePath, CdfsReadCallback Callback, PVOID Context,
                            ULONG Size, PCSTR ImagePath) {
  if (CdfsIsFreed(Info)) return CDFS_STATUS_NOT_BUILT;
  // Without a node table (CdfsInit found no memory) not even the root exists:
  // no slot can be taken, and the path check must not look for directories.
  if (Info->Nodes == nullptr) return CDFS_STATUS_NO_DIRECTORY;
  const bool diskFile = SourcePath != nullptr && SourcePath[0] != 0;
  if (diskFile && strlen(SourcePath) > CDFS_MAX_SOURCE_PATH) return CDFS_STATUS_BAD_PATH;
  NTSTATUS status = CdfsCheckImagePath(Info, ImagePath);
  if (status != CDFS_STATUS_SUCCESS) return status;

  PSTR directoryPart = nullptr;
  PSTR leaf = nullptr;
  const bool split = CdfsSplitPath(ImagePath, &directoryPart, &leaf);
  const ULONG directory = split ? CdfsMakeDirectoryPath(Info, directoryPart) : 0;
  ULONGLONG sourceSize = 0;
  if (directory == 0) {
    status = CDFS_STATUS_NO_DIRECTORY;
  } else if (diskFile) {
    // Sized by name as the existence test does: all ones when it cannot be opened.
    EnvFileGetSizeByName(SourcePath, &sourceSize);
    if (sourceSize == ~0ull) {
      status = CDFS_STATUS_NO_SOURCE;
    } else if (sourceSize > 0xFFFFFFFFull) {
      status = CDFS_STATUS_TOO_LARGE;
    }
  } else if (Callback == nullptr) {
    status = CDFS_STATUS_NO_DATA;
  }

  if (status == CDFS_STATUS_SUCCESS) {
    bool found = false;
    const ULONG node = CdfsFindOrInsertChild(Info, directory, leaf, &found);
    if (node == 0) {
      status = CDFS_STATUS_NO_DIRECTORY;
    } else {
      if (found) CdfsReleaseNode(Info, node);
      CdfsNode* file = CdfsNodePtr(Info, node);
      file->Parent = directory;
      strcpy(file->Name, leaf);
      if (diskFile) {
        strcpy(file->SourcePath, SourcePath);
      } else {
        file->IsCallbackFile = TRUE;
        file->Callback = Callback;
        file->CallbackContext = Context;
        file->Size = Size;
      }
      Info->Built = FALSE;
    }
  }
  if (directoryPart != nullptr) EnvMemFree(CDFS_HEAP, directoryPart);
  if (leaf != nullptr) EnvMemFree(CDFS_HEAP, leaf);
  return status;
}

NTSTATUS CdfsAddFile(CdfsInfo* Info, PCSTR SourcePath, PCSTR ImagePath) {
  return CdfsAddNode(Info, SourcePath, nullptr, nullptr, 0, ImagePath);
}

NTSTATUS CdfsAddCallbackFile(CdfsInfo* Info, CdfsReadCallback Callback, PVOID Context, ULONG Size,
                             PCSTR ImagePath) {
  return CdfsAddNode(Info, nullptr, Callback, Context, Size, ImagePath);
}
