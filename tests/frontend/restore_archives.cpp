/*
 * Makes backup archives by running backup jobs on one simulated machine and keeps their bytes for
 * the rest of the program. A request first looks in the cache. On a miss the machine is built if
 * needed, its C: filled before the first backup, and the job for that kind of archive scheduled
 * and booted. The resulting file is read from E: and deleted, so the jobs can follow one another
 * on the same machine.
 */
#include "tests/frontend/restore_archives.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>

#include "tests/support/scratch_machine.h"

namespace frontendtest {

const char kRestoreMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=8MiB\n"
    "partition 0 start=2048 size=2048 type=0x07 primary active\n"
    "partition 0 size=2048 type=0x07 primary\n"
    "partition 0 size=rest type=0x07 primary\n"
    "disk 1 size=4MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "disk 2 size=64MiB fill=no\n"
    "partition 2 start=2048 size=rest type=0x07 primary\n"
    "disk 3 size=16MiB fill=no\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume D: disk=0 partition=2 label=DATA\n"
    "volume G: disk=0 partition=3\n"
    "volume H: disk=1 partition=1 label=SPARE\n"
    "volume E: disk=2 partition=1 label=BACKUP\n"
    "volume R: ramdisk size=4MiB label=SCRATCH\n"
    "folder C:\\WINDOWS\n"
    "folder C:\\WINDOWS\\system32\n"
    "file C:\\note.txt \"a file to back up\"\n";

namespace {

constexpr uint64_t kCOffset = 2048 * 512;
constexpr size_t kCBytes = 2048 * 512;

// Data that do not compress, with the old scan's pattern every 509 bytes.
void FillC(const std::string& dir) {
  zeltest::Bytes bytes = zeltest::Pattern(kCBytes, 11);
  const zeltest::Bytes pattern = OldScanPattern();
  // A step of 509 moves the pattern 3 bytes back in each following 512-byte sector, so it is met
  // at many alignments. The last copy starts at 1,048,540 and still fits.
  for (size_t at = 0; at + pattern.size() <= bytes.size(); at += 509)
    std::copy(pattern.begin(), pattern.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  // Opened for reading as well as writing, because a stream opened only for writing would truncate
  // the image and lose the other partitions.
  std::fstream image(dir + "/disks/PHYSICALDRIVE0.img", std::ios::binary | std::ios::in | std::ios::out);
  image.seekp(static_cast<std::streamoff>(kCOffset));
  image.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!image.good()) throw std::runtime_error("filling C: of the archive machine failed");
}

zeltest::Bytes BackUp(const zeltest::ScratchMachine& m, const jobscript::Job& job, const char* name) {
  m.Schedule(job);
  const zeltest::RunResult r = m.Boot("Enter Enter");
  if (r.exitStatus != 0 || !m.Exists('E', name))
    throw std::runtime_error("the backup for the reader tests failed:\n" + r.out);
  zeltest::Bytes bytes = m.ReadFile('E', name);
  // The next backup starts on an empty target.
  std::filesystem::remove(m.HostPath('E', name));
  return bytes;
}

jobscript::Job JobOf(EngineArchive which) {
  jobscript::Job job;
  switch (which) {
    case EngineArchive::OnePartition:
      job.logicalDrives = {u"C:\\"};
      break;
    case EngineArchive::ThreePartitions:
      job.logicalDrives = {u"C:\\", u"D:\\", u"G:\\"};
      break;
    case EngineArchive::TwoDrives:
      job.opcode = u"PhysDriveBackup";
      job.physDrives = {u"Hard Disk 0", u"Hard Disk 1"};
      break;
    case EngineArchive::FileBackup:
      job.opcode = u"FileBackup";
      job.logicalDrives = {u"C:\\"};
      job.roots = {jobscript::Dir(u"C:\\", {jobscript::File(u"note.txt")})};
      break;
  }
  return job;
}

}  // namespace

const zeltest::Bytes& Archive(EngineArchive which) {
  static std::unique_ptr<zeltest::ScratchMachine> machine;
  // A map keeps its elements in place when others are added, so references handed out earlier stay
  // valid.
  static std::map<EngineArchive, zeltest::Bytes> made;
  if (const auto it = made.find(which); it != made.end()) return it->second;
  if (!machine) {
    machine = std::make_unique<zeltest::ScratchMachine>(kRestoreMachine);
    FillC(machine->Dir());
  }
  const char* name = which == EngineArchive::FileBackup ? "BackupData.001.fbk" : "BackupData.001.xbk";
  // The right side is evaluated first, so a backup that throws leaves no empty entry behind and a
  // later call tries again.
  return made[which] = BackUp(*machine, JobOf(which), name);
}

zeltest::Bytes OldScanPattern() { return {0, 4, 0, 'Z', 0, ':', 0}; }

}  // namespace frontendtest
