#include "tests/restore/restore_scripts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "platform/ntsim/machine/machine.h"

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
    at = found + text.size();
  }
}

void ScheduleRestore(backuptest::BackupMachine& machine, const RestoreJob& job) {
  const std::vector<uint8_t> script = WriteRestoreScript(job);
  std::ofstream out(machine.HostPath('C', "backup_script.xml"), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(script.data()), static_cast<std::streamsize>(script.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write the restore script");
  std::string error;
  auto opened = ntsim::Machine::Open(machine.Dir(), error);
  if (!opened) throw std::runtime_error("cannot open machine: " + error);
  ntsim::RegValue value;
  value.key = backuptest::kSessionManager;
  value.name = "BootExecute";
  value.type = ntsim::kRegMultiSz;
  value.data = ntsim::EncodeRegMultiSz({"autocheck autochk *", "sorquent --qb --write_files=\"C:\\backup_script.xml\""});
  if (!opened->RegSet(value, error)) throw std::runtime_error("RegSet: " + error);
}

std::vector<uint8_t> DiskBytes(const backuptest::BackupMachine& machine, int disk, uint64_t offset, uint64_t length) {
  std::ifstream in(machine.Dir() + "/disks/PHYSICALDRIVE" + std::to_string(disk) + ".img", std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<uint8_t> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  if (static_cast<uint64_t>(in.gcount()) != length) throw std::runtime_error("short disk image");
  return bytes;
}

}  // namespace restoretest
