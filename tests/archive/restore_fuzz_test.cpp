// Mutated archives restored onto the machine, each in a process of its own: whatever the damage,
// the restore ends (no fault, no hang), never claims success for a changed archive it could not
// read, and writes nothing outside its mapped target. No part of a volume file is covered by a
// checksum, so a restore may well succeed over changed bytes; what a success must show depends
// on where the mutation hit:
// - bytes the restore never reads (a header's disk number and modification time, the padding
//   behind a volume's last stream byte): the restore succeeds and the target equals the source;
// - anywhere else, with the volumes' header properties and the table's names left as they were:
//   the target holds exactly the data the damaged records carry, as the engine's own framing
//   reader reads them back from the same volumes (when it reads them to their end).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <random>

#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

// Header payload bytes 28 to 39 (disk number, modification time) behind the 6-byte record header:
// a restore shows the disk number only at a disk prompt and never compares either.
constexpr size_t kUnreadHeaderFrom = 6 + 28;
constexpr size_t kUnreadHeaderTo = 6 + 40;

// Whether every byte the mutation changed lies where the restore does not read.
bool OnlyUnreadBytesChanged(const std::vector<Bytes>& original, const std::vector<Bytes>& damaged) {
  for (size_t k = 0; k < original.size(); k++) {
    const Bytes& a = original[k];
    const Bytes& b = damaged[k];
    const VolumeView view = ReadVolume(a);
    const uint64_t streamEnd = view.endRecord ? view.engineEnd : a.size();  // a full volume: to its end
    const size_t common = std::min(a.size(), b.size());
    if (a.size() != b.size() && common < streamEnd) return false;
    for (size_t i = 0; i < common; i++) {
      if (a[i] == b[i] || i >= streamEnd) continue;
      if (i < kUnreadHeaderFrom || i >= kUnreadHeaderTo) return false;
    }
  }
  return true;
}

// The damaged volumes keep the original's header properties (block grid, volume size) and its
// table's names, so that the framing reader's view of them is the restore's.
bool SameFrameAndNames(const std::vector<Bytes>& original, const std::vector<Bytes>& damaged) {
  for (size_t k = 0; k < original.size(); k++) {
    const VolumeView a = ReadVolume(original[k]);
    const VolumeView b = ReadVolume(damaged[k]);
    if (a.properties != b.properties || a.entries.size() != b.entries.size()) return false;
    for (size_t e = 0; e < a.entries.size(); e++)
      if (a.entries[e].fullName != b.entries[e].fullName) return false;
  }
  return true;
}

// An ASCII name as host path text: backslashes become slashes.
std::string HostName(const std::u16string& name) {
  std::string out;
  for (char16_t c : name) out += c == u'\\' ? '/' : (char)c;
  return out;
}

// A restore target: made like new before each run, and the bytes it holds for an object (by its
// full name in the archive) read back.
struct Target {
  std::string ntPrefix;
  std::function<void()> clear;
  std::function<Bytes(const std::u16string& name, size_t length)> restored;
};

// Damage near the volume's start (headers and object table) or anywhere.
void Mutate(std::vector<Bytes>& volumes, std::mt19937& gen) {
  Bytes& v = volumes[gen() % volumes.size()];
  if (v.empty()) return;
  const size_t span = gen() % 2 ? std::min<size_t>(v.size(), 2048) : v.size();
  switch (gen() % 5) {
    case 0:  // flip bits
      for (int k = 0; k < 1 + (int)(gen() % 4); k++) v[gen() % span] ^= (uint8_t)(1u << (gen() % 8));
      break;
    case 1: {  // overwrite a run
      const size_t at = gen() % span;
      for (size_t k = at; k < std::min(v.size(), at + 1 + gen() % 16); k++) v[k] = (uint8_t)gen();
      break;
    }
    case 2:  // a large length where a length may stand
    {
      const size_t at = gen() % span;
      for (size_t k = at; k < std::min(v.size(), at + 4); k++) v[k] = 0xFF;
      break;
    }
    case 3:  // cut the volume
      v.resize(gen() % v.size());
      break;
    default:  // a run of zeros
    {
      const size_t at = gen() % span;
      for (size_t k = at; k < std::min(v.size(), at + 1 + gen() % 64); k++) v[k] = 0;
      break;
    }
  }
}

// The restored bytes of every object that has data, against what it should hold.
void ExpectRestored(const Target& target, const std::vector<TableEntry>& entries,
                    const std::map<uint32_t, Bytes>& expected, const char* what) {
  for (const auto& [index, data] : expected) {
    if (index >= entries.size()) continue;
    const std::u16string& name = entries[index].fullName;
    EXPECT_TRUE(target.restored(name, data.size()) == data) << HostName(name) << ": " << what;
  }
}

void Fuzz(const PullResult& original, const MappingPairs& pairs, const Target& target, uint32_t seed, int runs) {
  ASSERT_EQ(original.status, 0u);
  const std::vector<TableEntry> entries = ReadVolume(original.volumes[0]).entries;
  const EngineReadBack source = ReadBackWithEngine(original.volumes);
  ASSERT_EQ(source.status, 0u);
  std::mt19937 gen(seed);
  int unread = 0, compared = 0;
  for (int i = 0; i < runs; i++) {
    PullResult damaged = original;
    Mutate(damaged.volumes, gen);
    SCOPED_TRACE("run " + std::to_string(i));
    StoreVolumes(damaged);
    target.clear();
    // Esc answers a disk prompt that a damaged volume number brings up.
    const RestoreRun run = RunRestoreWithKeys(damaged, pairs, {target.ntPrefix}, "Esc");
    EXPECT_NE(run.stage, "exit") << "the restore process ended with " << run.status << "\n" << run.screen;
    EXPECT_TRUE(run.outside.empty()) << run.outside.front();
    if (run.status == 0) { EXPECT_NE(run.screen.find("\n\rRestore completed "), std::string::npos); }
    if (OnlyUnreadBytesChanged(original.volumes, damaged.volumes)) {
      unread++;
      EXPECT_EQ(run.status, 0u) << run.stage << "\n" << run.screen;
      ExpectRestored(target, entries, source.data, "a change the restore does not read changes nothing");
    } else if (run.status == 0 && SameFrameAndNames(original.volumes, damaged.volumes)) {
      const EngineReadBack held = ReadBackWithEngine(damaged.volumes);
      if (held.status != 0) continue;
      compared++;
      ExpectRestored(target, entries, held.data, "a success restores what the damaged records hold");
    }
  }
  // The loop reached successes over changed records (the unread bytes have a test of their own).
  EXPECT_GT(compared, 0) << unread << " runs changed only unread bytes";
  StoreVolumes(original);
}

const Target kPartitionTarget = {
    "\\??\\F:", [] { WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE)); },
    [](const std::u16string&, size_t length) { return ImageBytes(2, kPartitionOffset, length); }};

// Files of C:\ restored under D:\Fuzz.
const Target kFileTarget = {
    "\\??\\D:\\Fuzz", [] { std::filesystem::remove_all(MachineDir() + "/volumes/d/Fuzz"); },
    [](const std::u16string& name, size_t) { return HostFile("volumes/d/Fuzz/" + HostName(name.substr(3))); }};

TEST(RestoreFuzz, MutatedPartitionArchives) {
  const PullResult pulled = PartitionArchive("fuzz_image", 128 * 1024, 777);
  Fuzz(pulled, {{u"C:", u"F:"}}, kPartitionTarget, 11, 80);
  RemoveVolumes(pulled);
}

// Every change where the restore does not read leaves it successful and its target the source.
TEST(RestoreFuzz, ChangesWhereTheRestoreDoesNotReadChangeNothing) {
  const PullResult pulled = PartitionArchive("fuzz_unread", 128 * 1024, 777);
  ASSERT_EQ(pulled.status, 0u);
  ASSERT_GT(pulled.volumes.size(), 2u);
  const size_t last = pulled.volumes.size() - 1;
  const uint64_t streamEnd = ReadVolume(pulled.volumes[last]).engineEnd;
  ASSERT_LT(streamEnd, pulled.volumes[last].size()) << "the last piece is padded behind the stream";
  struct Case {
    const char* what;
    size_t volume;
    size_t from, to;  // the bytes overwritten; to 0: to the volume's end
  };
  const Case cases[] = {
      {"the first volume's disk number", 0, kUnreadHeaderFrom, kUnreadHeaderFrom + 4},
      {"a later volume's disk number", 1, kUnreadHeaderFrom, kUnreadHeaderFrom + 4},
      {"the first volume's modification time", 0, kUnreadHeaderFrom + 4, kUnreadHeaderTo},
      {"the last volume's modification time", last, kUnreadHeaderFrom + 4, kUnreadHeaderTo},
      {"the padding behind the stream", last, (size_t)streamEnd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PullResult changed = pulled;
    Bytes& v = changed.volumes[c.volume];
    for (size_t i = c.from; i < (c.to == 0 ? v.size() : c.to); i++) v[i] = (uint8_t)(0xA5 ^ i);
    ASSERT_TRUE(OnlyUnreadBytesChanged(pulled.volumes, changed.volumes));
    StoreVolumes(changed);
    kPartitionTarget.clear();
    const RestoreRun run = RunRestoreWithKeys(changed, {{u"C:", u"F:"}}, {kPartitionTarget.ntPrefix}, "");
    EXPECT_EQ(run.stage, "");
    EXPECT_EQ(run.status, 0u) << run.screen;
    EXPECT_EQ(run.screen.find("WARNING"), std::string::npos) << run.screen;
    EXPECT_TRUE(ImageBytes(2, kPartitionOffset, kPartitionSize) == ImageBytes(0, kPartitionOffset, kPartitionSize));
  }
  RemoveVolumes(pulled);
}

TEST(RestoreFuzz, MutatedFileArchives) {
  WriteHostFile("volumes/c/fz/one.txt", Bytes(3000, 'o'));
  WriteHostFile("volumes/c/fz/deep/two.bin", Pattern(70000, 9));
  WriteHostFile("volumes/c/fz/deep/three.txt", Bytes(10, 't'));
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  for (const char16_t* name : {u"C:\\", u"C:\\fz", u"C:\\fz\\one.txt", u"C:\\fz\\deep", u"C:\\fz\\deep\\two.bin",
                               u"C:\\fz\\deep\\three.txt"}) {
    UNICODE_STRING n = Counted(name);
    ASSERT_EQ(TQFSAddObject(h, &n), 0u);
  }
  h->ulBlockPos = 3000;
  const PullResult pulled = PullArchive(h, "fuzz_files", 64 * 1024, true);
  TQFSClose(h);
  Fuzz(pulled, {{u"C:\\", u"\\??\\D:\\Fuzz\\"}}, kFileTarget, 12, 80);
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
