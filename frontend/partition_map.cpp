#include "frontend/partition_map.h"

#include "frontend/text_match.h"
#include "platform/win32/win32.h"

namespace {

const char kScriptName[] = "getpartitions.vbs";
const char kResultName[] = "RESULT.TXT";
const char kRunName[] = "run.cmd";
// The result counts once it holds more than this many characters.
constexpr size_t kEnoughText = 100;
constexpr UINT kFolderBuffer = 260;

// Removes a file; true when it is gone (also when it was never there).
bool Remove(const std::string& path) {
  if (DeleteFileA(path.c_str())) return true;
  DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool WriteScript(const std::string& path) {
  std::string text;
  for (const char* const* line = kGetPartitionsScript; *line; ++line) text += std::string(*line) + "\r\n";
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size();
  return CloseHandle(h) && ok;
}

// Splits at CR LF, CR or LF; a last line without a break counts.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

TPartitionMap::TPartitionMap(std::string appPath, SleepFunction sleep)
    : appPath_(std::move(appPath)), sleep_(sleep ? std::move(sleep) : SleepFunction([](uint32_t ms) { Sleep(ms); })) {}

void TPartitionMap::CreatePartitionMap() {
  created_ = true;
  char folder[kFolderBuffer] = {};
  UINT length = GetSystemDirectoryA(folder, kFolderBuffer);
  if (length == 0 || length >= kFolderBuffer) return;
  std::string systemFolder = std::string(folder) + "\\";
  Build(systemFolder);
  // Our own files go also when a step failed.
  Remove(systemFolder + kScriptName);
  Remove(systemFolder + kResultName);
}

bool TPartitionMap::Build(const std::string& systemFolder) {
  std::string script = systemFolder + kScriptName;
  std::string result = systemFolder + kResultName;
  // A result left from before that cannot be removed would be read as this machine's.
  if (!Remove(script) || !Remove(result)) return false;
  if (!WriteScript(script)) return false;
  std::string run = appPath_ + kRunName;
  HINSTANCE started = ShellExecuteA(nullptr, "open", run.c_str(), nullptr, nullptr, SW_HIDE);
  if (reinterpret_cast<intptr_t>(started) <= 32) return false;
  lines_.clear();
  for (uint32_t poll = 0; poll < kPolls; ++poll) {
    sleep_(kPollMilliseconds);
    if (LoadResult(result) && TextLength() > kEnoughText) break;
  }
  return true;
}

bool TPartitionMap::LoadResult(const std::string& path) {
  // Shut out writers, so that a file still being written is not taken half.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  bool ok = true;
  while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0) text.append(buffer, got);
  CloseHandle(h);
  if (!ok) return false;
  lines_ = SplitLines(text);
  return true;
}

size_t TPartitionMap::TextLength() const {
  size_t length = 0;
  for (const std::string& line : lines_) length += line.size() + 2;
  return length;
}

int32_t TPartitionMap::GetDiskNumberOfDrive(const std::string& root) {
  if (!created_) CreatePartitionMap();
  if (root.empty()) return -1;
  std::string drive = root.substr(0, 2);
  size_t at = 0;
  while (at < lines_.size() && !SameTextNoCase(lines_[at], drive)) ++at;
  if (at == lines_.size()) return -1;
  for (size_t i = at + 1; i-- > 0;) {
    const std::string& line = lines_[i];
    if (!MatchesWildcard(line, "Disk #*, Partition #*")) continue;
    // One digit only, as the map's reader always took it.
    return line[6] >= '0' && line[6] <= '9' ? line[6] - '0' : -1;
  }
  return -1;
}
