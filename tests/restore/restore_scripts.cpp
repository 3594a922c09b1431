/*
 * Gives the restore tests their common ground: a two-disk machine to boot, a restore job to
 * complete with mappings, and two ways to judge the outcome, by the order of texts on the screen
 * and by the raw bytes of a disk image.
 */
#include "tests/restore/restore_scripts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/text.h"

namespace restoretest {

const char kTwinMachine[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=80MiB\n"
    "partition 0 start=2048 size=32MiB type=0x07 primary active\n"
    "partition 0 size=32MiB type=0x07 primary\n"
    "disk 1 size=64MiB\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=SPARE fs=NTFS\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n";

void ExpectInOrder(const std::string& screen, const std::vector<std::string>& shown) {
  size_t at = 0;
  for (const std::string& text : shown) {
    const size_t found = screen.find(text, at);
    ASSERT_NE(found, std::string::npos) << "missing after " << at << ": " << text << "\n" << screen;
    // Searching on from the end of the match means that a text listed twice must be shown twice.
    at = found + text.size();
  }
}

jobscript::Job PartitionRestore() {
  jobscript::Job job;
  job.opcode = u"Restore";
  job.path = u"E:\\BackupData.001.xbk";
  job.type = 2;  // RsScrTypePartitionRestore
  return job;
}

std::vector<uint8_t> DiskBytes(const zeltest::ScratchMachine& machine, int disk, uint64_t offset, uint64_t length) {
  std::vector<uint8_t> bytes = zeltest::ReadHostBytes(
      machine.Dir() + "/disks/PHYSICALDRIVE" + std::to_string(disk) + ".img", offset, static_cast<size_t>(length));
  // Without this, two reads cut short in the same way could compare equal.
  if (bytes.size() != length) throw std::runtime_error("short disk image");
  return bytes;
}

}  // namespace restoretest
