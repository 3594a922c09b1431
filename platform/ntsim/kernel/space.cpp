// Free space of the disk volumes: the description's free clusters less what
// the files in the volume's folder take (counted once per process, then kept
// up to date by this process's own size changes).
#include <dirent.h>
#include <sys/stat.h>

#include <map>

#include "platform/ntsim/kernel/files.h"

namespace ntsim::kernel {
namespace {

struct Usage {
  bool counted = false;
  uint64_t used = 0;  // clusters
};
std::map<char, Usage>& Table() {
  static std::map<char, Usage> t;
  return t;
}

uint64_t Clusters(uint64_t bytes, uint64_t cluster) { return (bytes + cluster - 1) / cluster; }

uint64_t CountTree(const std::string& dir, uint64_t cluster) {
  uint64_t total = 0;
  DIR* d = opendir(dir.c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string p = dir + "/" + n;
    struct stat st {};
    if (lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) total += CountTree(p, cluster);
    else total += Clusters(static_cast<uint64_t>(st.st_size), cluster);
  }
  closedir(d);
  return total;
}

Usage& UsageOf(char letter) {
  Usage& u = Table()[letter];
  if (!u.counted && M()) {
    u.counted = true;
    u.used = CountTree(M()->VolumeFolder(letter), ClusterBytes(letter));
  }
  return u;
}

}  // namespace

void ResetSpaceCounts() { Table().clear(); }

uint64_t FreeClusters(char letter) {
  Machine* m = M();
  const VolumeDesc* v = m ? m->FindVolume(letter) : nullptr;
  if (!v) return 0;
  uint64_t used = UsageOf(letter).used;
  return v->freeClusters > used ? v->freeClusters - used : 0;
}

bool ChargeSpace(char letter, uint64_t oldSize, uint64_t newSize) {
  uint64_t cluster = ClusterBytes(letter);
  uint64_t before = Clusters(oldSize, cluster), after = Clusters(newSize, cluster);
  Usage& u = UsageOf(letter);
  if (after > before) {
    if (after - before > FreeClusters(letter)) return false;
    u.used += after - before;
  } else {
    u.used -= std::min(u.used, before - after);
  }
  return true;
}

}  // namespace ntsim::kernel
