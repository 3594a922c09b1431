// Restores of pulled archives for the restore tests.
#include "tests/archive/restore_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"

namespace archive_test {
namespace {

// Runs a restore through the engine's calls and condenses it into a RestoreRun: the stage that
// failed, the status, the screen text and the logged writes outside the allowed targets.
// RunRestore works in the calling process. RunRestoreWithKeys wraps it in a child process, so that
// a crash or a forced exit becomes a result too, and gets stage and status back through a line at
// the end of the child's output. Screen and event log are read from marks taken before the run,
// which keeps earlier tests out of the result.
std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

bool Under(const std::string& path, const std::vector<std::string>& allowed) {
  const std::string p = Upper(path);
  for (const std::string& a : allowed) {
    const std::string prefix = Upper(a);
    if (p.compare(0, prefix.size(), prefix) != 0) continue;
    if (p.size() == prefix.size() || prefix.back() == '\\' || p[prefix.size()] == '\\') return true;
  }
  return false;
}

// Access bits that change an object: generic write and all, write data, append, write EA and
// attributes, delete, write DAC and owner, maximum allowed.
const uint32_t kWriteAccess = 0x520D0116u;
// Disposition 1 opens an existing file and never creates one; the other dispositions can create or
// replace, so they count as writes whatever the access mask.
const int kFileOpen = 1;

}  // namespace

// A failed backup handle comes back as a status with no volumes, so callers must check the status
// or the volume count before indexing.
PullResult PartitionArchive(const std::string& stem, uint64_t maxSize, uint32_t blockSize) {
  PTQFS_HANDLE h = PartitionBackup(u"SYSTEM");
  if (h == nullptr) return PullResult{TQFS_STATUS_NO_MEMORY, {}, {}, {}};
  h->ulBlockPos = blockSize;
  PullResult pulled = PullArchive(h, stem, maxSize);
  TQFSClose(h);
  return pulled;
}

size_t EventMark() { return ntsim::ReadEventLog().size(); }

std::vector<std::string> WritesOutside(size_t mark, const std::vector<std::string>& allowed) {
  const std::string all = ntsim::ReadEventLog();
  std::istringstream lines(mark < all.size() ? all.substr(mark) : std::string());
  std::vector<std::string> out;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string seq, kind, name;
    words >> seq >> kind >> name;
    bool writes = kind == "write" || kind == "delete";
    if (kind == "open") {
      const size_t access = line.find(" access=0x");
      const size_t disp = line.find(" disp=");
      if (access == std::string::npos || disp == std::string::npos) continue;
      // A plain read open with access 0x120089 shares no bit with the mask and passes when its
      // disposition is 1, while 0x2 (write data) counts as a write.
      const uint32_t mask = (uint32_t)strtoul(line.c_str() + access + 10, nullptr, 16);
      writes = (mask & kWriteAccess) != 0 || atoi(line.c_str() + disp + 6) != kFileOpen;
    }
    if (writes && !Under(name, allowed)) out.push_back(line);
  }
  return out;
}

// Files and volumes are paired by index, so a changed copy of a result overwrites the very files
// it was pulled into.
void StoreVolumes(const PullResult& pulled) {
  for (size_t k = 0; k < pulled.files.size(); k++) WriteHostFile(pulled.files[k], pulled.volumes[k]);
}

// The steps run in the order open, info, find, map, read. The first failure names the stage and
// keeps the later steps from running, so an empty stage means that the read succeeded.
RestoreRun RunRestore(const PullResult& pulled, const MappingPairs& pairs, const std::vector<std::string>& allowed) {
  RestoreRun run;
  const size_t screenMark = ScreenMark();
  const size_t eventMark = EventMark();
  const std::string first = pulled.files.empty() ? std::string() : pulled.files[0];
  // Keeps just the file name: a path ending in /prompt.001.xbn becomes E:\prompt.001.xbn. Without
  // a slash, rfind gives npos, and adding 1 wraps to 0, which keeps the whole text.
  const std::u16string path = u"E:\\" + zeltest::Widen(first.substr(first.rfind('/') + 1));
  UNICODE_STRING name = Counted(path);
  PTQFS_HANDLE h = TQFSOpen(&name);
  if (h == nullptr) {
    run.stage = "open";
    run.status = TQFSGetLastStatus();
  } else {
    TQFS_HEADER info;
    memset(&info, 0, sizeof(info));
    TQFS_STATUS status = TQFSGetArchiveInfo(h, &info);
    if (status == 0) {
      run.kinds = info.ulKinds;
      TQFSHeaderFree(&info);
    } else {
      run.stage = "info";
    }
    for (size_t i = 0; status == 0 && i < pairs.size(); i++) {
      UNICODE_STRING mask = Counted(pairs[i].first);
      TQFS_OBJECT_FIND_DATA data;
      memset(&data, 0, sizeof(data));
      PMFS_FIND_CONTEXT search = TQFSFindFirstObject(h, &mask, &data);
      if (search != nullptr) {
        run.found.emplace_back((const char16_t*)data.pName->Buffer, data.pName->Length / 2);
        TQFSFindClose(search);
      } else if (TQFSGetLastStatus() != 0x80000006u) {
        run.stage = "find";
        status = TQFSGetLastStatus();
      }
    }
    for (size_t i = 0; status == 0 && i < pairs.size(); i++) {
      UNICODE_STRING from = Counted(pairs[i].first);
      UNICODE_STRING to = Counted(pairs[i].second);
      status = TQFSAddMapping(h, &from, &to);
      if (status != 0) run.stage = "map";
    }
    if (status == 0) {
      TQFSShowProgress(h, TRUE);
      status = TQFSRead(h, 0x10, nullptr, 0, nullptr);
      if (status != 0) run.stage = "read";
    }
    run.status = status;
    TQFSClose(h);
  }
  // Read after the handle is closed, so output and writes made while closing are included.
  run.screen = ScreenSince(screenMark);
  run.outside = WritesOutside(eventMark, allowed);
  return run;
}

RestoreRun RunRestoreWithKeys(const PullResult& pulled, const MappingPairs& pairs,
                              const std::vector<std::string>& allowed, const std::string& keys) {
  // Taken in the parent, so the child's writes are judged even when it dies before reporting.
  const size_t eventMark = EventMark();
  const ntsim::NativeResult child = ntsim::RunNativeProcess(
      [&] {
        std::string error;
        ntsim::SetKeys(keys, error);
        EnvConsConnectKeyboard();
        const RestoreRun run = RunRestore(pulled, pairs, allowed);
        // The dash stands for an empty stage because the scanset that reads it back needs at least
        // one character.
        EnvPrintf("\n[restore %s 0x%x]\n", run.stage.empty() ? "-" : run.stage.c_str(), run.status);
      },
      60);
  RestoreRun run;
  run.screen = child.out;
  run.outside = WritesOutside(eventMark, allowed);
  // Searches from the end, as the report is the last thing the child prints.
  const size_t at = child.out.rfind("\n[restore ");
  char stage[16] = {0};
  unsigned status = 0;
  // Without a clean exit and a complete report the stage becomes "exit" and the status is the exit
  // code. Kinds and found names do not cross the process boundary and keep their defaults.
  if (child.exitCode != 0 || at == std::string::npos ||
      sscanf(child.out.c_str() + at, "\n[restore %15[a-z-] 0x%x]", stage, &status) != 2) {
    run.stage = "exit";
    run.status = (uint32_t)child.exitCode;
    return run;
  }
  run.stage = strcmp(stage, "-") == 0 ? "" : stage;
  run.status = status;
  return run;
}

}  // namespace archive_test
