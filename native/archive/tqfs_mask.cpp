// Wildcard search over the object table.
#include "native/archive/tqfs_mask.h"

#include <cstring>

#include "native/archive/tqfs_status.h"
#include "native/env/env.h"

namespace {

// Finds the first entry of the object table whose name matches a wildcard mask. MFSFindFirst
// normalizes the mask, then steps through the table with NextInWalk, lets Candidate build each
// name in one reused buffer and tests it with MFSMatchMask, which hands the alternatives to
// MatchOne. Matching compares characters exactly, so mask and name must both be upper-cased
// beforehand. A successful search returns a context that owns its mask copy until MFSFindClose.
const NTSTATUS kNoMoreEntries = (NTSTATUS)0x80000006u;

// Converts one character at a time, so lengths never change; a character that cannot be converted
// is used as it is.
WCHAR Upper(WCHAR c) {
  WCHAR in[2] = {c, 0};
  WCHAR out[2] = {0, 0};
  UNICODE_STRING source{2, 4, in};
  UNICODE_STRING target{0, 4, out};
  if (!NT_SUCCESS(EnvStringUpcase(&target, &source, FALSE))) return c;
  return out[0];
}

// One alternative against the whole name.
bool MatchOne(const WCHAR* m, ULONG mu, const WCHAR* n, ULONG nu) {
  while (mu > 0) {
    if (m[0] == u'*' && mu > 1 && m[1] == u'*') {
      // Two stars may cross backslashes, so each length is tried from the whole rest down to
      // nothing. With nu 3, take runs 3, 2, 1, 0; decrementing inside the test lets the unsigned
      // counter stop after 0.
      for (ULONG take = nu + 1; take-- > 0;)
        if (MatchOne(m + 2, mu - 2, n + take, nu - take)) return true;
      return false;
    }
    if (m[0] == u'*') {
      // One star stays within a path component: against "AB\C" run is 2, so only the lengths 2, 1
      // and 0 are tried.
      ULONG run = 0;
      while (run < nu && n[run] != u'\\') run++;
      for (ULONG take = run + 1; take-- > 0;)
        if (MatchOne(m + 1, mu - 1, n + take, nu - take)) return true;
      return false;
    }
    // Uses up a backslash if one is there and nothing otherwise, so "A/" matches both "A" and
    // "A\". It must come before the test for an exhausted name.
    if (m[0] == u'/') {
      if (nu > 0 && n[0] == u'\\') {
        n++;
        nu--;
      }
      m++;
      mu--;
      continue;
    }
    if (nu == 0) return false;
    if (m[0] == u'?') {
      if (n[0] == u'\\') return false;
    } else if (m[0] != n[0]) {
      return false;
    }
    m++;
    mu--;
    n++;
    nu--;
  }
  return nu == 0;
}

// Pre-order successor of entry e; 0 when the walk is back at the root.
ULONG NextInWalk(PMFS table, ULONG e) {
  PMFS_ENTRY entries = table->pEntries;
  const PTQFS_OBJECT_INFO info = MFSObjectInfo(&entries[e]);
  const bool container = e == 0 || (info != nullptr && (info->ulKind & TQFS_OBJECT_CONTAINER) != 0);
  if (container && MFSChildCount(&entries[e]) > 0) return MFSChildAt(&entries[e], 0);
  // Climbs until an ancestor has a next sibling. If the root holds A and B, and A holds only X,
  // then X has no sibling, A at position 0 does, and the walk goes on with B.
  while (e != 0) {
    const ULONG parent = entries[e].ulParent;
    const ULONG next = entries[e].ulPosition + 1;
    if (next < MFSChildCount(&entries[parent])) return MFSChildAt(&entries[parent], next);
    e = parent;
  }
  return 0;
}

// The entry's name as the search sees it: upper-cased, a directory's with a closing backslash.
bool Candidate(PMFS_ENTRY entry, PWSTR* buffer, ULONG* capacity, ULONG* units) {
  const ULONG nameUnits = entry->Name.Length / 2;
  // Two characters beyond the name leave room for the closing backslash: 3 characters need 10
  // bytes.
  const ULONG needed = (nameUnits + 2) * (ULONG)sizeof(WCHAR);
  if (needed > *capacity) {
    // The old text is not carried over, because the buffer is refilled for each entry.
    PWSTR grown = (PWSTR)EnvMemAlloc(TQFS_HEAP, 0, needed);
    if (grown == nullptr) return false;
    if (*buffer != nullptr) EnvMemFree(TQFS_HEAP, *buffer);
    *buffer = grown;
    *capacity = needed;
  }
  for (ULONG i = 0; i < nameUnits; i++) (*buffer)[i] = Upper(entry->Name.Buffer[i]);
  *units = nameUnits;
  const PTQFS_OBJECT_INFO info = MFSObjectInfo(entry);
  if (info != nullptr && info->ulKind == TQFS_OBJECT_DIRECTORY && (nameUnits == 0 || (*buffer)[nameUnits - 1] != u'\\'))
    (*buffer)[(*units)++] = u'\\';
  return true;
}

}  // namespace

ULONG MFSMatchMask(const WCHAR* mask, ULONG maskUnits, const WCHAR* name, ULONG nameUnits) {
  ULONG start = 0;
  // Runs one step past the end so that the last alternative is tested as well. For "A*|B" the bar
  // at 2 tries "A*", and i = 4 tries "B"; the end is checked before mask[i] is read.
  for (ULONG i = 0; i <= maskUnits; i++) {
    if (i == maskUnits || mask[i] == u'|') {
      if (MatchOne(mask + start, i - start, name, nameUnits)) return 0;
      start = i + 1;
    }
  }
  return 1;
}

PMFS_FIND_CONTEXT MFSFindFirst(PMFS table, PCUNICODE_STRING mask, PTQFS_OBJECT_FIND_DATA findData) {
  if (table == nullptr) {
    TQFSSetLastStatus(TQFS_STATUS_NO_MFS);
    return nullptr;
  }
  if (mask == nullptr || (mask->Buffer == nullptr && mask->Length != 0)) {
    TQFSSetLastStatus(TQFS_STATUS_NO_PARAMETER);
    return nullptr;
  }
  PMFS_FIND_CONTEXT context = (PMFS_FIND_CONTEXT)EnvMemAlloc(TQFS_HEAP, ENV_MEM_ZERO, sizeof(MFS_FIND_CONTEXT));
  const ULONG maskUnits = mask->Length / 2;
  PWSTR copy = (PWSTR)EnvMemAlloc(TQFS_HEAP, 0, (maskUnits + 1) * (ULONG)sizeof(WCHAR));
  if (context == nullptr || copy == nullptr) {
    if (context != nullptr) EnvMemFree(TQFS_HEAP, context);
    if (copy != nullptr) EnvMemFree(TQFS_HEAP, copy);
    TQFSSetLastStatus(TQFS_STATUS_NO_MEMORY);
    return nullptr;
  }
  // Upper-cased, every run of three or more stars shortened to two.
  ULONG units = 0;
  ULONG stars = 0;
  for (ULONG i = 0; i < maskUnits; i++) {
    const WCHAR c = Upper(mask->Buffer[i]);
    stars = c == u'*' ? stars + 1 : 0;
    // "A****B" becomes "A**B". The meaning stays the same, and MatchOne is spared needless
    // recursion; pairs are kept because they match more than one star.
    if (stars > 2) continue;
    copy[units++] = c;
  }
  copy[units] = 0;
  context->pTable = table;
  context->Mask.Buffer = copy;
  context->Mask.Length = (USHORT)(units * 2);
  context->Mask.MaximumLength = (USHORT)(units * 2 + 2);

  PWSTR name = nullptr;
  ULONG capacity = 0;
  ULONG e = 0;
  bool found = false;
  bool memory = true;
  if (table->ulCount > 0) {
    do {
      ULONG nameUnits = 0;
      if (!Candidate(&table->pEntries[e], &name, &capacity, &nameUnits)) {
        memory = false;
        break;
      }
      if (MFSMatchMask(copy, units, name, nameUnits) == 0) {
        found = true;
        break;
      }
      e = NextInWalk(table, e);
    } while (e != 0);
  }
  if (name != nullptr) EnvMemFree(TQFS_HEAP, name);
  if (!found) {
    // Also frees the mask copy, which the context owns by now.
    MFSFindClose(context);
    TQFSSetLastStatus(memory ? (TQFS_STATUS)kNoMoreEntries : TQFS_STATUS_NO_MEMORY);
    return nullptr;
  }
  context->ulIndex = e;
  if (findData != nullptr) {
    PMFS_ENTRY entry = &table->pEntries[e];
    // An entry without object info thus reports zeros.
    memset(&findData->Info, 0, sizeof(findData->Info));
    const PTQFS_OBJECT_INFO info = MFSObjectInfo(entry);
    if (info != nullptr) memcpy(&findData->Info, info, sizeof(findData->Info));
    findData->pName = &entry->Name;
    findData->pProperties = &entry->Properties;
  }
  return context;
}

TQFS_STATUS MFSFindClose(PMFS_FIND_CONTEXT context) {
  if (context == nullptr) return TQFS_STATUS_OK;
  if (context->Mask.Buffer != nullptr) EnvMemFree(TQFS_HEAP, context->Mask.Buffer);
  EnvMemFree(TQFS_HEAP, context);
  return TQFS_STATUS_OK;
}
