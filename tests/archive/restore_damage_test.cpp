// Damaged archives: bytes patched in small archives that the producing side writes. Each ends with
// its status and text, never with the success text, and writes nothing outside its mapped target.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "native/env/env.h"
#include "tests/archive/restore_util.h"
#include "tests/support/volume_reader.h"

namespace archive_test {
namespace {

// Copies byte by byte because the patched fields are often not aligned, as at offset 14 of a
// volume. The caller makes sure that the field lies inside the vector.
void Put32(Bytes& b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }
void Put64(Bytes& b, size_t at, uint64_t v) { memcpy(&b[at], &v, 8); }

// Offset of the first run equal to pattern at or after from; the size of b when there is none.
size_t Find(const Bytes& b, const Bytes& pattern, size_t from = 0) {
  // Adding on the left keeps a pattern longer than b from wrapping an unsigned subtraction; the
  // loop then does not run.
  for (size_t i = from; i + pattern.size() <= b.size(); i++)
    if (memcmp(&b[i], pattern.data(), pattern.size()) == 0) return i;
  return b.size();
}

// The archives the cases patch, made once.
struct Archives {
  PullResult image;   // C:, one volume, block size 10000
  PullResult spread;  // C:, volumes of 128 KiB
  PullResult files;   // C:\, C:\dd, C:\dd\ab
};

// Built on first use and kept until the process ends, so all cases share one set. The result is
// const because a case must patch a copy.
const Archives& Made() {
  static Archives* archives = nullptr;
  if (archives != nullptr) return *archives;
  archives = new Archives;
  archives->image = PartitionArchive("dmg_image", 0, 10000);
  archives->spread = PartitionArchive("dmg_spread", 128 * 1024, 10000);
  WriteHostFile("volumes/c/dd/ab", Bytes(5000, 'x'));
  PTQFS_HANDLE h = TQFSCreate();
  // Each folder is added before what it holds.
  for (const char16_t* name : {u"C:\\", u"C:\\dd", u"C:\\dd\\ab"}) {
    UNICODE_STRING n = Counted(name);
    TQFSAddObject(h, &n);
  }
  archives->files = PullArchive(h, "dmg_files", 0, true);
  TQFSClose(h);
  return *archives;
}

// One row of the table: which archive to take, how to damage its volumes in memory, and the step,
// status and text with which the restore must end.
struct DamageCase {
  const char* what;
  int archive;  // 0 image, 1 spread, 2 files
  std::function<void(std::vector<Bytes>&)> patch;
  // The step at which RunRestore must stop: open, find or read.
  const char* stage;
  TQFS_STATUS status;
  const char* text;  // also on the screen, when not null
};

// Holds only while the description is empty, since a longer one would move the entry. The cases
// below patch fields relative to it: the parent index at 0, the property size at 10 and the kind
// at 26.
const size_t kPartitionEntry = 190;  // first volume, empty description

// The patches keep the length of what they overwrite, apart from the two that truncate a volume,
// so all later offsets stay valid and the expected status comes from the intended damage.
const DamageCase kCases[] = {
    {"bad magic", 0, [](std::vector<Bytes>& v) { memcpy(&v[0][6], "XQFS", 4); }, "open", 0xCBCE0014u, nullptr},
    {"lower-case magic", 0, [](std::vector<Bytes>& v) { memcpy(&v[0][6], "tqfs", 4); }, "open", 0xCBCE0014u, nullptr},
    {"short header", 0, [](std::vector<Bytes>& v) { v[0][4] = 16; }, "open", 0xCBCE000Eu, nullptr},
    {"first word without a phase", 0, [](std::vector<Bytes>& v) { v[0][0] = 0x20; }, "open", 0xCBCE0004u,
     "\n\rTQFS entered into invalid state (1)!!!! ulState=0x1, newState=0x20\n\r"},
    {"maximum size below what was read", 0, [](std::vector<Bytes>& v) { Put64(v[0], 80, 50); }, "open", 0xCBCE0014u,
     nullptr},
    {"header properties of other widths", 0,
     [](std::vector<Bytes>& v) {
       v[0][60] = '1';  // "0" holds the maximum size's 8 bytes, "1" the block size's 4
       v[0][76] = '0';
     },
     "open", 0xCBCE0014u, nullptr},
    {"bad parent index", 0, [](std::vector<Bytes>& v) { Put32(v[0], kPartitionEntry, 5); }, "find", 0xCBCE000Cu, nullptr},
    {"huge property size", 0, [](std::vector<Bytes>& v) { Put32(v[0], kPartitionEntry + 10, 0x7FFFFFFFu); }, "find",
     0xCBCE000Du, nullptr},
    {"kind unlike the name", 0, [](std::vector<Bytes>& v) { Put32(v[0], kPartitionEntry + 26, 1); }, "find",
     0xCBCE0010u, nullptr},
    {"name with ..", 2,
     [](std::vector<Bytes>& v) {
       // Looks for the byte length 4 followed by "dd" in UTF-16. Replacing the two low bytes turns
       // the name into ".." without changing its length.
       const size_t at = Find(v[0], {4, 0, 'd', 0, 'd', 0});
       // A failed assertion here leaves only the lambda; the test itself runs on with the archive
       // unpatched.
       ASSERT_LT(at, v[0].size()) << "the name to damage";
       v[0][at + 2] = v[0][at + 4] = '.';
     },
     "find", 0xCBCE000Cu, nullptr},
    {"chunk header 00 80", 0,
     [](std::vector<Bytes>& v) {
       // Finds the record by its first word, 0x3828; the chunk header lies ten bytes further on.
       // Bytes 00 80 read as 0x8000, a compressed chunk of length 0, although its own header
       // already takes two bytes.
       const size_t at = Find(v[0], {0x28, 0x38, 0, 0});
       ASSERT_LT(at + 11, v[0].size()) << "the chunk header to damage";
       v[0][at + 10] = 0x00;
       v[0][at + 11] = 0x80;
     },
     "read", 0xCBCE001Cu, "\n\rERROR: "},
    {"sync header with another object index", 0,
     [](std::vector<Bytes>& v) {
       // Changes only the first sync header whose state has 8 in its low five bits and 0x4000 set,
       // then returns.
       for (uint64_t at : ReadVolume(v[0]).syncOffsets) {
         uint32_t state;
         memcpy(&state, &v[0][at], 4);
         if ((state & 0x1Fu) == 8 && (state & 0x4000u)) {
           Put32(v[0], at + 6, 7);
           return;
         }
       }
     },
     "read", 0xCBCE0004u, "\n\rTQFS entered into invalid state (7)!!!! ulState=0x"},
    {"following volume of another archive", 1, [](std::vector<Bytes>& v) { Put64(v[1], 14, 1); }, "read",
     0xCBCE001Au, nullptr},
    {"following volume with another number", 1, [](std::vector<Bytes>& v) { Put32(v[1], 30, 3); }, "read",
     0xCBCE001Au, nullptr},
    {"truncated middle volume", 1, [](std::vector<Bytes>& v) { v[1].resize(v[1].size() / 2); }, "read", 0xCBCE0107u,
     nullptr},
    {"truncated last volume", 1,
     [](std::vector<Bytes>& v) {
       Bytes& last = v.back();
       // Steps from match to match until none is left, so at ends on the last one. With matches at
       // 40 and 900 it goes 0, 40, 900, and the volume keeps its first 900 bytes.
       size_t at = 0, next = 0;
       while ((next = Find(last, {0x28, 0x04, 0, 0, 0, 0, 1, 0, 0, 0}, at + 1)) < last.size()) at = next;
       last.resize(at);
     },
     "read", 0xCBCE0107u, nullptr},
};

// The parameter is an index into kCases, not the case itself.
class DamagedArchive : public ::testing::TestWithParam<size_t> {};

TEST_P(DamagedArchive, EndsWithItsStatusAndWritesNothingElsewhere) {
  const DamageCase& c = kCases[GetParam()];
  SCOPED_TRACE(c.what);
  const PullResult& original = c.archive == 0 ? Made().image : c.archive == 1 ? Made().spread : Made().files;
  ASSERT_EQ(original.status, 0u);
  // A deep copy, so the shared archive keeps its bytes for the cases that follow.
  PullResult damaged = original;
  c.patch(damaged.volumes);
  // The engine reads the volume files, so the patched bytes must be stored before the run.
  StoreVolumes(damaged);
  const bool files = c.archive == 2;
  const std::string target = files ? "\\??\\D:\\Damaged" : "\\??\\F:";
  const RestoreRun run = RunRestore(damaged, {{files ? u"C:\\" : u"C:", files ? u"\\??\\D:\\Damaged\\" : u"F:"}}, {target});
  // Put back before any check, so that a failing case cannot spoil the next one.
  StoreVolumes(original);
  EXPECT_EQ(run.stage, c.stage);
  EXPECT_EQ(run.status, c.status);
  if (c.text != nullptr) { EXPECT_NE(run.screen.find(c.text), std::string::npos) << run.screen; }
  // Only a failure during the read is required to print its status text; for open and find the
  // screen is checked just where the case names a text.
  if (std::string(c.stage) == "read") {
    const std::string text = TQFSStatusText(c.status);
    EXPECT_NE(run.screen.find("\n\r" + text + "\n\r"), std::string::npos) << run.screen;
  }
  EXPECT_EQ(run.screen.find("Restore completed successfully."), std::string::npos);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
}

// The end of the range is exclusive, and taking it from the table's size runs a new row without
// further changes.
INSTANTIATE_TEST_SUITE_P(Table, DamagedArchive, ::testing::Range<size_t>(0, sizeof(kCases) / sizeof(kCases[0])));

}  // namespace
}  // namespace archive_test
