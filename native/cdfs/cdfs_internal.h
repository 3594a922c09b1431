// Pieces of the image generator shared by its tree, layout and reader files.
#pragma once

#include "native/cdfs/cdfs_gen.h"
#include "native/env/env_mem.h"
#include "platform/nt/ntpsapi.h"

// Every assertion names the generator's main source, whichever file it sits in.
#define CDFS_ASSERT(exp) \
  ((exp) ? (void)0 : RtlAssert((PVOID) #exp, (PVOID) "cdfs_gen", __LINE__, nullptr))

#define CDFS_HEAP ENV_HEAP_DEFAULT
#define CDFS_INITIAL_NODES 1024u
#define CDFS_INITIAL_CHILDREN 32u
#define CDFS_INITIAL_EXTENTS 1024u
#define CDFS_INITIAL_PATH_TABLE 4096u
#define CDFS_DIR_FIRST_RECORD 68u  // past "." and ".."
#define CDFS_DOT_RECORD 34u
#define CDFS_ROOT 1u

// CdfsFree leaves every byte 0xCC; no live record has its booleans so.
bool CdfsIsFreed(const CdfsInfo* Info);

// Index to node; an index at or past NodeCount fails the assertion and gives
// the reserved slot 0, which no walk ever reaches.
CdfsNode* CdfsNodePtr(CdfsInfo* Info, ULONG NodePtr);

// Visitor of CdfsForEachChild: (record, directory walked, child, context).
typedef VOID (*CdfsVisitor)(CdfsInfo* Info, ULONG Directory, ULONG Child, PVOID Context);
// Children in name order: directories to dirVisitor (then, with recurse,
// into them), the rest to fileVisitor; a missing visitor skips its children.
VOID CdfsForEachChild(CdfsInfo* Info, ULONG Directory, BOOLEAN Recurse, CdfsVisitor FileVisitor,
                      CdfsVisitor DirVisitor, PVOID Context);

// Unsigned byte order of the names as stored.
int CdfsCompareNames(PCSTR a, PCSTR b);

// Drops the results of a build and the read state (layout and reader files).
VOID CdfsDropLayout(CdfsInfo* Info);
VOID CdfsResetReadState(CdfsInfo* Info);
// Frees every child list and the node table.
VOID CdfsFreeTree(CdfsInfo* Info);

// Reads one image sector; false when no run holds it or its callback failed.
BOOLEAN CdfsReadSector(CdfsInfo* Info, ULONG Sector, PUCHAR Buffer);

// Little-endian and both-endian stores.
inline VOID CdfsPut16(PUCHAR p, ULONG v) {
  p[0] = (UCHAR)v;
  p[1] = (UCHAR)(v >> 8);
}
inline VOID CdfsPut32(PUCHAR p, ULONG v) {
  p[0] = (UCHAR)v;
  p[1] = (UCHAR)(v >> 8);
  p[2] = (UCHAR)(v >> 16);
  p[3] = (UCHAR)(v >> 24);
}
inline VOID CdfsPutBoth16(PUCHAR p, ULONG v) {
  CdfsPut16(p, v);
  p[2] = (UCHAR)(v >> 8);
  p[3] = (UCHAR)v;
}
inline VOID CdfsPutBoth32(PUCHAR p, ULONG v) {
  CdfsPut32(p, v);
  p[4] = (UCHAR)(v >> 24);
  p[5] = (UCHAR)(v >> 16);
  p[6] = (UCHAR)(v >> 8);
  p[7] = (UCHAR)v;
}
inline VOID CdfsPutBig32(PUCHAR p, ULONG v) {
  p[0] = (UCHAR)(v >> 24);
  p[1] = (UCHAR)(v >> 16);
  p[2] = (UCHAR)(v >> 8);
  p[3] = (UCHAR)v;
}
