// Times the restore of a 1 GiB partition archive end to end (TQFSOpen on the volume file on E:,
// the mapping C: to F:, TQFSRead to the end, raw writes onto F:) against lz4 -d of the same
// partition's lz4 -1 file, file to file (goal: at least 0.9 of its speed), in one alternating
// series with the decoder alone over the same archive's data records, already in memory, and the
// raw writes of the same 1 GiB onto F: alone, which the simulated machine makes page-cache copies
// into its disk image. Ratios are taken round by round; medians and quartiles are printed.
// Peak memory is measured for restores of 128 MiB and 1 GiB, each in a fresh process.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/series.h"
#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/text.h"
#include "tests/support/volume_reader.h"

namespace {

constexpr int kRounds = 7;
constexpr ULONG kVolumeFileSize = 0x40000000;
constexpr uint64_t kPartitionOffset = 2048ull * 512;

std::string Description(uint64_t mib) {
  const std::string size = std::to_string(mib) + "MiB";
  return "start 2024-01-15 09:30:00\n"
         "disk 0 size=" + std::to_string(mib + 64) + "MiB\n"
         "partition 0 start=2048 size=" + size + " type=0x07 primary active\n"
         "disk 1 size=" + std::to_string(mib + 200) + "MiB fill=no\n"
         "partition 1 start=2048 size=rest type=0x07 primary\n"
         "disk 2 size=" + std::to_string(mib + 64) + "MiB\n"
         "partition 2 start=2048 size=" + size + " type=0x07 primary\n"
         "volume C: disk=0 partition=1 label=SYSTEM\n"
         "volume E: disk=1 partition=1 label=BACKUP\n"
         "volume F: disk=2 partition=1 label=TARGET\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void FlushFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  fdatasync(fd);
  close(fd);
}

using zeltest::Counted;

// The program's backup of C: into 1 GiB volume files on E:; the number of volume files.
int Backup() {
  EnvVolumeInfo info;
  EnvVolumeGetInfo(u"\\??\\C:", nullptr, &info);
  PTQFS_HANDLE engine = TQFSCreate();
  UNICODE_STRING name = Counted(u"C:"), property = Counted(u"VolumeInfo"), labelName = Counted(u"Label"),
                 label = Counted((const char16_t*)info.Label);
  TQFSAddObject(engine, &name);
  TQFSSetBinaryProperty(engine, &property, &info, sizeof info, FALSE);
  TQFSSetStringProperty(engine, &labelName, &label, FALSE);
  TQFSSetMaxFileSize(engine, kVolumeFileSize, 0);
  static UCHAR buffer[65536];
  int volumes = 1;
  HANDLE file = INVALID_HANDLE_VALUE;
  EnvFileCreateW(u"\\??\\E:\\BackupData.001.xbk", 0x40000000u, 3u, &file);
  for (;;) {
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(engine, 0, buffer, sizeof buffer, &done);
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      EnvFileClose(file);
      TQFSNextVolume(engine, FALSE);
      char16_t next[64];
      const std::string text = "\\??\\E:\\BackupData." + std::to_string(1000 + ++volumes).substr(1) + ".xbn";
      for (size_t i = 0; i <= text.size(); i++) next[i] = (char16_t)text.c_str()[i];
      EnvFileCreateW((PCWSTR)next, 0x40000000u, 3u, &file);
      TQFSSetMaxFileSize(engine, kVolumeFileSize, 0);
      continue;
    }
    if (status != TQFS_STATUS_OK || done == 0) break;
    memset(buffer + done, 0, sizeof buffer - done);
    ULONG written = 0;
    EnvFileWrite(file, buffer, sizeof buffer, &written);
  }
  EnvFileClose(file);
  TQFSClose(engine);
  return volumes;
}

bool Restore(double& seconds) {
  auto start = std::chrono::steady_clock::now();
  UNICODE_STRING name = Counted(u"E:\\BackupData.001.xbk"), from = Counted(u"C:"), to = Counted(u"F:");
  PTQFS_HANDLE h = TQFSOpen(&name);
  if (h == nullptr) return false;
  TQFS_STATUS status = TQFSAddMapping(h, &from, &to);
  if (status == 0) status = TQFSRead(h, 0x10, nullptr, 0, nullptr);
  TQFSClose(h);
  seconds = Seconds(start);
  return status == 0;
}

// The data records of the archive's volume files, a record cut by a volume end joined to its rest.
struct Block {
  bool compressed;
  std::vector<uint8_t> payload;
};

std::vector<Block> DataBlocks(const std::string& dir, int volumes) {
  std::vector<Block> blocks;
  std::vector<uint8_t> pending;
  for (int k = 1; k <= volumes; k++) {
    const std::string name = k == 1 ? "BackupData.001.xbk" : "BackupData." + std::to_string(1000 + k).substr(1) + ".xbn";
    std::ifstream in(dir + "/volumes/e/" + name, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const zeltest::DataRecord& r : zeltest::ReadVolume(bytes).records) {
      if (r.state & (TQFS_FLAG_OBJECT_START | TQFS_FLAG_OBJECT_END)) continue;
      pending.insert(pending.end(), r.payload.begin(), r.payload.end());
      if (!r.complete) continue;
      blocks.push_back({(r.state & TQFS_FLAG_COMPRESSED) != 0, pending});
      pending.clear();
    }
  }
  return blocks;
}

double DecodeAlone(const std::vector<Block>& blocks, uint64_t& decoded) {
  static UCHAR out[65536];
  auto start = std::chrono::steady_clock::now();
  decoded = 0;
  for (const Block& b : blocks) {
    if (b.compressed) {
      decoded += TQFSDecompress(out, sizeof out, b.payload.data(), (ULONG)b.payload.size());
    } else {
      memcpy(out, b.payload.data(), b.payload.size());
      decoded += b.payload.size();
    }
  }
  return Seconds(start);
}

// The raw writes alone: the restore's 64 KiB pieces onto F:, from one buffer.
double WritesAlone() {
  static UCHAR piece[65536];
  memset(piece, 0x5A, sizeof piece);
  auto start = std::chrono::steady_clock::now();
  HANDLE device = INVALID_HANDLE_VALUE;
  if (!NT_SUCCESS(EnvDeviceOpenW(u"\\??\\F:", &device))) return -1;
  for (ULONGLONG at = 0; at < (1ull << 30); at += sizeof piece) {
    ULONG count = 0;
    EnvDeviceWrite(device, at, piece, sizeof piece, &count, 0);
  }
  EnvDeviceClose(device);
  return Seconds(start);
}

// A machine with C: of mib MiB and its archive on E:; the folder, or "" on failure.
std::string MakeMachine(uint64_t mib, int& volumes) {
  std::string error;
  const std::string dir = ntsim::CreateTempMachine(error, Description(mib));
  if (dir.empty() || !ntsim::Attach(dir, error)) {
    std::printf("machine: %s\n", error.c_str());
    return "";
  }
  volumes = Backup();
  ntsim::Detach();
  FlushFile(dir + "/volumes/e/BackupData.001.xbk");
  return dir;
}

// Peak resident memory of a restore in a fresh process (this program with --restore DIR), in KiB.
long PeakMemory(const std::string& dir) {
  const pid_t child = fork();
  if (child == 0) {
    execl("/proc/self/exe", "restore_bench", "--restore", dir.c_str(), (char*)nullptr);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

int RestoreOnly(const char* dir) {
  std::string error;
  if (!ntsim::Attach(dir, error)) return 2;
  double seconds = 0;
  return Restore(seconds) ? 0 : 1;
}

double Lz4(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  if (std::system(command.c_str()) != 0) return -1;
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--restore") return RestoreOnly(argv[2]);
  int volumes = 0;
  // A machine with a 1 GiB archive left in place, for profiling a restore of it.
  if (argc == 2 && std::string(argv[1]) == "--prepare") {
    const std::string kept = MakeMachine(1024, volumes);
    std::printf("%s\n", kept.c_str());
    return kept.empty() ? 1 : 0;
  }

  const std::string small = MakeMachine(128, volumes);
  if (small.empty()) return 1;
  const long smallPeak = PeakMemory(small);
  ntsim::RemoveMachineFolder(small);

  const std::string dir = MakeMachine(1024, volumes);
  if (dir.empty()) return 1;
  const long peak = PeakMemory(dir);

  // The same partition's bytes, compressed by lz4 -1, for lz4 -d.
  const std::string raw = dir + "/partition.raw", packed = dir + "/partition.lz4", unpacked = dir + "/partition.out";
  {
    std::ifstream image(dir + "/disks/PHYSICALDRIVE0.img", std::ios::binary);
    std::ofstream out(raw, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    image.seekg((std::streamoff)kPartitionOffset);
    for (int i = 0; i < 1024; i++) {
      image.read(chunk.data(), (std::streamsize)chunk.size());
      out.write(chunk.data(), image.gcount());
    }
  }
  if (std::system(("lz4 -q -1 -f '" + raw + "' '" + packed + "'").c_str()) != 0) std::printf("lz4 -1 failed\n");
  FlushFile(packed);

  const std::vector<Block> blocks = DataBlocks(dir, volumes);
  std::string error;
  if (!ntsim::Attach(dir, error)) return 1;
  uint64_t decoded = 0;
  // One alternating series: each round runs every side once, in an order that turns round by round.
  std::vector<bench::Side> sides = {
      {"restore", [] { double s = 0; return Restore(s) ? s : -1.0; }, {}},
      {"decoder alone", [&] { return DecodeAlone(blocks, decoded); }, {}},
      {"raw writes alone", [] { return WritesAlone(); }, {}},
      {"lz4 -d", [&] { return Lz4("lz4 -q -d -f '" + packed + "' '" + unpacked + "'"); }, {}},
  };
  const bool ran = bench::RunSeries(sides, kRounds);
  ntsim::Detach();
  if (!ran) {
    std::printf("a side failed (last status 0x%x)\n", TQFSGetLastStatus());
    return 1;
  }
  const bench::Side &restore = sides[0], &decode = sides[1], &writes = sides[2], &lz4 = sides[3];
  std::vector<double> sums;
  for (size_t r = 0; r < restore.seconds.size(); r++)
    sums.push_back((decode.seconds[r] + writes.seconds[r]) / restore.seconds[r]);
  std::printf("1 GiB partition, %d volume file(s), %zu data records, %llu bytes decoded; %d alternating rounds,\n"
              "MiB/s as median (first-third quartile)\n",
              volumes, blocks.size(), (unsigned long long)decoded, kRounds);
  for (const bench::Side& side : sides)
    std::printf("  %-17s %s MiB/s\n", side.name.c_str(), bench::Format(bench::SpeedOf(side, 1024.0), "%.0f").c_str());
  std::printf("ratio restore / lz4 -d:          %s  (goal >= 0.9)\n",
              bench::Format(bench::RatioOf(restore, lz4), "%.2f").c_str());
  std::printf("ratio restore / decoder alone:   %s\n", bench::Format(bench::RatioOf(restore, decode), "%.2f").c_str());
  std::printf("ratio (decoder alone + raw writes alone) / restore, in time: %s\n",
              bench::Format(bench::SpreadOf(sums), "%.2f").c_str());
  std::printf("peak memory of a restore: 128 MiB %ld KiB, 1 GiB %ld KiB\n", smallPeak, peak);
  ntsim::RemoveMachineFolder(dir);
  return 0;
}
