// Restores of pulled archives for the restore tests, driven the way the native program drives
// them, and the check that nothing was written outside the mapped targets.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/archive/pull_archive.h"

namespace archive_test {

using MappingPairs = std::vector<std::pair<std::u16string, std::u16string>>;

// A backup of the partition C: (PartitionBackup) pulled into volumes named after stem.
PullResult PartitionArchive(const std::string& stem, uint64_t maxSize, uint32_t blockSize = 0);

struct RestoreRun {
  std::string stage;        // the call that failed: "open", "info", "find", "map", "read"; "" on success
  TQFS_STATUS status = 0;   // its status; the read's status when every call before it succeeded
  uint32_t kinds = 0;       // object-kinds mask of the archive information
  std::vector<std::u16string> found;  // names the search found for each pair's archive side
  std::string screen;       // the boot screen during the run
  std::vector<std::string> outside;  // events that wrote outside the allowed targets
};

// TQFSOpen on the pull's first volume, TQFSGetArchiveInfo, a search for each pair's archive-side
// name, TQFSAddMapping for each pair, progress on, TQFSRead to 0x10, TQFSClose. Writes are allowed
// only under the NT path prefixes given. Uses no test assertions, so that a child process can run it.
RestoreRun RunRestore(const PullResult& pulled, const MappingPairs& pairs, const std::vector<std::string>& allowed);

// RunRestore in a child process with a key script and a connected keyboard; the child's screen is
// in screen and its restore status in status (stage "exit" when it did not end normally).
RestoreRun RunRestoreWithKeys(const PullResult& pulled, const MappingPairs& pairs,
                              const std::vector<std::string>& allowed, const std::string& keys);

// Event-log lines after mark that write, delete or open for writing or creating outside the NT
// path prefixes given (compared in any letter case, at a component boundary).
size_t EventMark();
std::vector<std::string> WritesOutside(size_t mark, const std::vector<std::string>& allowed);

// Writes the volumes of a pull back into its files (after a test patched them).
void StoreVolumes(const PullResult& pulled);

}  // namespace archive_test
