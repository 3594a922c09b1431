/*
 * Merges what the host reports about a file with a small side record that keeps the NT attributes
 * and times. GetFacts starts from the host's stat result and lays the record over it. PutFacts
 * writes the record with the host's modification time as a stamp, and a later GetFacts compares
 * that stamp to decide which stored times still hold. Both find the record through MetaPath, which
 * needs a current machine.
 */
#include "platform/ntsim/kernel/meta.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace ntsim::kernel {
namespace {

constexpr int64_t kUnixEpochIn1601 = 116444736000000000LL;

// NT time counts 100 ns units from 1601: one second and 250 ns after the Unix epoch gives
// 116444736010000002.
int64_t NtTimeOf(const timespec& ts) {
  return kUnixEpochIn1601 + static_cast<int64_t>(ts.tv_sec) * 10000000LL + ts.tv_nsec / 100;
}

int64_t StampOf(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

// Empty without a machine. The root has no relative name, so its record is .root.zmeta inside the
// letter's folder.
std::string MetaPath(char letter, const std::string& relative) {
  Machine* m = M();
  if (!m) return {};
  std::string base = m->MetaFolder() + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return relative.empty() ? base + "/.root.zmeta" : base + "/" + relative + ".zmeta";
}

// Makes each folder before a slash, not the last component. Results are ignored because most
// folders usually exist already.
void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0755);
}

}  // namespace

uint64_t ClusterBytes(char letter) {
  Machine* m = M();
  const VolumeDesc* v = m ? m->FindVolume(letter) : nullptr;
  uint64_t c = v ? uint64_t(v->bytesPerSector) * v->sectorsPerCluster : 4096;
  return c ? c : 4096;
}

bool GetFacts(char letter, const std::string& relative, const std::string& host, FileFacts& out, bool trustStore) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return false;
  out = FileFacts{};
  out.directory = S_ISDIR(st.st_mode);
  out.size = out.directory ? 0 : static_cast<uint64_t>(st.st_size);
  uint64_t cluster = ClusterBytes(letter);
  // Rounds up to whole clusters: 5000 bytes with 4096-byte clusters gives 8192. ClusterBytes never
  // returns 0, so the division holds.
  out.allocation = (out.size + cluster - 1) / cluster * cluster;
  out.write = NtTimeOf(st.st_mtim);
  out.access = NtTimeOf(st.st_atim);
  out.change = NtTimeOf(st.st_ctim);
  out.creation = out.write;
  out.attributes = out.directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
  std::string path = MetaPath(letter, relative);
  if (FILE* f = std::fopen(path.c_str(), "r")) {
    uint32_t attrs = 0;
    int64_t c = 0, a = 0, w = 0, ch = 0, stamp = 0;
    if (std::fscanf(f, "%" SCNu32 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64 " %" SCNd64, &attrs, &c, &a, &w,
                    &ch, &stamp) == 6) {
      out.attributes = attrs & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
      if (out.directory) out.attributes |= FILE_ATTRIBUTE_DIRECTORY;
      out.creation = c;
      // Attributes and creation time come from any complete record; these three only while the
      // stamp matches or the caller vouches for them.
      if (trustStore || stamp == StampOf(st)) {
        out.access = a;
        out.write = w;
        out.change = ch;
      }
    }
    std::fclose(f);
  }
  if (out.attributes == 0) out.attributes = FILE_ATTRIBUTE_NORMAL;
  return true;
}

// Call this after the last change to the host file: the stamp is read here, and a later write
// makes it stale.
void PutFacts(char letter, const std::string& relative, const std::string& host, const FileFacts& facts) {
  struct stat st {};
  if (stat(host.c_str(), &st) != 0) return;
  std::string path = MetaPath(letter, relative);
  if (path.empty()) return;
  MakeParents(path);
  uint32_t attrs = facts.attributes & ~(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_NORMAL);
  char line[160];
  std::snprintf(line, sizeof line, "%" PRIu32 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 "\n", attrs,
                facts.creation, facts.access, facts.write, facts.change, StampOf(st));
  // Written beside the record and then renamed over it, so a failed write leaves the old record
  // whole.
  std::string tmp = path + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "w");
  bool ok = f != nullptr && std::fputs(line, f) >= 0;
  // Buffered text may reach the disk only at close, so a failure here counts too.
  if (f != nullptr && std::fclose(f) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return;
  // The file keeps the facts it had; the event says why the new ones were not kept.
  const int cause = errno;
  unlink(tmp.c_str());
  LogEvent("meta", "error " + path + ": " + std::strerror(cause));
}

void RemoveFacts(char letter, const std::string& relative) {
  std::string path = MetaPath(letter, relative);
  if (!path.empty()) unlink(path.c_str());
}

}  // namespace ntsim::kernel
