// Restore scripts written with the script library's writers (UTF-16LE bytes).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace restoretest {

struct RestoreJob {
  std::u16string path = u"E:\\BackupData.001.xbk";
  uint32_t type = 2;  // RsScrTypePartitionRestore
  std::vector<std::pair<std::u16string, std::u16string>> pairs;  // BackupDriveName, DriveName
};

std::vector<uint8_t> WriteRestoreScript(const RestoreJob& job);

}  // namespace restoretest
