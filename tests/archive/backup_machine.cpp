// Every test of this binary runs attached to one simulated machine whose C: partition holds
// random, text and zero regions and whose C: folder holds a small tree of files; F: (as large as
// C:) and PHYSICALDRIVE3 are empty restore targets.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

const char kDescription[] =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=16MiB\n"
    "partition 0 start=2048 size=4096 type=0x07 primary active\n"
    "partition 0 size=rest type=0x07 primary\n"
    "disk 1 size=64MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM fs=NTFS\n"
    "volume D: disk=0 partition=2 label=DATA fs=NTFS\n"
    "volume E: disk=1 partition=1 label=BACKUP fs=NTFS\n"
    "disk 2 size=16MiB fill=no\n"
    "partition 2 start=2048 size=4096 type=0x07 primary\n"
    "volume F: disk=2 partition=1 label=TARGET fs=NTFS\n"
    "disk 3 size=16MiB fill=no\n";

// Four regions of 512 KiB: random, text, zeros, then text and random in turns of 4 KiB.
void FillPartition(const std::string& dir) {
  std::fstream image(dir + "/disks/PHYSICALDRIVE0.img", std::ios::binary | std::ios::in | std::ios::out);
  std::mt19937 gen(7);
  Bytes bytes(kPartitionSize);
  const size_t quarter = kPartitionSize / 4;
  for (size_t i = 0; i < quarter; i++) bytes[i] = (uint8_t)gen();
  const std::string line = "The backup engine frames, compresses and writes every block. ";
  for (size_t i = quarter; i < 2 * quarter; i++) bytes[i] = (uint8_t)line[(i * 7 / 5) % line.size()];
  for (size_t i = 3 * quarter; i < kPartitionSize; i++)
    bytes[i] = ((i / 4096) & 1) ? (uint8_t)gen() : (uint8_t)line[i % line.size()];
  image.seekp((std::streamoff)kPartitionOffset);
  image.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  EXPECT_TRUE(image.good()) << "filling C: of the test machine";
}

const bool kMachine = zeltest::AttachOneMachine(kDescription, FillPartition);

}  // namespace
}  // namespace archive_test
