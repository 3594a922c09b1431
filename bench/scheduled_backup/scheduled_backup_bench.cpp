// Times a scheduled backup of a 1 GiB partition through `ntsim boot` (survey, engine, volume
// files on E:), the engine alone pulling the same partition into nothing, and `lz4 -1` and
// `zstd -1 -T1` compressing the same partition's bytes file to file, in one alternating series;
// prints each side's speed and the ratios of the whole run to the others (goals: at least 0.9 of
// the engine alone and of lz4, ahead of `zstd -1 -T1`).
//
// `zstd -1 -T1` is not one thread: it compresses on a worker of its own while further threads read
// and write (its default asynchronous I/O), whereas the program runs on one thread and waits for
// each of its reads and writes. So `zstd -1 --single-thread` is timed as well: the same compression,
// read and written by the compressing thread as here.
//
// The partition mixes zeros, text, code and random bytes (bench/inputs.h). Every side starts from
// the same state: the disk image and the partition's copy for the command-line tools are flushed to
// the host disk first, every side's output is flushed after its time is taken and removed before
// the next round, and the engine alone is set up as the program sets it up, so that both produce the
// same archive bytes. The order of the sides turns round by round, and ratios are medians of the
// rounds' ratios, which keeps a busy host's passing load out of the comparison.
// A sixth side records the same backup onto a simulated DVD-R (no read-back), against the hard-disk
// run.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/series.h"
#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/scratch_machine.h"

namespace {

const std::string kMachine =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=1100MiB fill=no\n"
    "partition 0 start=2048 size=1GiB type=0x07 primary active\n"
    "disk 1 size=1200MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume E: disk=1 partition=1 label=BACKUP\n"
    "volume F: cdrom\n"
    "recorder F:\n"
    "disc F: kind=DVD-R\n";

constexpr int kRounds = 7;
constexpr uint64_t kPartitionStart = 2048 * 512;
constexpr uint64_t kPartitionSize = 1ull << 30;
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

// The same backup onto the blank DVD-R, made anew from the description each round.
bool DiscRun(zeltest::ScratchMachine& m, const jobscript::Job& job, Times& times, uint64_t& recorded) {
  std::error_code error;
  std::filesystem::remove_all(m.Dir() + "/discs", error);
  jobscript::Job toDisc = job;
  toDisc.drive = u"F:\\";
  m.Schedule(toDisc, "F:");
  const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
  auto start = std::chrono::steady_clock::now();
  zeltest::RunResult r = m.Boot("Enter n Enter");
  times.wall = Seconds(start);
  times.cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
  const std::string disc = m.Dir() + "/discs/F-1.iso";
  recorded = std::filesystem::file_size(disc, error);
  if (r.exitStatus != 0 || m.Screen().find("Backup completed\n") == std::string::npos) {
    std::printf("disc run failed (exit %d)\n%s\n", r.exitStatus, r.out.c_str());
    return false;
  }
  FlushFile(disc);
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

// The partition's bytes in a host file of their own, for the command-line tools.
bool CopyPartition(const std::string& image, const std::string& copy) {
  FILE* in = std::fopen(image.c_str(), "rb");
  FILE* out = std::fopen(copy.c_str(), "wb");
  bool ok = in != nullptr && out != nullptr && std::fseek(in, (long)kPartitionStart, SEEK_SET) == 0;
  std::vector<char> piece(1 << 20);
  for (uint64_t at = 0; ok && at < kPartitionSize; at += piece.size())
    ok = std::fread(piece.data(), 1, piece.size(), in) == piece.size() &&
         std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) ok = std::fclose(out) == 0 && ok;
  return ok;
}

// A command line's wall time, its output file flushed afterwards and removed; negative when it
// failed.
double ToolRun(const std::string& command, const std::string& output) {
  std::remove(output.c_str());
  auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double seconds = Seconds(start);
  FlushFile(output);
  std::remove(output.c_str());
  if (status != 0) std::printf("failed: %s\n", command.c_str());
  return status == 0 ? seconds : -1;
}

}  // namespace

int main() {
  zeltest::ScratchMachine m(kMachine);
  jobscript::Job job;
  job.logicalDrives = {u"C:\\"};
  const std::string image = m.Dir() + "/disks/PHYSICALDRIVE0.img";
  const std::string copy = m.Dir() + "/partition.bin";
  if (!bench::WritePartitionMix(image, kPartitionStart, kPartitionSize) || !CopyPartition(image, copy)) {
    std::printf("cannot fill the partition\n");
    return 1;
  }
  FlushFile(image);
  FlushFile(m.Dir() + "/disks/PHYSICALDRIVE1.img");
  FlushFile(copy);

  uint64_t written = 0, bytes = 0, recorded = 0;
  // zstd -1 with its thread option.
  auto zstd = [&](const std::string& threads) {
    return ToolRun("zstd -1 " + threads + " -q -f '" + copy + "' -o '" + copy + ".zst'", copy + ".zst");
  };
  std::vector<bench::Side> sides = {
      {"whole run", [&] {
         Times t;
         return WholeRun(m, job, t, written) ? t.wall : -1.0;
       }, {}},
      {"engine alone", [&] {
         Times t;
         return EngineAlone(m.Dir(), t, bytes) ? t.wall : -1.0;
       }, {}},
      {"lz4 -1", [&] { return ToolRun("lz4 -1 -q -f '" + copy + "' '" + copy + ".lz4'", copy + ".lz4"); }, {}},
      {"zstd -1 -T1", [&] { return zstd("-T1"); }, {}},
      {"zstd -1 --single-thread", [&] { return zstd("--single-thread"); }, {}},
      {"disc (DVD-R)", [&] {
         Times t;
         return DiscRun(m, job, t, recorded) ? t.wall : -1.0;
       }, {}},
  };
  if (!bench::RunSeries(sides, kRounds)) return 1;
  const double mib = (double)kPartitionSize / (1 << 20);
  std::printf("scheduled backup of a 1 GiB partition (zeros, text, code, random), %d alternating rounds;\n"
              "MiB/s of source, median (first-third quartile)\n", kRounds);
  std::printf("  whole run (ntsim boot) %s  %llu bytes of volume files\n",
              bench::Format(bench::SpeedOf(sides[0], mib), "%.0f").c_str(), static_cast<unsigned long long>(written));
  std::printf("  engine alone           %s  %llu archive bytes\n",
              bench::Format(bench::SpeedOf(sides[1], mib), "%.0f").c_str(), static_cast<unsigned long long>(bytes));
  std::printf("  lz4 -1 file to file    %s\n", bench::Format(bench::SpeedOf(sides[2], mib), "%.0f").c_str());
  std::printf("  zstd -1 -T1            %s  (three threads)\n", bench::Format(bench::SpeedOf(sides[3], mib), "%.0f").c_str());
  std::printf("  zstd -1 --single-thread %s\n", bench::Format(bench::SpeedOf(sides[4], mib), "%.0f").c_str());
  std::printf("  ratio whole run / engine alone %s  (goal >= 0.9)\n",
              bench::Format(bench::RatioOf(sides[0], sides[1]), "%.3f").c_str());
  std::printf("  ratio whole run / lz4 -1       %s  (goal >= 0.9)\n",
              bench::Format(bench::RatioOf(sides[0], sides[2]), "%.3f").c_str());
  std::printf("  ratio whole run / zstd -1 -T1  %s  (goal > 1)\n",
              bench::Format(bench::RatioOf(sides[0], sides[3]), "%.3f").c_str());
  std::printf("  ratio whole run / zstd -1 --single-thread %s\n",
              bench::Format(bench::RatioOf(sides[0], sides[4]), "%.3f").c_str());
  std::printf("  disc (DVD-R)           %s  %llu bytes recorded\n",
              bench::Format(bench::SpeedOf(sides[5], mib), "%.0f").c_str(), static_cast<unsigned long long>(recorded));
  std::printf("  ratio whole run / disc run     %s\n", bench::Format(bench::RatioOf(sides[0], sides[5]), "%.3f").c_str());
  std::remove(copy.c_str());
  return 0;
}
