#include "frontend/backup_file_reader.h"

#include <algorithm>
#include <stdexcept>

#include "frontend/vcl_script_ui.h"
#include "platform/win32/win32.h"

std::vector<TBackupObject> BackupObjects;
uint32_t BackupObjectPosition = 0;
uint32_t BackupKind = 0;

namespace {

// The record headers in front of the object table.
constexpr uint32_t kHeaderState = 0x21;
constexpr uint32_t kPropertiesState = 0x23;
constexpr uint32_t kPhaseMask = 0x1F;
constexpr uint32_t kTablePhase = 4;
constexpr uint32_t kFirstFragment = 0x20;
constexpr uint32_t kMoreFragments = 0x10000;
constexpr size_t kRecordHeader = 6;
constexpr size_t kHeaderPayload = 40;
constexpr size_t kMagicAt = 6, kKindsAt = 10;
// A block sync header is 6 bytes in front of the data phase; a block must hold more.
constexpr uint64_t kSmallestBlock = 7;

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A read that cannot go on; its text follows ErrorRead in the message.
struct ReadError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

uint32_t U32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The volume file read from its start, in order. Bytes are only kept once the file gave them,
// so a length read from the file never sizes a buffer beyond what the file holds.
class VolumeFile {
 public:
  explicit VolumeFile(const std::string& path)
      : handle_(OpenForReading(path)) {
    if (handle_ == INVALID_HANDLE_VALUE) throw ReadError("the file cannot be opened (error " + Error() + ")");
  }
  ~VolumeFile() { CloseHandle(handle_); }
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;

  uint64_t Offset() const { return offset_; }

  // Up to n more bytes at the end of into; fewer only at the end of the file.
  size_t ReadUpTo(std::vector<uint8_t>& into, size_t n) {
    uint8_t chunk[4096];
    size_t got = 0;
    while (got < n) {
      DWORD asked = static_cast<DWORD>(std::min(n - got, sizeof chunk)), read = 0;
      if (!ReadFile(handle_, chunk, asked, &read, nullptr))
        throw ReadError("reading at byte " + std::to_string(offset_) + " failed (error " + Error() + ")");
      if (read == 0) break;
      into.insert(into.end(), chunk, chunk + read);
      got += read;
      offset_ += read;
    }
    return got;
  }
  void Read(std::vector<uint8_t>& into, size_t n, const std::string& what) {
    const uint64_t from = offset_;
    if (ReadUpTo(into, n) < n)
      throw ReadError("the file ends at byte " + std::to_string(offset_) + ", inside " + what + " that begins at byte " +
                      std::to_string(from));
  }
  // A record header: its state word and payload length (0 standing for 65,536).
  void Header(uint32_t& state, size_t& length, const std::string& what) {
    std::vector<uint8_t> bytes;
    Read(bytes, kRecordHeader, what);
    state = U32(bytes.data());
    length = bytes[4] | static_cast<size_t>(bytes[5]) << 8;
    if (length == 0) length = 65536;
  }

 private:
  static std::string Error() { return std::to_string(GetLastError()); }
  HANDLE handle_;
  uint64_t offset_ = 0;
};

// The block size: header property "0", a u32 value.
uint64_t BlockSize(const std::vector<uint8_t>& properties) {
  for (size_t at = 0; properties.size() - at >= 10;) {
    const size_t size = U32(properties.data() + at);
    if (size < 10 || size > properties.size() - at) break;
    const uint8_t* record = properties.data() + at;
    if (size >= 16 && record[8] == '0' && record[9] == 0 && record[10] == 0 && record[11] == 0)
      return U32(record + 12);
    at += size;
  }
  throw ReadError("the archive header has no block size");
}

// The object table record's payload, its fragments joined, read from the header properties
// record on. The table lies in the volume's first block, in front of any block sync header, in
// every archive the system writes.
std::vector<uint8_t> ObjectTableAfterHeader(VolumeFile& file) {
  uint32_t state = 0;
  size_t length = 0;
  file.Header(state, length, "the header properties record");
  if (state != kPropertiesState) throw ReadError("the header properties record is missing");
  std::vector<uint8_t> properties;
  file.Read(properties, length, "the header properties record");
  const uint64_t blockSize = BlockSize(properties);
  if (blockSize < kSmallestBlock) throw ReadError("the archive's block size is too small");
  const uint64_t blockEnd = file.Offset() + blockSize;

  std::vector<uint8_t> table;
  file.Header(state, length, "the object table record");
  if ((state & kPhaseMask) != kTablePhase || !(state & kFirstFragment))
    throw ReadError("the object table record is missing");
  for (;;) {
    if (file.Offset() + length > blockEnd) throw ReadError("the object table runs past the archive's first block");
    file.Read(table, length, "the object table record");
    if (!(state & kMoreFragments)) return table;
    file.Header(state, length, "the object table record");
    if ((state & kPhaseMask) != kTablePhase || (state & kFirstFragment))
      throw ReadError("the object table record is cut short");
  }
}

}  // namespace

bool BackupFileOpens(const std::string& path) {
  HANDLE probe = OpenForReading(path);
  if (probe == INVALID_HANDLE_VALUE) return false;
  CloseHandle(probe);
  return true;
}

bool ReadBackupObjects(const std::string& path, const ScriptUi& ui) {
  BackupObjects.clear();
  BackupObjectPosition = 0;
  if (!BackupFileOpens(path)) {
    ui.ShowMessage(ui.LanguageText("FileNotExists") + " " + path);
    return false;
  }
  try {
    VolumeFile file(path);
    std::vector<uint8_t> start;
    file.ReadUpTo(start, kRecordHeader + kHeaderPayload);
    if (start.size() < kKindsAt + 1)
      throw ReadError("the file ends at byte " + std::to_string(start.size()) + ", inside the archive header");
    if (std::string(start.begin() + kMagicAt, start.begin() + kMagicAt + 4) != "TQFS") {
      ui.ShowMessage(ui.LanguageText("UnuknowFileType"));
      return false;
    }
    const uint32_t kinds = start[kKindsAt];
    if (!(kinds & (kPartitionKinds | kWholeDriveKinds))) {
      ui.ShowMessage(ui.LanguageText("NoDiskInformation"));
      return false;
    }
    if (start.size() < kRecordHeader + kHeaderPayload)
      throw ReadError("the file ends at byte " + std::to_string(start.size()) + ", inside the archive header");
    const uint32_t state = U32(start.data());
    size_t length = start[4] | static_cast<size_t>(start[5]) << 8;
    if (length == 0) length = 65536;
    if (state != kHeaderState || length < kHeaderPayload) throw ReadError("the archive header record is damaged");
    // A description, which the system never writes, stands behind the 40 bytes.
    std::vector<uint8_t> description;
    file.Read(description, length - kHeaderPayload, "the archive description");
    std::vector<TBackupObject> objects;
    const std::string damage = ListTableObjects(ObjectTableAfterHeader(file), kinds, objects);
    if (!damage.empty()) throw ReadError(damage);
    BackupObjects = std::move(objects);
    BackupKind = kinds;
    return true;
  } catch (const ReadError& error) {
    ui.ShowMessage(ui.LanguageText("ErrorRead") + " " + error.what());
    return false;
  }
}

bool ReadBackupObjects(const std::string& path) { return ReadBackupObjects(path, VclScriptUi()); }

void GetNextBackupObject(TBackupObject& object) {
  if (BackupObjectPosition >= BackupObjects.size()) {
    object.Name.clear();
    return;
  }
  object = BackupObjects[BackupObjectPosition++];
}
