// Folder listings: NtQueryDirectoryFile with the platform's DOS wildcard forms.
#include <dirent.h>

#include <algorithm>
#include <cstring>

#include "platform/ntsim/kernel/files.h"

namespace ntsim::kernel {
namespace {

// The size of a record without its name, which starts right at this offset and not after the
// structure's padded end.
constexpr ULONG kBothFixed = offsetof(FILE_BOTH_DIR_INFORMATION, FileName);
constexpr ULONG kDirFixed = offsetof(FILE_DIRECTORY_INFORMATION, FileName);

// Decides whether a name can serve as its own short name: at most one dot, 1 to 8 characters
// before it and up to 3 after. "readme.txt" fits; "a.b.c", ".txt" and names with spaces do not.
// Case does not matter.
bool Fits83(const std::u16string& name) {
  size_t dot = name.find(u'.');
  if (dot != std::u16string::npos && name.find(u'.', dot + 1) != std::u16string::npos) return false;
  std::u16string base = name.substr(0, dot);
  std::u16string ext = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  for (char16_t c : name)
    if (c > 0x7E || c <= 0x20 || std::u16string(u"+,;=[]").find(c) != std::u16string::npos) return false;
  return true;
}

// Takes a snapshot of the folder, which later calls walk through nextEntry. Files made or removed
// afterwards show up only when a restart builds it again.
void Build(FileObject& dir) {
  dir.entries.clear();
  dir.nextEntry = 0;
  std::vector<DirEntry> list;
  if (DIR* d = opendir(dir.host.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n == "." || n == "..") continue;
      DirEntry entry;
      entry.name = Utf8ToUtf16(n);
      std::string rel = dir.relative.empty() ? n : dir.relative + "/" + n;
      // An entry whose facts cannot be read is left out and does not fail the listing.
      if (!GetFacts(dir.letter, rel, dir.host + "/" + n, entry.facts)) continue;
      list.push_back(std::move(entry));
    }
    closedir(d);
  }
  std::sort(list.begin(), list.end(),
            [](const DirEntry& a, const DirEntry& b) { return Upcase(a.name) < Upcase(b.name); });
  // Short names are given over the whole sorted folder before the pattern filters it, so a file
  // gets the same ~n number whichever pattern is asked for.
  std::vector<std::u16string> taken;
  for (auto& e : list) {
    e.shortName = ShortNameFor(e.name, taken);
    if (!e.shortName.empty()) taken.push_back(e.shortName);
  }
  // Folders below the root list themselves and their parent first.
  if (!dir.relative.empty()) {
    FileFacts self;
    GetFacts(dir.letter, dir.relative, dir.host, self);
    dir.entries.push_back({u".", u"", self});
    dir.entries.push_back({u"..", u"", self});
  }
  std::u16string pattern = Upcase(dir.pattern);
  for (auto& e : list)
    if (DosMatch(pattern, Upcase(e.name))) dir.entries.push_back(std::move(e));
  // The parent entry at index 1 is tested first; erasing index 0 before it would shift it.
  if (!dir.relative.empty()) {
    // "." and ".." take part in the match like any other name.
    if (!DosMatch(pattern, u"..")) dir.entries.erase(dir.entries.begin() + 1);
    if (!DosMatch(pattern, u".")) dir.entries.erase(dir.entries.begin());
  }
}

template <class T>
void FillCommon(T* r, const DirEntry& e) {
  r->FileIndex = 0;
  r->CreationTime.QuadPart = e.facts.creation;
  r->LastAccessTime.QuadPart = e.facts.access;
  r->LastWriteTime.QuadPart = e.facts.write;
  r->ChangeTime.QuadPart = e.facts.change;
  r->EndOfFile.QuadPart = static_cast<LONGLONG>(e.facts.size);
  r->AllocationSize.QuadPart = static_cast<LONGLONG>(e.facts.allocation);
  r->FileAttributes = e.facts.attributes;
  // In bytes and for the full name, even when QueryDirectory copies just a part of it.
  r->FileNameLength = static_cast<ULONG>(e.name.size() * 2);
}

}  // namespace

// Compares characters exactly, so callers pass both strings in upper case. Each pair of pattern
// and name positions is worked out once and remembered, which keeps patterns with several stars
// from taking exponential time.
bool DosMatch(const std::u16string& p, const std::u16string& s) {
  const size_t P = p.size(), N = s.size();
  size_t lastDot = s.rfind(u'.');
  // memo[pi][ni]: 0 unknown, 1 no, 2 yes.
  std::vector<unsigned char> memo((P + 1) * (N + 1), 0);
  auto match = [&](auto&& self, size_t pi, size_t ni) -> bool {
    unsigned char& m = memo[pi * (N + 1) + ni];
    if (m) return m == 2;
    bool r = false;
    if (pi == P) {
      r = ni == N;
    } else {
      char16_t c = p[pi];
      switch (c) {
        case u'*':
          // Tries each length of the run, from none to the rest of the name.
          for (size_t k = ni; k <= N && !r; ++k) r = self(self, pi + 1, k);
          break;
        case u'<': {
          // Any run of characters that does not take the name's last dot.
          size_t limit = (lastDot != std::u16string::npos && lastDot >= ni) ? lastDot : N;
          // The run may end at the last dot but not pass it: for "<.TXT" and "A.B.TXT" it takes
          // "A.B", and the rest matches ".TXT". Once past that dot, the limit is the name's end.
          for (size_t k = ni; k <= limit && !r; ++k) r = self(self, pi + 1, k);
          break;
        }
        case u'?':
          r = ni < N && self(self, pi + 1, ni + 1);
          break;
        case u'>':
          // Takes one character, or nothing at a dot or at the name's end: "A>>" matches "A", "AB"
          // and "ABC", but not "ABCD".
          r = (ni < N && s[ni] != u'.') ? self(self, pi + 1, ni + 1) : self(self, pi + 1, ni);
          break;
        case u'"':
          // Matches a dot, or nothing at the name's end, so README followed by this sign matches
          // "README" as well as "README.".
          r = (ni < N && s[ni] == u'.') ? self(self, pi + 1, ni + 1) : (ni == N && self(self, pi + 1, ni));
          break;
        default:
          r = ni < N && s[ni] == c && self(self, pi + 1, ni + 1);
          break;
      }
    }
    m = r ? 2 : 1;
    return r;
  };
  return match(match, 0, 0);
}

std::u16string ShortNameFor(const std::u16string& name, const std::vector<std::u16string>& taken) {
  // An empty result means that the name needs no separate short form.
  if (Fits83(name)) return u"";
  auto keep = [](char16_t c) {
    return c > 0x20 && c < 0x7F && c != u'.' && std::u16string(u"+,;=[]\"*/:<>?\\|").find(c) == std::u16string::npos;
  };
  size_t dot = name.rfind(u'.');
  std::u16string base, ext;
  // Unsuitable characters are dropped, not replaced: "Long File Name.html" gives the base LONGFI
  // and the extension HTM, and so LONGFI~1.HTM.
  for (size_t i = 0; i < (dot == std::u16string::npos ? name.size() : dot); ++i)
    if (keep(name[i]) && base.size() < 6) base += RtlUpcaseUnicodeChar(name[i]);
  if (dot != std::u16string::npos)
    for (size_t i = dot + 1; i < name.size(); ++i)
      if (keep(name[i]) && ext.size() < 3) ext += RtlUpcaseUnicodeChar(name[i]);
  // A name such as ".profile" has nothing before its last dot, and becomes FILE~1.PRO.
  if (base.empty()) base = u"FILE";
  for (int n = 1; n < 1000000; ++n) {
    std::u16string tail = u"~" + Utf8ToUtf16(std::to_string(n));
    // The base shrinks as the number grows, to stay within 8 characters: LONGFI~9 is followed by
    // LONGF~10.
    std::u16string b = base.substr(0, std::min<size_t>(base.size(), 8 - tail.size())) + tail;
    std::u16string candidate = ext.empty() ? b : b + u"." + ext;
    if (std::find(taken.begin(), taken.end(), candidate) == taken.end()) return candidate;
  }
  return u"";
}

NTSTATUS QueryDirectory(FileObject& dir, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length,
                        FILE_INFORMATION_CLASS cls, bool single, const UNICODE_STRING* pattern, bool restart) {
  if (cls != FileBothDirectoryInformation && cls != FileDirectoryInformation) return STATUS_INVALID_INFO_CLASS;
  if (!buffer) return STATUS_INVALID_PARAMETER;
  const ULONG fixed = cls == FileBothDirectoryInformation ? kBothFixed : kDirFixed;
  // The I/O manager refuses a buffer below the record's size before the file
  // system sees the request, whatever the folder holds.
  const ULONG record = cls == FileBothDirectoryInformation ? sizeof(FILE_BOTH_DIR_INFORMATION)
                                                           : sizeof(FILE_DIRECTORY_INFORMATION);
  if (length < record) return STATUS_INFO_LENGTH_MISMATCH;
  bool first = !dir.scanStarted || restart;
  if (first) {
    std::u16string p = U16Of(pattern);
    // A restart without a pattern keeps the earlier one; a pattern passed in the middle of a scan
    // is not looked at.
    if (!dir.scanStarted || !p.empty()) dir.pattern = p.empty() ? u"*" : p;
    dir.scanStarted = true;
    Build(dir);
  }
  if (dir.nextEntry >= dir.entries.size()) {
    // An empty first answer means that nothing matched, while later ones mean the end of the scan;
    // callers tell the two apart by the status.
    NTSTATUS st = first ? STATUS_NO_SUCH_FILE : STATUS_NO_MORE_FILES;
    SetIosb(iosb, st, 0);
    return st;
  }
  auto* base = static_cast<char*>(buffer);
  ULONG offset = 0, used = 0;
  char* previous = nullptr;
  NTSTATUS status = STATUS_SUCCESS;
  while (dir.nextEntry < dir.entries.size()) {
    const DirEntry& e = dir.entries[dir.nextEntry];
    ULONG nameBytes = static_cast<ULONG>(e.name.size() * 2);
    ULONG copyBytes = nameBytes;
    // A later record that does not fit is left for the next call, as nextEntry has not moved. The
    // subtraction below cannot wrap: length was checked against the whole record, and the mask
    // keeps whole 16-bit characters, so 7 spare bytes take 6.
    if (offset + fixed + nameBytes > length) {
      if (previous) break;
      // The first entry does not fit: as much of its name as fits.
      copyBytes = (length - fixed) & ~1u;
      status = STATUS_BUFFER_OVERFLOW;
    }
    char* at = base + offset;
    std::memset(at, 0, fixed);
    if (cls == FileBothDirectoryInformation) {
      auto* r = reinterpret_cast<FILE_BOTH_DIR_INFORMATION*>(at);
      FillCommon(r, e);
      r->EaSize = 0;
      r->ShortNameLength = static_cast<CHAR>(e.shortName.size() * 2);
      std::memcpy(r->ShortName, e.shortName.data(), std::min<size_t>(e.shortName.size(), 12) * 2);
    } else {
      FillCommon(reinterpret_cast<FILE_DIRECTORY_INFORMATION*>(at), e);
    }
    std::memcpy(at + fixed, e.name.data(), copyBytes);
    // The link is the record's first field. It is filled in once a following record exists, so the
    // last one keeps the 0 that ends the chain.
    if (previous) {
      ULONG next = static_cast<ULONG>(at - previous);
      std::memcpy(previous, &next, sizeof next);
    }
    previous = at;
    used = offset + fixed + copyBytes;
    // A cut name also counts as delivered: after STATUS_BUFFER_OVERFLOW the next call goes on with
    // the following entry.
    ++dir.nextEntry;
    if (single || status != STATUS_SUCCESS) break;
    // Records start at multiples of 8: after 107 used bytes the next begins at 112. The padding is
    // not counted in the reported size unless a record follows it.
    offset = (used + 7) & ~7u;
    if (offset >= length) break;
  }
  SetIosb(iosb, status, used);
  return status;
}

}  // namespace ntsim::kernel
