/*
 * Turns a drive letter into a host folder holding the files of the disc in that drive.
 * DiscContentFolder loads the tray, pulls it in if it is open, and compares the image's size and
 * modification time with a stamp saved beside the folder. A matching stamp returns the existing
 * folder; otherwise Unpack rebuilds it. Unpacker starts at the volume descriptor in sector 16, and
 * Directory recurses through the tree, handing plain files to CopyFile. The stamp is written last,
 * so an unpack that stopped halfway is repeated at the next call.
 */
#include "platform/ntsim/machine/disc_content.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/ntsim/machine/disc.h"
#include "platform/ntsim/machine/host_io.h"
#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/machine/text.h"

namespace ntsim {
namespace {

// Both limits bound the work on a malformed image, for instance one whose directory lists itself
// as a child. The root is depth 0, so depth 32 is still accepted.
constexpr int kMaxDepth = 32;
constexpr size_t kMaxEntries = 100000;

// The top byte is widened to unsigned first, because shifting a promoted int by 24 could reach its
// sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

struct Unpacker {
  int iso = -1;
  uint64_t isoSize = 0;
  // Counted over the whole tree, not per directory, and the self and parent records count too.
  size_t entries = 0;
  std::string error;  // a host call that failed, with its errno

  bool HostFailed(const std::string& what) {
    error = what + ": " + std::strerror(errno);
    return false;
  }

  // Succeeds only when all n bytes lie inside the image and arrive; a partial read counts as a
  // failure.
  bool Read(uint64_t offset, void* out, size_t n) {
    return offset + n <= isoSize && HostPRead(iso, out, n, offset).done == n;
  }

  // A file's bytes as far as the disc holds them.
  bool CopyFile(uint32_t lba, uint32_t size, const std::string& to) {
    // Widened before the multiplication, since a 32-bit sector number times the sector size can
    // exceed 32 bits.
    const uint64_t begin = static_cast<uint64_t>(lba) * kDiscSectorSize;
    // A file that runs past the end of the image is cut there, and one that starts beyond it
    // becomes an empty file.
    const uint64_t end = std::min<uint64_t>(begin + size, isoSize);
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0444);
    if (out < 0) return HostFailed("cannot make " + to);
    std::vector<uint8_t> buffer(1 << 20);
    bool ok = true;
    for (uint64_t at = begin; ok && at < end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
      ok = Read(at, buffer.data(), n);
      if (!ok) {
        HostFailed("cannot read the disc image for " + to);
      } else if (write(out, buffer.data(), n) != static_cast<ssize_t>(n)) {
        ok = HostFailed("cannot write " + to);
      }
      at += n;
    }
    close(out);
    return ok;
  }

  bool Directory(uint32_t lba, uint32_t size, const std::string& to, int depth) {
    // Checked before the buffer is allocated, as the size comes straight from the image.
    if (depth > kMaxDepth || size > (64u << 20)) return false;
    std::vector<uint8_t> area(size);
    if (!Read(static_cast<uint64_t>(lba) * kDiscSectorSize, area.data(), size)) return false;
    for (uint32_t at = 0; at < size;) {
      const uint8_t length = area[at];
      if (length == 0) {  // the rest of the sector is padding
        // Records do not cross sector borders, so a zero length means going on at the next one.
        // With 2048-byte sectors, at = 2010 moves to 2048.
        at = (at / kDiscSectorSize + 1) * kDiscSectorSize;
        continue;
      }
      // A record has 33 fixed bytes and at least one name byte, hence the minimum of 34.
      if (length < 34 || at + length > size || ++entries > kMaxEntries) return false;
      const uint8_t* r = area.data() + at;
      at += length;
      const uint8_t nameLength = r[32];
      if (33u + nameLength > length) return false;
      std::string name(reinterpret_cast<const char*>(r + 33), nameLength);
      // The one-byte names 0 and 1 are the directory itself and its parent; following them would
      // recurse in circles.
      if (nameLength == 1 && (name[0] == 0 || name[0] == 1)) continue;
      // ISO 9660 appends a version to file names: "README.TXT;1" becomes "README.TXT".
      if (const size_t version = name.find(';'); version != std::string::npos) name.resize(version);
      // Only plain names: nothing may land outside the content folder.
      if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
          name.find('\0') != std::string::npos)
        return false;
      const std::string path = text::Join(to, name);
      // Bit 2 of the flags byte marks a directory. The extent's sector is read at offset 2 and its
      // size at offset 10, both from the little-endian half of a field stored in both byte orders.
      const bool ok = (r[25] & 2) != 0 ? (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST ||
                                               HostFailed("cannot make " + path)) &&
                                              Directory(Le32(r + 2), Le32(r + 10), path, depth + 1)
                                        : CopyFile(Le32(r + 2), Le32(r + 10), path);
      if (!ok) return false;
    }
    return true;
  }
};

// False with the cause: a host call's failure, or a disc that is no readable ISO 9660 image.
bool Unpack(const std::string& image, const std::string& folder, std::string& error) {
  std::error_code ec;
  // The error code overload does not throw. If the old folder survives, mkdir below fails, so old
  // and new files are not mixed.
  std::filesystem::remove_all(folder, ec);
  Unpacker u;
  if (mkdir(folder.c_str(), 0755) != 0) {
    u.HostFailed("cannot make " + folder);
    error = u.error;
    return false;
  }
  u.iso = open(image.c_str(), O_RDONLY);
  struct stat st {};
  if (u.iso < 0 || fstat(u.iso, &st) != 0) {
    u.HostFailed("cannot read " + image);
    error = u.error;
    if (u.iso >= 0) close(u.iso);
    return false;
  }
  u.isoSize = static_cast<uint64_t>(st.st_size);
  uint8_t pvd[kDiscSectorSize];
  // The primary volume descriptor sits in sector 16 and has type 1 and the identifier "CD001". The
  // root directory's record is embedded at byte 156, with the same field offsets as any other
  // directory record.
  bool ok = u.Read(16ull * kDiscSectorSize, pvd, sizeof pvd) && pvd[0] == 1 && std::memcmp(pvd + 1, "CD001", 5) == 0 &&
            u.Directory(Le32(pvd + 156 + 2), Le32(pvd + 156 + 10), folder, 0);
  close(u.iso);
  // The walk leaves the error empty when it rejects the structure, so the general message stands
  // for those cases.
  if (!ok) error = u.error.empty() ? image + " holds no readable ISO 9660 file tree" : u.error;
  return ok;
}

}  // namespace

std::string DiscContentFolder(Machine& machine, char letter) {
  if (!FindRecorder(machine.Desc(), letter)) return "";
  Tray tray;
  std::string error;
  // The drive then shows no disc; the event says why.
  auto failed = [&] {
    machine.AppendEvent("recorder", std::string(1, letter) + ": error " + error);
    return std::string();
  };
  if (!LoadTray(machine, letter, tray, error)) return failed();
  if (tray.Current() == nullptr) return "";
  if (tray.open) {
    tray.open = false;
    if (!SaveTray(machine, tray, error)) return failed();
  }
  const uint32_t number = tray.inTray;
  const std::string image = DiscImagePath(machine, letter, number);
  struct stat st {};
  if (stat(image.c_str(), &st) != 0 || st.st_size == 0) return "";
  // Replaces the image name's four-character suffix.
  const std::string folder = image.substr(0, image.size() - 4) + ".content";
  const std::string stampPath = folder + ".stamp";
  // The nanoseconds tell apart two images of equal size written within the same second.
  const std::string stamp = std::to_string(st.st_size) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                            std::to_string(st.st_mtim.tv_nsec) + "\n";
  std::string seen;
  if (ReadFileText(stampPath, seen) && seen == stamp) return folder;
  // Removed before unpacking, so that a failed unpack leaves no stamp vouching for a half-filled
  // folder.
  std::remove(stampPath.c_str());
  if (!Unpack(image, folder, error) || !WriteFileAtomic(stampPath, stamp, error)) return failed();
  return folder;
}

}  // namespace ntsim
