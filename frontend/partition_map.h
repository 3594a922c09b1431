// The partition map: which hard drive holds which partition, as the script host lists it
// through WMI. "getpartitions.vbs" is written into the system folder, the installation's
// "run.cmd" is started to run it into "RESULT.TXT", and that file is polled for, read and
// removed. Built once per run, on first need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TPartitionMap {
 public:
  using SleepFunction = std::function<void(uint32_t milliseconds)>;

  // appPath: the program folder with its trailing backslash, where "run.cmd" is.
  explicit TPartitionMap(std::string appPath, SleepFunction sleep = nullptr);

  void CreatePartitionMap();
  // The number of the hard drive that holds the partition at root ("C:\"); -1 when the map
  // does not tell.
  int32_t GetDiskNumberOfDrive(const std::string& root);

  bool Created() const { return created_; }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Polls for "RESULT.TXT", 200 ms apart.
  static constexpr uint32_t kPolls = 31;
  static constexpr uint32_t kPollMilliseconds = 200;

 private:
  bool Build(const std::string& systemFolder);
  bool LoadResult(const std::string& path);
  size_t TextLength() const;

  std::string appPath_;
  SleepFunction sleep_;
  bool created_ = false;
  std::vector<std::string> lines_;
};

// The script's lines, written with CR LF.
extern const char* const kGetPartitionsScript[];
