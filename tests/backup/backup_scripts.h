// Backup scripts for the tests, written with the script library's writers (UTF-16LE bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace backuptest {

// One listed object of a file backup; a directory holds children.
struct FsNode {
  enum Kind { File, Directory, Link } kind = File;
  std::u16string name;
  std::vector<FsNode> children;
};

FsNode File(const std::u16string& name);
FsNode Dir(const std::u16string& name, std::vector<FsNode> children);

struct BackupJob {
  std::u16string opcode = u"PartitionBackup";  // FileBackup, PartitionBackup or PhysDriveBackup
  std::u16string destination = u"E:\\";
  std::vector<std::u16string> drives;           // Logdrive roots ("C:\") or PhysDrive names
  std::vector<std::vector<FsNode>> trees;       // file backups: the root Directory's children per drive
  std::u16string rescueRecorder;                // "F:\" asks for a rescue disc
  bool storage = true;                          // false: Parameters without a Storage element
};

std::vector<uint8_t> WriteBackupScript(const BackupJob& job);

}  // namespace backuptest
