// The engine's restore over any archive, driven as the native program drives it: the volume files
// are written onto the fuzz machine's E:, opened with TQFSOpen, looked at (archive information and
// a search for each pair's archive side), mapped onto the machine's targets and restored to the end
// of the data phase. Whatever the bytes, every call ends (a missing volume brings the disk prompt,
// which the keyboard answers with Esc: without a keyboard the prompt waits for one), and the
// status agrees with the screen: a restore that reports success has said "Restore completed"
// (successfully, or with warnings), one that fails has not.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "native/archive/tqfs_api.h"
#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr size_t kLargestInput = 1u << 20;
constexpr size_t kMostVolumes = 64;
constexpr TQFS_STATUS kSearchEnded = 0x80000006u;  // no object under the mask

struct Pair {
  const char16_t* from;
  const char16_t* to;
};
// The machine's restore pairs, tried in this order: the file tree first, since C: is a prefix of
// C:\, then the partition and the whole drive.
const Pair kPairs[] = {{u"C:\\", u"\\??\\D:\\Restored\\"}, {u"C:", u"F:"}, {u"PHYSICALDRIVE0", u"PHYSICALDRIVE3"}};

UNICODE_STRING Counted(const char16_t* text) {
  const USHORT bytes = static_cast<USHORT>(std::char_traits<char16_t>::length(text) * 2);
  return UNICODE_STRING{bytes, bytes, const_cast<PWSTR>(text)};
}

std::string VolumeName(size_t number) {
  char name[32];
  std::snprintf(name, sizeof name, number == 1 ? "Fuzz.001.xbk" : "Fuzz.%03zu.xbn", number);
  return name;
}

uint32_t CutSize(const uint8_t* data, size_t size) {
  uint32_t cut = 0;
  if (size >= 4) std::memcpy(&cut, data, 4);
  return cut;
}

// Writes the stream behind the cut size into volume files of that size (the last one shorter,
// at most kMostVolumes), removing the volume files an earlier input left behind.
void WriteVolumes(const uint8_t* stream, size_t size, uint32_t cut) {
  static size_t written = 0;
  const std::string folder = FuzzMachineDir() + "/volumes/e/";
  const size_t piece = (cut == 0 || cut >= size) ? size : std::max<size_t>(cut, (size + kMostVolumes - 1) / kMostVolumes);
  size_t count = 0;
  for (size_t at = 0; count == 0 || at < size; at += piece) {
    const size_t n = std::min(piece, size - at);
    std::ofstream out(folder + VolumeName(++count), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream + at), static_cast<std::streamsize>(n));
    if (n == 0) break;
  }
  for (size_t stale = count + 1; stale <= written; ++stale) std::filesystem::remove(folder + VolumeName(stale));
  written = count;
}

// Each input starts with empty machine logs and no restored files, so that a long run neither
// fills the disk nor reads its whole history back.
void ClearLogsAndFiles() {
  std::error_code ignored;
  for (const char* log : {"screen.log", "debug.log", "events.log"})
    std::filesystem::resize_file(FuzzMachineDir() + "/logs/" + log, 0, ignored);
  std::filesystem::remove_all(FuzzMachineDir() + "/volumes/d/Restored", ignored);
}

void LookAndMap(PTQFS_HANDLE h, TQFS_STATUS* status) {
  TQFS_HEADER info;
  std::memset(&info, 0, sizeof info);
  *status = TQFSGetArchiveInfo(h, &info);
  if (*status != 0) return;
  TQFSHeaderFree(&info);
  for (const Pair& pair : kPairs) {
    UNICODE_STRING mask = Counted(pair.from);
    TQFS_OBJECT_FIND_DATA found;
    std::memset(&found, 0, sizeof found);
    PMFS_FIND_CONTEXT search = TQFSFindFirstObject(h, &mask, &found);
    if (search != nullptr) {
      FuzzCheck(found.pName != nullptr && found.pName->Buffer != nullptr, "a found object has a name");
      TQFSFindClose(search);
    } else if (TQFSGetLastStatus() != kSearchEnded) {
      *status = TQFSGetLastStatus();
      FuzzCheck(TQFS_FAILED(*status), "a search that finds nothing says why");
      return;
    }
  }
  for (const Pair& pair : kPairs) {
    UNICODE_STRING from = Counted(pair.from);
    UNICODE_STRING to = Counted(pair.to);
    *status = TQFSAddMapping(h, &from, &to);
    if (*status != 0) return;
  }
}

}  // namespace

int FuzzRestoreStreamEndsInOrder(const uint8_t* data, size_t size) {
  if (size < 4 || size > kLargestInput) return 0;
  FuzzAttachMachine();
  static const bool keyboard = EnvConsConnectKeyboard() == 0;
  std::string error;
  FuzzCheck(keyboard && ntsim::SetKeys("Esc", error), "the fuzz machine has a keyboard");
  WriteVolumes(data + 4, size - 4, CutSize(data, size));
  ClearLogsAndFiles();

  UNICODE_STRING first = Counted(u"E:\\Fuzz.001.xbk");
  PTQFS_HANDLE h = TQFSOpen(&first);
  if (h == nullptr) {
    FuzzCheck(TQFS_FAILED(TQFSGetLastStatus()), "an archive that does not open says why");
    return 0;
  }
  TQFS_STATUS status = 0;
  LookAndMap(h, &status);
  bool restored = false;
  if (status == 0) {
    TQFSShowProgress(h, TRUE);
    status = TQFSRead(h, TQFS_PHASE_END, nullptr, 0, nullptr);
    restored = true;
  }
  TQFSClose(h);
  if (restored) {
    const bool completed = ntsim::ReadScreenLog().find("\n\rRestore completed ") != std::string::npos;
    FuzzCheck(status != 0 || completed, "a restore that succeeds says it completed");
    FuzzCheck(status == 0 || !completed, "a restore that fails does not say it completed");
    FuzzCheck(status == 0 || TQFS_FAILED(status), "a restore that stops early fails");
  }
  return 0;
}
