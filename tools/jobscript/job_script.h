// Job scripts written with the script library's own writers, fragment by fragment, each fragment
// into a block of exactly the size its writer asked for (so a write past it is an overrun the
// sanitizer sees). Used by the demo's tool and by the tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script.h"

namespace jobscript {

// One listed object of a file backup (type: BkScrFSObjectFile, ...Directory or ...Link).
struct FsNode {
  uint32_t type = BkScrFSObjectFile;
  std::u16string name;
  std::u16string target;  // links only
  std::vector<FsNode> children;
};

FsNode File(const std::u16string& name);
FsNode Dir(const std::u16string& name, std::vector<FsNode> children);
FsNode Link(const std::u16string& name, const std::u16string& target);

// A backup or restore job as the writers take it. "Restore" writes a header and mappings; every
// other opcode (also one that names no job) writes options and storage.
struct Job {
  std::u16string opcode = u"PartitionBackup";
  // Backup.
  std::u16string drive = u"E:\\";               // destination root or recorder
  int32_t erase = 0;
  std::u16string backupName;
  int32_t rescue = 0;
  std::u16string rescueDrive;                   // "F:\" with rescue = 1 asks for a rescue disc
  std::vector<std::u16string> logicalDrives;    // "C:\"
  std::vector<FsNode> roots;                    // file backup: one root Directory per logical drive, by index
  std::vector<std::u16string> physDrives;       // "Hard Disk 0"
  // Restore.
  std::u16string path;                          // the first volume file
  uint32_t type = 0;                            // RsScrType
  std::vector<std::pair<std::u16string, std::u16string>> mappings;
  // Shapes that the front end never writes, for refusal tests.
  bool withParameters = true;
  bool withOptions = true;
  bool withStorage = true;
};

// Writes the whole script (UTF-16LE bytes). False with error naming the writer that refused or
// that changed its size between the two calls. sizes, when given, collects each fragment's size.
bool WriteJob(const Job& job, std::vector<uint8_t>& script, std::string& error,
              std::vector<uint32_t>* sizes = nullptr);

// The command-line tools' part: an argument as UTF-16 (one unit per byte), and the ending that
// writes the job's script to path: 0, or 1 with a message naming the tool.
std::u16string WidenArgument(const char* text);
int WriteJobFile(const char* tool, const char* path, const Job& job);

}  // namespace jobscript
