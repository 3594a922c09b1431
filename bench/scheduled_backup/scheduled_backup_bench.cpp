// Times a scheduled backup of a 1 GiB partition through `ntsim boot` (survey, engine, volume
// files on E:) and the engine alone pulling the same partition into nothing; prints both and
// their ratio (goal: the whole run keeps at least 0.9 of the engine's speed).
//
// Both sides start from the same state: the freshly made disk image is flushed to the host disk
// first, so its write-back does not land inside whichever side runs first, and each round starts
// without volume files. The engine alone is set up as the program sets it up, so both produce
// the same archive bytes. The sides take turns for a few rounds, and the ratio is the median of
// the rounds' ratios, which keeps a busy host's passing load out of the comparison.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/scratch_machine.h"

namespace {

const std::string kMachine =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=1100MiB\n"
    "partition 0 start=2048 size=1GiB type=0x07 primary active\n"
    "disk 1 size=1200MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume E: disk=1 partition=1 label=BACKUP\n";

constexpr int kRounds = 5;
const char kFirstVolumeFile[] = "BackupData.001.xbk";
constexpr ULONG kVolumeFileSize = 0x40000000;  // the program's volume files

struct Times {
  double wall = 0;
  double cpu = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void FlushFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  close(fd);
}

// The volume files of the last round, with their records in the side store, so that every
// round creates them anew like the first.
void RemoveVolumeFiles(const zeltest::ScratchMachine& m) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(m.Dir() + "/volumes/e", error))
    if (entry.path().filename().string().rfind("BackupData.", 0) == 0) std::filesystem::remove(entry.path(), error);
  for (const auto& entry : std::filesystem::directory_iterator(m.Dir() + "/meta/e", error))
    if (entry.path().filename().string().rfind("BackupData.", 0) == 0) std::filesystem::remove(entry.path(), error);
}

// A run consumes its schedule, so each round schedules the job again.
bool WholeRun(zeltest::ScratchMachine& m, const jobscript::Job& job, Times& times, uint64_t& written) {
  RemoveVolumeFiles(m);
  m.Schedule(job);
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  auto start = std::chrono::steady_clock::now();
  zeltest::RunResult r = m.Boot("Enter Enter");
  times.wall = Seconds(start);
  times.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
  written = m.Size('E', kFirstVolumeFile);
  if (r.exitStatus != 0 || written == 0) {
    std::printf("backup run failed (exit %d)\n%s\n%s\n", r.exitStatus, r.out.c_str(), m.Screen().c_str());
    return false;
  }
  // Its own write-back stays out of the next side's time.
  FlushFile(m.HostPath('E', kFirstVolumeFile));
  return true;
}

// The engine on C: as the program sets it up (volume info, label, 1 GiB volumes, so it also
// pads its end to the block boundary), its bytes dropped; a full volume goes on in the next.
bool EngineAlone(const std::string& dir, Times& times, uint64_t& bytes) {
  std::string error;
  if (!ntsim::Attach(dir, error)) return false;
  EnvVolumeInfo info;
  EnvVolumeGetInfo(u"\\??\\C:", nullptr, &info);
  const double cpuBefore = CpuSeconds(RUSAGE_SELF);
  auto start = std::chrono::steady_clock::now();
  PTQFS_HANDLE engine = TQFSCreate();
  UNICODE_STRING name, property, labelName, label;
  EnvStringInitW(&name, u"C:", FALSE);
  TQFSAddObject(engine, &name);
  EnvStringInitW(&property, u"VolumeInfo", FALSE);
  TQFSSetBinaryProperty(engine, &property, &info, sizeof info, FALSE);
  EnvStringInitW(&labelName, u"Label", FALSE);
  EnvStringInitW(&label, info.Label, FALSE);
  TQFSSetStringProperty(engine, &labelName, &label, FALSE);
  TQFSSetMaxFileSize(engine, kVolumeFileSize, 0);
  static UCHAR buffer[65536];
  bytes = 0;
  for (;;) {
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(engine, 0, buffer, sizeof buffer, &done);
    bytes += done;
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      TQFSNextVolume(engine, FALSE);
      continue;
    }
    if (status != TQFS_STATUS_OK || done == 0) break;
  }
  TQFSClose(engine);
  times.wall = Seconds(start);
  times.cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
  ntsim::Detach();
  return bytes != 0;
}

int EngineFailed() {
  std::printf("engine run failed\n");
  return 1;
}

}  // namespace

int main() {
  zeltest::ScratchMachine m(kMachine);
  jobscript::Job job;
  job.logicalDrives = {u"C:\\"};
  FlushFile(m.Dir() + "/disks/PHYSICALDRIVE0.img");
  FlushFile(m.Dir() + "/disks/PHYSICALDRIVE1.img");

  Times bestWhole{1e9, 1e9}, bestEngine{1e9, 1e9};
  std::vector<double> ratios;
  uint64_t written = 0, bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    Times whole, engine;
    // The order alternates, so a host that slows down or speeds up favours neither side.
    const bool engineFirst = round % 2 == 1;
    if (engineFirst && !EngineAlone(m.Dir(), engine, bytes)) return EngineFailed();
    if (!WholeRun(m, job, whole, written)) return 1;
    if (!engineFirst && !EngineAlone(m.Dir(), engine, bytes)) return EngineFailed();
    std::printf("round %d: whole run %.2f s (cpu %.2f s), engine alone %.2f s (cpu %.2f s)\n", round + 1,
                whole.wall, whole.cpu, engine.wall, engine.cpu);
    bestWhole = {std::min(bestWhole.wall, whole.wall), std::min(bestWhole.cpu, whole.cpu)};
    bestEngine = {std::min(bestEngine.wall, engine.wall), std::min(bestEngine.cpu, engine.cpu)};
    ratios.push_back(engine.wall / whole.wall);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("scheduled backup of 1 GiB: %.2f s (%.0f MiB/s of source), %llu bytes of volume files\n",
              bestWhole.wall, 1024.0 / bestWhole.wall, static_cast<unsigned long long>(written));
  std::printf("engine alone:              %.2f s (%.0f MiB/s of source), %llu archive bytes\n", bestEngine.wall,
              1024.0 / bestEngine.wall, static_cast<unsigned long long>(bytes));
  std::printf("cpu time: whole run %.2f s, engine alone %.2f s (ratio %.3f)\n", bestWhole.cpu, bestEngine.cpu,
              bestEngine.cpu / bestWhole.cpu);
  std::printf("ratio of the best times: %.3f\n", bestEngine.wall / bestWhole.wall);
  std::printf("ratio (engine / whole run, median of the rounds): %.3f  (goal >= 0.9)\n", ratios[ratios.size() / 2]);
  return 0;
}
