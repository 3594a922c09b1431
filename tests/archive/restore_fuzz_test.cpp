// Mutated archives restored onto the machine, each in a process of its own: whatever the damage,
// the restore ends (no fault, no hang), never claims success for a changed archive it could not
// read, and writes nothing outside its mapped target.
#include <gtest/gtest.h>

#include <random>

#include "tests/archive/restore_util.h"

namespace archive_test {
namespace {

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

void Fuzz(const PullResult& original, const MappingPairs& pairs, const std::string& target, uint32_t seed, int runs) {
  ASSERT_EQ(original.status, 0u);
  std::mt19937 gen(seed);
  for (int i = 0; i < runs; i++) {
    PullResult damaged = original;
    Mutate(damaged.volumes, gen);
    SCOPED_TRACE("run " + std::to_string(i));
    StoreVolumes(damaged);
    // Esc answers a disk prompt that a damaged volume number brings up.
    const RestoreRun run = RunRestoreWithKeys(damaged, pairs, {target}, "Esc");
    EXPECT_NE(run.stage, "exit") << "the restore process ended with " << run.status << "\n" << run.screen;
    EXPECT_TRUE(run.outside.empty()) << run.outside.front();
    if (run.status == 0) { EXPECT_NE(run.screen.find("\n\rRestore completed "), std::string::npos); }
  }
  StoreVolumes(original);
}

TEST(RestoreFuzz, MutatedPartitionArchives) {
  const PullResult pulled = PartitionArchive("fuzz_image", 128 * 1024, 777);
  Fuzz(pulled, {{u"C:", u"F:"}}, "\\??\\F:", 11, 80);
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
  Fuzz(pulled, {{u"C:\\", u"\\??\\D:\\Fuzz\\"}}, "\\??\\D:\\Fuzz", 12, 80);
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
