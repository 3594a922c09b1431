/*
 * Finds the install folder in the registry, loads its bootcd.txt whole, and adds the files it
 * lists to a disc image. ReadRescueList fills a RescueList whose folder and text buffers belong to
 * the caller until FreeRescueList releases them. AddRescueFiles leaves the list unchanged and cuts
 * the raw text into lines itself, passing each through SafeLine before a path is built from it.
 */
#include "native/app/disc_rescue_files.h"

#include <cstring>

#include "native/env/env.h"
#include "platform/nt/ntioapi.h"

namespace {

constexpr ULONG kMaxConfigSize = 65536;
constexpr ULONG kFolderBufferBytes = 2048;
constexpr char kNtPrefix[] = "\\??\\";
constexpr char kSubfolder[] = "\\BootCD\\";

char* Alloc(ULONG size) { return static_cast<char*>(EnvMemAlloc(ENV_HEAP_DEFAULT, ENV_MEM_ZERO, size)); }

// Every component must be a name inside BootCD.
bool SafeLine(const char* line, ULONG length) {
  if (length == 0 || line[0] == '\\') return false;
  ULONG start = 0;
  // Runs one step past the text so that the last component is checked like the others. In "a\.."
  // the end at i = 4 gives n = 4 - 2 = 2, and the line is refused.
  for (ULONG i = 0; i <= length; ++i) {
    if (i < length && line[i] == ':') return false;
    if (i == length || line[i] == '\\') {
      const ULONG n = i - start;
      if ((n == 1 && line[start] == '.') || (n == 2 && line[start] == '.' && line[start + 1] == '.')) return false;
      start = i + 1;
    }
  }
  return true;
}

}  // namespace

RescueListResult ReadRescueList(RescueList& list) {
  list = RescueList{};
  // The extra zeroed WCHAR lies beyond the size given to the query, so a value that fills the
  // buffer is still terminated.
  WCHAR* wide = reinterpret_cast<WCHAR*>(Alloc(kFolderBufferBytes + sizeof(WCHAR)));
  // Holds the prefix, 2048 converted bytes and the terminator, which sizeof kNtPrefix already
  // counts.
  char* folder = Alloc(sizeof kNtPrefix + kFolderBufferBytes);
  if (wide == nullptr || folder == nullptr ||
      !EnvRegQueryValue(nullptr, u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control", u"ZelmoranDir", wide,
                        kFolderBufferBytes)) {
    DiscFree(wide);
    DiscFree(folder);
    return RescueListResult::NoFolder;
  }
  memcpy(folder, kNtPrefix, sizeof kNtPrefix);
  const NTSTATUS converted = EnvStringWideToAnsi(folder + strlen(kNtPrefix), wide);
  DiscFree(wide);
  if (!StatusSucceeded(converted)) {
    EnvDbgPrint("Install folder name not converted: %#x\n", converted);
    DiscFree(folder);
    return RescueListResult::NoFolder;
  }

  ULONG length = static_cast<ULONG>(strlen(folder));
  const bool endsInBackslash = folder[length - 1] == '\\';
  char* config = Alloc(length + sizeof "\\bootcd.txt");
  if (config == nullptr) {
    DiscFree(folder);
    return RescueListResult::NoFolder;
  }
  memcpy(config, folder, length);
  memcpy(config + length, endsInBackslash ? "bootcd.txt" : "\\bootcd.txt", endsInBackslash ? 11 : 12);
  if (endsInBackslash) folder[--length] = 0;
  const char* shown = config + strlen(kNtPrefix);

  RescueListResult result = RescueListResult::Aborted;
  ULONGLONG size = 0;
  NTSTATUS status = EnvFileGetSizeByName(config, &size);
  HANDLE file = nullptr;
  if (StatusSucceeded(status) && (size == 0 || size > kMaxConfigSize)) {
    EnvPrintf("Bad config file: %s\n", shown);
  } else if (!StatusSucceeded(EnvFileOpen(config, GENERIC_READ, FILE_SHARE_READ, &file))) {
    EnvPrintf("Can't open config file: %s\n", shown);
  } else {
    // A size the name did not give comes from the open file.
    if (!StatusSucceeded(status) && !StatusSucceeded(EnvFileGetSize(file, &size))) size = 0;
    char* text = size != 0 && size <= kMaxConfigSize ? Alloc(static_cast<ULONG>(size)) : nullptr;
    ULONG read = 0;
    // A short read is refused too, so list.size is exactly the number of bytes in text. The text
    // gets no terminator; readers must stop at the size.
    if (text == nullptr || !StatusSucceeded(EnvFileRead(file, text, static_cast<ULONG>(size), &read)) || read != size) {
      EnvPrintf("Bad config file: %s\n", shown);
      DiscFree(text);
    } else {
      list.folder = folder;
      list.text = text;
      list.size = static_cast<ULONG>(size);
      result = RescueListResult::Read;
    }
    EnvFileClose(file);
  }
  DiscFree(config);
  // After a successful read the list owns the folder; every other result has to release it here.
  if (result != RescueListResult::Read) DiscFree(folder);
  return result;
}

void FreeRescueList(RescueList& list) {
  DiscFree(list.folder);
  DiscFree(list.text);
  list = RescueList{};
}

bool AddRescueFiles(CdfsInfo& info, const RescueList& list, bool warn, ULONG* lines) {
  *lines = 0;
  // Without a folder there is nothing to add, which counts as success with zero lines.
  if (list.folder == nullptr) return true;
  const ULONG folderLength = static_cast<ULONG>(strlen(list.folder));
  const ULONG sourceOffset = folderLength + static_cast<ULONG>(strlen(kSubfolder));
  // No line is longer than the whole text, so one pair of buffers serves every line.
  char* source = Alloc(sourceOffset + list.size + 1);
  char* line = Alloc(list.size + 1);
  if (source == nullptr || line == nullptr) {
    DiscFree(source);
    DiscFree(line);
    return false;
  }
  memcpy(source, list.folder, folderLength);
  memcpy(source + folderLength, kSubfolder, strlen(kSubfolder));
  bool all = true;
  ULONG start = 0;
  for (ULONG i = 0; i < list.size; ++i) {
    // CR and LF each end a line, so a CRLF pair leaves an empty line between them, which is
    // skipped before it is counted.
    if (list.text[i] != '\r' && list.text[i] != '\n') continue;
    const ULONG length = i - start;
    const char* at = list.text + start;
    start = i + 1;
    if (length == 0) continue;
    ++*lines;
    memcpy(line, at, length);
    line[length] = 0;
    if (!SafeLine(line, length)) {
      if (warn) EnvPrintf("WARNING: bad line in bootcd.txt: %s\n", line);
      all = false;
      continue;
    }
    memcpy(source + sourceOffset, line, length + 1);
    if (CdfsAddFile(&info, source, line) != CDFS_STATUS_SUCCESS) {
      if (warn) EnvPrintf("WARNING: cannot add %s to the disc\n", line);
      all = false;
    }
  }
  DiscFree(source);
  DiscFree(line);
  return all;
}
