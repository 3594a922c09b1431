// Throughput and peak memory of an image backup of a 1 GiB partition to volume files, against the
// block compressor alone and a raw copy of the same bytes, in one alternating series (medians and
// quartiles of the rounds). Run on demand: bench/engine_backup/run. Not a test.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/inputs.h"
#include "bench/series.h"
#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const uint64_t kSector = 512;
// Byte 1048576 of the disk image; it must agree with start=2048 in the machine descriptions in
// main.
const uint64_t kPartitionStart = 2048 * kSector;
const uint64_t kPiece = 65536;
const int kRounds = 5;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The backup child sends this struct to its parent as raw bytes, so its fields must stay plain
// values without pointers. Seconds left at 0 mean that no backup was completed.
struct Run {
  double seconds = 0;
  uint64_t archiveBytes = 0;
  int volumes = 0;
  long peakKiB = 0;
};

// The native program's loop: 64 KiB pulls, whole pieces written, volume switches on 0x8BCE0002.
Run Backup(const std::string& dir, const char16_t* source, const std::string& stem) {
  Run run;
  const Clock::time_point start = Clock::now();
  PTQFS_HANDLE h = TQFSCreate();
  // The lengths count bytes, not characters: "C:" gives a length of 4 and a maximum of 6 with the
  // terminator. The string is not copied here, so source must stay valid.
  UNICODE_STRING name{(USHORT)(std::char_traits<char16_t>::length(source) * 2),
                      (USHORT)(std::char_traits<char16_t>::length(source) * 2 + 2), (PWSTR)source};
  if (TQFSAddObject(h, &name) != 0) {
    fprintf(stderr, "cannot add the partition\n");
    return run;
  }
  const ULONG maxSize = 0x40000000u;
  TQFSSetMaxFileSize(h, maxSize, 0);
  Bytes piece(kPiece);
  int number = 1;
  // Creates volume file n on E: and returns its handle. With the stem "bench" the names run
  // bench.001.xbk, bench.002.xbn and so on.
  auto open = [&](int n) {
    char file[64];
    snprintf(file, sizeof(file), n == 1 ? "%s.001.xbk" : "%s.%03d.xbn", stem.c_str(), n);
    std::u16string path = u"\\??\\E:\\";
    // Widens byte by byte, which is right only for ASCII stems.
    for (const char* c = file; *c; c++) path.push_back((char16_t)*c);
    HANDLE f = INVALID_HANDLE_VALUE;
    EnvFileCreateW((PCWSTR)path.c_str(), 0x40000000u, 3u, &f);
    return f;
  };
  HANDLE file = open(number);
  for (;;) {
    // Whole pieces are written even when the engine delivers fewer bytes, so the rest must be zero
    // and not left over from the piece before.
    memset(piece.data(), 0, piece.size());
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(h, 0, piece.data(), (ULONG)piece.size(), &done);
    // The volume is full: its file is closed, the engine moves on, and the next file and its size
    // limit are set up before reading resumes. No piece is written in this pass.
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      EnvFileClose(file);
      TQFSNextVolume(h, FALSE);
      file = open(++number);
      TQFSSetMaxFileSize(h, maxSize, 0);
      continue;
    }
    if (status != 0 || done == 0) break;
    // Counts what the engine delivered, without the zero padding that goes into the file.
    run.archiveBytes += done;
    ULONG written = 0;
    EnvFileWrite(file, piece.data(), (ULONG)piece.size(), &written);
  }
  EnvFileClose(file);
  TQFSClose(h);
  // Taken before the files are deleted, so that the clean-up is not timed.
  run.seconds = Seconds(start);
  run.volumes = number;
  for (int n = 1; n <= number; n++) {
    char file[64];
    snprintf(file, sizeof(file), n == 1 ? "%s.001.xbk" : "%s.%03d.xbn", stem.c_str(), n);
    // Deletes through the host's path of E:, so the archives of successive rounds do not pile up.
    std::remove((dir + "/volumes/e/" + file).c_str());
  }
  return run;
}

// The same bytes through the compressor only, from memory, 64 KiB blocks.
double CompressorAlone(const std::string& image, uint64_t size) {
  std::ifstream in(image, std::ios::binary);
  in.seekg((std::streamoff)kPartitionStart);
  // The loop advances by whole chunks of 64 MiB, so size should be a multiple of that; 1 GiB makes
  // 16 chunks.
  Bytes chunk(64u << 20);
  Bytes output(kPiece);
  double seconds = 0;
  for (uint64_t at = 0; at < size; at += chunk.size()) {
    in.read((char*)chunk.data(), (std::streamsize)chunk.size());
    // The clock runs only around the compression, which keeps the reading of the image out of the
    // sum.
    const Clock::time_point start = Clock::now();
    for (size_t b = 0; b < chunk.size(); b += kPiece)
      TQFSCompress(chunk.data() + b, (ULONG)kPiece, output.data(), (ULONG)kPiece);
    seconds += Seconds(start);
  }
  return seconds;
}

// A raw copy: the partition read in 64 KiB pieces and written to a file on E:, as the backup does.
double RawCopy(const std::string& dir, uint64_t size) {
  const Clock::time_point start = Clock::now();
  HANDLE device = INVALID_HANDLE_VALUE;
  EnvDeviceOpenW((PCWSTR)u"\\??\\C:", &device);
  HANDLE file = INVALID_HANDLE_VALUE;
  EnvFileCreateW((PCWSTR)u"\\??\\E:\\rawcopy.bin", 0x40000000u, 3u, &file);
  Bytes piece(kPiece);
  for (uint64_t at = 0; at < size; at += kPiece) {
    ULONG count = 0;
    EnvDeviceRead(device, at, piece.data(), (ULONG)kPiece, &count, 0);
    ULONG written = 0;
    // Writes the count that the read reported, while the backup writes whole pieces.
    EnvFileWrite(file, piece.data(), count, &written);
  }
  EnvFileClose(file);
  EnvDeviceClose(device);
  const double seconds = Seconds(start);
  std::remove((dir + "/volumes/e/rawcopy.bin").c_str());
  return seconds;
}

// A backup in a child process of its own, so that its peak memory is its own.
Run BackupApart(const std::string& dir, const char16_t* source, const std::string& stem) {
  // The child runs the backup and hands its result back through the pipe; the parent adds the peak
  // memory, which it learns when it reaps the child.
  int pipes[2];
  Run run;
  if (pipe(pipes) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    const Run result = Backup(dir, source, stem);
    const ssize_t written = write(pipes[1], &result, sizeof(result));
    // Leaves without the exit handlers and stdio buffers that the child inherited from the parent.
    _exit(written == (ssize_t)sizeof(result) ? 0 : 1);
  }
  // With the parent's write end closed, the read below meets end of file if the child dies early,
  // instead of waiting forever.
  close(pipes[1]);
  if (read(pipes[0], &run, sizeof(run)) != (ssize_t)sizeof(run)) fprintf(stderr, "the backup child failed\n");
  close(pipes[0]);
  int status = 0;
  rusage usage{};
  // Reports the usage of this one child. The peak is stored after the read, which overwrites the
  // whole struct; Linux gives it in KiB.
  wait4(child, &status, 0, &usage);
  run.peakKiB = usage.ru_maxrss;
  return run;
}

}  // namespace

int main() {
  const uint64_t small = 128ull << 20;
  const uint64_t large = 1ull << 30;
  // Partition sizes are in sectors of 512 bytes: 262144 are the 128 MiB of small and 2097152 the 1
  // GiB of large. These figures must change together.
  const std::string description =
      "start 2024-01-15 09:30:00\n"
      "disk 0 size=200MiB fill=no\n"
      "partition 0 start=2048 size=262144 type=0x07 primary\n"
      "disk 1 size=1040MiB fill=no\n"
      "partition 1 start=2048 size=2097152 type=0x07 primary\n"
      "disk 2 size=3GiB fill=no\n"
      "partition 2 start=2048 size=rest type=0x07 primary\n"
      "volume C: disk=1 partition=1\n"
      "volume S: disk=0 partition=1\n"
      "volume E: disk=2 partition=1\n";
  std::string error;
  const std::string dir = ntsim::CreateTempMachine(error, description);
  if (dir.empty()) {
    fprintf(stderr, "machine: %s\n", error.c_str());
    return 1;
  }
  // Drive 0 holds S: and drive 1 holds C:, so the small mix goes into the first image and the
  // large one into the second.
  if (!bench::WritePartitionMix(dir + "/disks/PHYSICALDRIVE0.img", kPartitionStart, small) ||
      !bench::WritePartitionMix(dir + "/disks/PHYSICALDRIVE1.img", kPartitionStart, large)) {
    fprintf(stderr, "cannot fill the partitions\n");
    return 1;
  }
  if (!ntsim::Attach(dir, error)) {
    fprintf(stderr, "attach: %s\n", error.c_str());
    return 1;
  }
  ntsim::SetRealTime();

  // Runs once, outside the series, to show whether peak memory grows with the size of the
  // partition.
  const Run first = BackupApart(dir, u"S:", "small");
  Run last;
  long peakKiB = 0;
  std::vector<bench::Side> sides = {
      {"backup", [&] {
         // Each round replaces last, so the volume count and archive size printed below come from
         // the final round, while the peak is the highest of all rounds.
         last = BackupApart(dir, u"C:", "bench");
         peakKiB = std::max(peakKiB, last.peakKiB);
         // Turns the 0 seconds of a backup without a result into a negative time, so that it
         // cannot pass for a very fast round.
         return last.seconds > 0 ? last.seconds : -1.0;
       }, {}},
      {"compressor", [&] { return CompressorAlone(dir + "/disks/PHYSICALDRIVE1.img", large); }, {}},
      {"raw copy", [&] { return RawCopy(dir, large); }, {}},
  };
  const bool ran = bench::RunSeries(sides, kRounds);
  ntsim::Detach();
  // Removed before the result is checked, so a failed series does not leave the disk images
  // behind.
  ntsim::RemoveMachineFolder(dir);
  if (!ran) return 1;

  // 1024 MiB, so these speeds are in binary units.
  const double mib = (double)large / (1 << 20);
  printf("image backup of a 1 GiB partition (zeros, text, code, random), %d alternating rounds;\n"
         "median (first-third quartile)\n", kRounds);
  printf("  backup to volume files : %s MiB/s  (%d volume files, archive %.1f%% of the source)\n",
         bench::Format(bench::SpeedOf(sides[0], mib), "%.1f").c_str(), last.volumes,
         100.0 * (double)last.archiveBytes / (double)large);
  printf("  compressor alone       : %s MiB/s  -> backup / compressor = %s (goal >= 0.80)\n",
         bench::Format(bench::SpeedOf(sides[1], mib), "%.1f").c_str(),
         bench::Format(bench::RatioOf(sides[0], sides[1]), "%.2f").c_str());
  printf("  raw copy (read, write) : %s MiB/s  -> backup / raw copy   = %s\n",
         bench::Format(bench::SpeedOf(sides[2], mib), "%.1f").c_str(),
         bench::Format(bench::RatioOf(sides[0], sides[2]), "%.2f").c_str());
  printf("  peak memory (max RSS)  : %8ld KiB for the 1 GiB backup, %ld KiB for a 128 MiB one (%.1f MiB/s)\n",
         peakKiB, first.peakKiB, (double)(small >> 20) / first.seconds);
  return 0;
}
