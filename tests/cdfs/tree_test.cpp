// The image tree: image paths, sorted child lists, replacement, the refusals
// and every status code of the additions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "native/cdfs/cdfs_internal.h"
#include "platform/nt/guard.h"
#include "platform/ntsim/ntsim.h"
#include "tests/cdfs/cdfs_test_util.h"

using namespace cdfstest;

namespace {

// Clears a single sector, enough for the 10 and 77 byte files that AddCallback makes here. A call
// without a buffer writes nothing and still succeeds.
BOOLEAN NoData(PVOID, PVOID buffer, ULONGLONG, ULONGLONG) {
  if (buffer != nullptr) memset(buffer, 0, CDFS_SECTOR_SIZE);
  return TRUE;
}

NTSTATUS AddCallback(CdfsInfo* info, const std::string& path, ULONG size = 10) {
  return CdfsAddCallbackFile(info, NoData, nullptr, size, path.c_str());
}

TEST(CdfsInit, FreshRecordHoldsTheRootAlone) {
  Image image;
  // The root sits in slot 1, so the count starts at 2 with slot 0 included. New nodes therefore
  // begin at index 2.
  EXPECT_EQ(image->NodeCount, 2u);
  EXPECT_EQ(image->NodeCapacity, 1024u);
  EXPECT_FALSE(image->Built);
  EXPECT_FALSE(image->HasBootImage);
  EXPECT_STREQ(image->VolumeLabel, "");
  EXPECT_EQ(image->LastExtent, CDFS_NONE);
  EXPECT_EQ(image->LastCallbackExtent, CDFS_NONE);
  EXPECT_EQ(image->FileBufferOffset, CDFS_NONE);
  const CdfsNode& root = image->Nodes[1];
  EXPECT_TRUE(root.IsDirectory);
  EXPECT_STREQ(root.Name, "\\");
  EXPECT_STREQ(root.SourcePath, "\\");
  // The root is its own parent, so a walk upwards has to stop on reaching node 1 and not on a zero
  // parent.
  EXPECT_EQ(root.Parent, 1u);
  // DumpTree leaves the root itself out, which is why a fresh image gives an empty string.
  EXPECT_EQ(DumpTree(image.get()), "");
}

// Image paths and the tree they give, additions made in order.
struct PathCase {
  std::vector<std::string> paths;
  // The form DumpTree gives: one name a line, two spaces of indent for each level, and a backslash
  // after a directory.
  std::string tree;
};

TEST(CdfsAdd, ImagePathsGiveTheirTree) {
  // Siblings are ordered by byte value, so "!" comes before capitals and capitals before small
  // letters: b, C, a, B are stored as B, C, a, b. Because "dir" is stored as "DIR" when it is a
  // directory, the file "DIR" meets it and replaces it, while the file "dir" is a different name
  // and stands beside it.
  const std::vector<PathCase> cases = {
      {{"!readme.txt"}, "!readme.txt\n"},
      {{"\\!readme.txt"}, "!readme.txt\n"},
      {{"boot\\i386\\x", "BOOT\\I386\\y"}, "BOOT\\\n  I386\\\n    x\n    y\n"},
      {{"\\a\\b.txt"}, "A\\\n  b.txt\n"},
      {{"b", "C", "a", "B"}, "B\nC\na\nb\n"},
      {{"Z", "a", "!x", "BackupData.001.xbk", "!readme.txt"}, "!readme.txt\n!x\nBackupData.001.xbk\nZ\na\n"},
      {{"dir\\f", "DIR"}, "DIR\n"},                        // a file replaces the directory and its subtree
      {{"dir\\f", "dir"}, "DIR\\\n  f\ndir\n"},           // names compare as stored
      {{"same", "same"}, "same\n"},
      {{"mixed\\Case.Txt"}, "MIXED\\\n  Case.Txt\n"},      // directories upper-cased, files kept
      {{std::string(221, 'n')}, std::string(221, 'n') + "\n"},
  };
  for (const PathCase& c : cases) {
    Image image;
    for (const std::string& path : c.paths) EXPECT_EQ(AddCallback(image.get(), path), 0) << path;
    EXPECT_EQ(DumpTree(image.get()), c.tree) << c.paths[0];
  }
}

TEST(CdfsAdd, SecondAdditionAtAPathReplacesTheFirst) {
  Image image;
  CallLog first, second;
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &first, 100, "x\\f"), 0);
  // "x" and "X" are one directory after upper-casing and the leaf "f" is the same in both paths,
  // so this addition meets the first. The different sizes and contexts show which of the two was
  // kept.
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &second, 5000, "X\\f"), 0);
  ASSERT_EQ(DumpTree(image.get()), "X\\\n  f\n");
  // Child lists hold indices into the node table, not pointers, so each step down goes through
  // `Nodes` again.
  const CdfsNode& dir = image->Nodes[image->Nodes[1].Children[0]];
  const CdfsNode& file = image->Nodes[dir.Children[0]];
  EXPECT_EQ(file.Size, 5000u);
  EXPECT_EQ(file.CallbackContext, &second);

  // A disk file at the same place drops the callback entirely.
  WriteDiskFile("replace.bin", Pattern(10, 1));
  ASSERT_EQ(CdfsAddFile(image.get(), NtPath("replace.bin").c_str(), "x\\f"), 0);
  ASSERT_EQ(DumpTree(image.get()), "X\\\n  f\n");
  // The node is reached from the root once more, so the check does not depend on which slot the
  // replacement uses.
  const CdfsNode& disk = image->Nodes[image->Nodes[image->Nodes[1].Children[0]].Children[0]];
  EXPECT_FALSE(disk.IsCallbackFile);
  EXPECT_EQ(disk.Callback, nullptr);
  EXPECT_EQ(std::string(disk.SourcePath), NtPath("replace.bin"));
}

TEST(CdfsAdd, ReplacedDirectoryLeavesTheImage) {
  Image image;
  ASSERT_EQ(AddCallback(image.get(), "d\\e\\f\\g"), 0);
  // The root, D, E and F; the leaf "g" is a file and takes no directory number.
  ASSERT_EQ(image->DirectoryCount, 4u);
  ASSERT_EQ(AddCallback(image.get(), "D"), 0);
  EXPECT_EQ(image->DirectoryCount, 1u);
  CdfsBuildImage(image.get());
  ASSERT_TRUE(image->Built);
  std::vector<uint8_t> bytes = ReadAll(image.get());
  const uint8_t* pvd = SectorAt(bytes, 16);
  // Sector 16 holds the primary volume descriptor, with the path table's size at offset 132. The
  // root's entry takes 8 bytes, one for its name and one of padding, so 10 in all; a leftover D, E
  // or F would make it larger.
  EXPECT_EQ(Le32(pvd + 132), 10u) << "only the root is left in the path table";
  // The directory bit is clear: D is now recorded as a plain file.
  EXPECT_EQ(FindRecord(bytes, "D").flags, 0);
}

TEST(CdfsAdd, ChildListGrowsByDoublingAndStaysSorted) {
  Image image;
  std::vector<std::string> names;
  // 17 and 33 share no factor, so the products modulo 33 run through 0 to 32 once each in mixed
  // order: 0, 17, 1, 18 and so on. Adding 100 gives all names three digits, which makes their text
  // order the numeric one.
  for (int i = 0; i < 33; i++) names.push_back("f" + std::to_string((i * 17) % 33 + 100));
  for (size_t i = 0; i < names.size(); i++) {
    ASSERT_EQ(AddCallback(image.get(), names[i]), 0);
    // `i` counts from zero: the additions 0 to 31 fill the first 32 places, and the 33rd, at `i`
    // 32, doubles the list.
    EXPECT_EQ(image->Nodes[1].ChildCapacity, i < 32 ? 32u : 64u) << i;
  }
  // Taken only after the last addition, because a growing node table may move and leave an earlier
  // reference dangling.
  const CdfsNode& root = image->Nodes[1];
  ASSERT_EQ(root.ChildCount, 33u);
  // The strict comparison rules out duplicates as well as disorder.
  for (uint32_t i = 1; i < root.ChildCount; i++)
    EXPECT_LT(strcmp(image->Nodes[root.Children[i - 1]].Name, image->Nodes[root.Children[i]].Name), 0);
}

TEST(CdfsAdd, NodeTableDoublesWhenFull) {
  Image image;
  for (int i = 0; i < 1100; i++) ASSERT_EQ(AddCallback(image.get(), "n" + std::to_string(i)), 0);
  // 1100 files and the two slots of a fresh record; passing 1024 takes one doubling.
  EXPECT_EQ(image->NodeCount, 1102u);
  EXPECT_EQ(image->NodeCapacity, 2048u);
  EXPECT_EQ(image->Nodes[1].ChildCount, 1100u);
}

// Every refusal and status code of the additions, with what the tree holds afterwards.
struct StatusCase {
  const char* what;
  std::string source;  // "" none; else a file name on C: (made when `exists`)
  bool exists;
  // Chooses between the two ways of adding; with a callback, `source` is not used.
  bool callback;
  std::string path;
  NTSTATUS status;
  std::string tree;  // after the addition, on a tree that held "FILE" (a file) before
};

TEST(CdfsAdd, StatusCodes) {
  WriteDiskFile("present.bin", Pattern(100, 2));
  // 255 directories and a leaf, which with the root makes 256 levels of directories. `deep256`
  // puts one more in front and is refused.
  const std::string deep255 = [] {
    std::string p;
    for (int i = 0; i < 255; i++) p += "d\\";
    return p + "f";
  }();
  const std::string deep256 = "d\\" + deep255;
  // The expected trees show the order of the checks. A malformed path is refused as a whole, so
  // "a\.." leaves no A behind, whereas an absent source is noticed only after the directories were
  // made, and they stay. "file\x" fails because its directory is looked up as "FILE", which is a
  // file. In the last case the prefix added by NtPath has 7 characters, so 254 more make 261.
  const std::vector<StatusCase> cases = {
      {"disk file", "present.bin", true, false, "sub\\p.bin", 0, "FILE\nSUB\\\n  p.bin\n"},
      {"callback file", "", false, true, "sub\\c", 0, "FILE\nSUB\\\n  c\n"},
      {"missing source keeps its directories", "missing.bin", false, false, "new\\dir\\m", (NTSTATUS)0xC0000002,
       "FILE\nNEW\\\n  DIR\\\n"},
      {"neither source nor callback", "", false, false, "nd\\x", (NTSTATUS)0xC0000005, "FILE\nND\\\n"},
      {"directory component names a file", "", false, true, "file\\x", (NTSTATUS)0xC0000001, "FILE\n"},
      {"empty path", "", false, true, "", (NTSTATUS)0xC0000003, "FILE\n"},
      {"only a backslash", "", false, true, "\\", (NTSTATUS)0xC0000003, "FILE\n"},
      {"trailing backslash", "", false, true, "a\\", (NTSTATUS)0xC0000003, "FILE\n"},
      {"two backslashes", "", false, true, "a\\\\b", (NTSTATUS)0xC0000003, "FILE\n"},
      {"two leading backslashes", "", false, true, "\\\\b", (NTSTATUS)0xC0000003, "FILE\n"},
      {"dot", "", false, true, "a\\.\\b", (NTSTATUS)0xC0000003, "FILE\n"},
      {"dot dot", "", false, true, "a\\..\\b", (NTSTATUS)0xC0000003, "FILE\n"},
      {"dot leaf", "", false, true, "a\\.", (NTSTATUS)0xC0000003, "FILE\n"},
      {"leaf of 222", "", false, true, "a\\" + std::string(222, 'x'), (NTSTATUS)0xC0000003, "FILE\n"},
      {"directory of 222", "", false, true, std::string(222, 'x') + "\\a", (NTSTATUS)0xC0000003, "FILE\n"},
      {"256 levels", "", false, true, deep256, (NTSTATUS)0xC0000003, "FILE\n"},
      {"source path of 261", std::string(261 - 7, 's'), false, false, "s", (NTSTATUS)0xC0000003, "FILE\n"},
  };
  for (const StatusCase& c : cases) {
    Image image;
    ASSERT_EQ(AddCallback(image.get(), "FILE"), 0);
    // The image is built first so that `Built` is true before the addition; otherwise the
    // staleness check below could not tell success from refusal.
    CdfsBuildImage(image.get());
    ASSERT_TRUE(image->Built);
    const ULONG nodes = image->NodeCount;
    std::string source = c.source.empty() ? "" : NtPath(c.source);
    NTSTATUS status;
    if (c.callback) {
      status = AddCallback(image.get(), c.path);
    } else {
      // An empty source is passed as a null pointer, which is the "neither source nor callback"
      // case.
      status = CdfsAddFile(image.get(), source.empty() ? nullptr : source.c_str(), c.path.c_str());
    }
    // NTSTATUS is signed and these codes are negative in it, so both sides are compared as
    // unsigned.
    EXPECT_EQ((uint32_t)status, (uint32_t)c.status) << c.what;
    EXPECT_EQ(DumpTree(image.get()), c.tree) << c.what;
    // Only a successful addition makes the image stale.
    EXPECT_EQ((bool)image->Built, status != 0) << c.what;
    // Only these two refusals are expected to leave the table alone. 0xC0000002 and 0xC0000005 may
    // have added directory nodes before they were returned.
    if ((uint32_t)status == 0xC0000003u || (uint32_t)status == 0xC0000001u) {
      EXPECT_EQ(image->NodeCount, nodes) << c.what << ": nothing may change";
    }
  }

  // The deepest path allowed.
  Image image;
  EXPECT_EQ(AddCallback(image.get(), deep255), 0);
  EXPECT_EQ(image->DirectoryCount, 256u);
  CdfsBuildImage(image.get());
  EXPECT_TRUE(image->Built);
}

TEST(CdfsAdd, AFileOfFourGibibytesIsRefused) {
  const std::string name = "huge.bin";
  {
    // The inner scope closes the stream, so an empty file exists before it is resized.
    std::ofstream create(HostPath(name), std::ios::binary | std::ios::trunc);
  }
  // 0x100000000 is one more than a 32-bit size can hold, and 0xFFFFFFFF below is the largest that
  // is accepted. Resizing sets the length without writing the data, so file systems with sparse
  // files need little room for it.
  std::filesystem::resize_file(HostPath(name), 0x100000000ull);
  Image image;
  EXPECT_EQ((uint32_t)CdfsAddFile(image.get(), NtPath(name).c_str(), "big\\huge.bin"), 0xC0000008u);
  // The size is refused after the directories were made, so BIG stays and the second attempt goes
  // into it.
  EXPECT_EQ(DumpTree(image.get()), "BIG\\\n");
  std::filesystem::resize_file(HostPath(name), 0xFFFFFFFFull);
  EXPECT_EQ(CdfsAddFile(image.get(), NtPath(name).c_str(), "big\\huge.bin"), 0);
  std::filesystem::remove(HostPath(name));
}

std::string Chain(const std::string& top, int levels) {
  std::string path = top;
  // Counting starts at 1 because `top` is itself a level: Chain("c0", 255) is c0, then 254 times
  // "d", then the file "f".
  for (int i = 1; i < levels; i++) path += "\\d";
  return path + "\\f";
}

TEST(CdfsAdd, MoreThan65535DirectoriesAreRefused) {
  Image image;
  // 256 chains of 255 directories, then one of 254: 65535 with the root.
  for (int i = 0; i < 256; i++) ASSERT_EQ(AddCallback(image.get(), Chain("c" + std::to_string(i), 255)), 0) << i;
  const ULONG nodes = image->NodeCount;
  // The 256 chains hold 256 * 255 = 65280 directories, 65281 with the root. Another 255 would make
  // 65536, one too many, while the 254 added below reach 65535 exactly.
  EXPECT_EQ((uint32_t)AddCallback(image.get(), Chain("last", 255)), 0xC0000001u);
  EXPECT_EQ(image->NodeCount, nodes) << "refused before anything changes";
  EXPECT_EQ(AddCallback(image.get(), Chain("last", 254)), 0);
  EXPECT_EQ(image->DirectoryCount, 65535u);
  EXPECT_EQ((uint32_t)AddCallback(image.get(), "one\\f"), 0xC0000001u);
  // c7 already has 255 levels, so the first 100 are found and only the file is new, even with the
  // directory count at its limit.
  EXPECT_EQ(AddCallback(image.get(), Chain("c7", 100)), 0) << "existing directories take no number";
  // A file in place of a directory frees the numbers of its subtree.
  EXPECT_EQ(AddCallback(image.get(), "C0"), 0);
  // The file "C0" meets the chain added as "c0", since directories are stored in upper case. Its
  // 255 directories are given back, which leaves room for "one" below.
  EXPECT_EQ(image->DirectoryCount, 65535u - 255u);
  EXPECT_EQ(AddCallback(image.get(), "one\\f"), 0);
}

// At 0x100000 slots in use no slot can be taken: an addition that needs one
// is refused with nothing added, one that reuses a node still works. The
// count is raised by hand: a million real nodes would take some 600 MB.
TEST(CdfsAdd, NoSlotAtTheNodeLimit) {
  struct Case {
    const char* path;
    NTSTATUS status;
  };
  const std::vector<Case> cases = {
      {"new\\f", (NTSTATUS)0xC0000001},  // a directory slot
      {"A\\z", (NTSTATUS)0xC0000001},    // the leaf's slot, in an existing directory
      {"z", (NTSTATUS)0xC0000001},
      {"A\\x", 0},                       // a replacement takes no slot
  };
  for (const Case& c : cases) {
    Image image;
    ASSERT_EQ(AddCallback(image.get(), "A\\x"), 0);
    ASSERT_EQ(AddCallback(image.get(), "y"), 0);
    CdfsBuildImage(image.get());
    ASSERT_TRUE(image->Built);
    // The real count is put back before the tree is dumped or the image released, so that neither
    // goes by slots that were never filled. Restoring the old value is right only because none of
    // these cases adds a node.
    const ULONG used = image->NodeCount;
    image->NodeCount = CDFS_MAX_NODES;
    const NTSTATUS status = AddCallback(image.get(), c.path, 77);
    const ULONG after = image->NodeCount;
    image->NodeCount = used;
    EXPECT_EQ((uint32_t)status, (uint32_t)c.status) << c.path;
    EXPECT_EQ(after, CDFS_MAX_NODES) << c.path;
    EXPECT_EQ(DumpTree(image.get()), "A\\\n  x\ny\n") << c.path;
    EXPECT_EQ((bool)image->Built, status != 0) << c.path;
    // The root and A: the refused "new\f" must not have counted its directory either.
    EXPECT_EQ(image->DirectoryCount, 2u) << c.path;
  }
}

// A record whose node table CdfsInit could not get holds no root: every
// addition is refused (never an assertion or a fault), it never reports itself
// built, and it can still be freed.
struct NoTableCall {
  CdfsInfo* info;
  std::function<NTSTATUS(CdfsInfo*)> call;
  // Starts at 0, so a call that is cut short before it returns leaves a value that differs from
  // the expected refusal.
  NTSTATUS status = 0;
};
void RunNoTableCall(void* context) {
  // The guard takes a plain function and one context pointer, so the argument, the call and its
  // result all travel in the struct.
  NoTableCall* c = static_cast<NoTableCall*>(context);
  c->status = c->call(c->info);
}

TEST(CdfsInit, RecordWithoutNodeTableRefusesEverything) {
  WriteDiskFile("notable.bin", Pattern(10, 3));
  const std::string source = NtPath("notable.bin");
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  // The last case names a source that does not exist and still expects the same status as the
  // others, so the absent root is reported ahead of the absent file.
  const std::vector<std::pair<const char*, std::function<NTSTATUS(CdfsInfo*)>>> calls = {
      {"callback file in the root", [](CdfsInfo* i) { return AddCallback(i, "f"); }},
      {"callback file in a directory", [](CdfsInfo* i) { return AddCallback(i, "a\\b\\f"); }},
      {"disk file in a directory", [&](CdfsInfo* i) { return CdfsAddFile(i, source.c_str(), "d\\f"); }},
      {"missing disk file", [](CdfsInfo* i) { return CdfsAddFile(i, "\\??\\C:\\absent", "d\\f"); }},
  };
  auto info = std::make_unique<CdfsInfo>();
  CdfsInit(info.get());
  EnvMemFree(CDFS_HEAP, info->Nodes);  // as if the table could not be had
  // The table is released before its pointer is cleared, or it would leak. Capacity and both
  // counts go to zero with it, so that the record is consistently empty.
  info->Nodes = nullptr;
  info->NodeCapacity = 0;
  info->NodeCount = 0;
  info->DirectoryCount = 0;
  for (const auto& [what, call] : calls) {
    NoTableCall c{info.get(), call};
    // 0 from the guard means that the call returned normally; an assertion would come back as its
    // exception code, as in CdfsAssert below.
    EXPECT_EQ(PlatGuardedCall(RunNoTableCall, &c), 0) << what;
    EXPECT_EQ((uint32_t)c.status, 0xC0000001u) << what;
  }
  CdfsBuildImage(info.get());
  EXPECT_FALSE(info->Built);
  // A value other than 0, so that the check after the call proves the count was written even on
  // refusal.
  ULONG read = 7;
  EXPECT_EQ((uint32_t)CdfsReadSectors(info.get(), 0, 1, sector.data(), &read), 0xC0000006u);
  EXPECT_EQ(read, 0u);
  // Has to cope with a node table pointer that is null.
  CdfsFree(info.get());
}

TEST(CdfsLabel, CutToThirtyTwoCharacters) {
  // Letters, blanks and punctuation are kept as given; only the length is limited, so 40
  // characters become 32.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Backup1", "Backup1"},
      {"Rescue disk", "Rescue disk"},
      {std::string(40, 'L'), std::string(32, 'L')},
      {"lower Case !?", "lower Case !?"},
      {"", ""},
  };
  for (const auto& [label, kept] : cases) {
    Image image;
    CdfsBuildImage(image.get());
    CdfsSetVolumeLabel(image.get(), label.c_str());
    EXPECT_EQ(std::string(image->VolumeLabel), kept);
    // Unlike an addition or a boot image, a label does not clear `Built`; the sectors keep the old
    // one until the build below.
    EXPECT_TRUE(image->Built) << "a new label waits for the next build";
    CdfsBuildImage(image.get());
    std::vector<uint8_t> bytes = ReadAll(image.get());
    // The label field is 32 bytes at offset 40 of the primary volume descriptor, filled up with
    // blanks: "Backup1" is followed by 25 of them.
    EXPECT_EQ(std::string((const char*)SectorAt(bytes, 16) + 40, 32), kept + std::string(32 - kept.size(), ' '));
  }
}

TEST(CdfsBootImage, SecondImageReplacesTheFirst) {
  Image image;
  std::vector<uint8_t> first(2 * CDFS_SECTOR_SIZE, 0x11), second(CDFS_SECTOR_SIZE, 0x22);
  ASSERT_EQ(CdfsSetBootImage(image.get(), first.data(), 2), 0);
  ASSERT_EQ(CdfsSetBootImage(image.get(), second.data(), 1), 0);
  EXPECT_EQ(image->BootSectors, 1u);
  CdfsBuildImage(image.get());
  std::vector<uint8_t> bytes = ReadAll(image.get());
  // An empty image has 20 sectors without a boot image, as the next test shows, and 23 with one of
  // a single sector. Keeping the first image's two sectors would give 24.
  EXPECT_EQ(image->TotalSectors, 23u);
  EXPECT_EQ(std::vector<uint8_t>(SectorAt(bytes, 20), SectorAt(bytes, 21)), second);
}

TEST(CdfsBootImage, RefusalsAndFailures) {
  std::vector<uint8_t> boot(CDFS_SECTOR_SIZE, 0x33);
  Image image;
  ASSERT_EQ(CdfsSetBootImage(image.get(), boot.data(), 1), 0);
  CdfsBuildImage(image.get());
  // A count the catalog's 16-bit field cannot hold is refused before anything changes.
  EXPECT_EQ((uint32_t)CdfsSetBootImage(image.get(), boot.data(), 16384), 0xC0000008u);
  // The catalog counts 512-byte units, four to a sector, so 16384 sectors are 65536 units, one
  // more than 16 bits hold. 0x200000 sectors come to 2^32 bytes, which would wrap to zero in a
  // 32-bit byte count.
  EXPECT_EQ((uint32_t)CdfsSetBootImage(image.get(), boot.data(), 0x200000), 0xC0000008u);
  EXPECT_TRUE(image->HasBootImage);
  EXPECT_TRUE(image->Built);
  // No copy can be had of nothing: the image then has no boot image.
  EXPECT_EQ((uint32_t)CdfsSetBootImage(image.get(), boot.data(), 0), 0xC0000007u);
  // In contrast to the refusals above, this failure costs the earlier boot image and makes the
  // built image stale.
  EXPECT_FALSE(image->HasBootImage);
  EXPECT_EQ(image->BootCode, nullptr);
  EXPECT_FALSE(image->Built);
  CdfsBuildImage(image.get());
  EXPECT_EQ(image->TotalSectors, 20u);
}

TEST(CdfsBuilt, AdditionsAndBootImagesMakeTheImageStale) {
  Image image;
  std::vector<uint8_t> boot(CDFS_SECTOR_SIZE, 0x44);
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  ULONG read = 7;
  EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0xC0000006u) << "never built";
  EXPECT_EQ(read, 0u);
  // Run in turn on the same image, each after a fresh build, so that each change has to make it
  // stale by itself.
  const std::vector<std::pair<const char*, std::function<void()>>> changes = {
      {"callback file", [&] { ASSERT_EQ(AddCallback(image.get(), "x"), 0); }},
      {"boot image", [&] { ASSERT_EQ(CdfsSetBootImage(image.get(), boot.data(), 1), 0); }},
  };
  for (const auto& [what, change] : changes) {
    CdfsBuildImage(image.get());
    ASSERT_EQ(CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0) << what;
    change();
    EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0xC0000006u) << what;
    // Asked twice because a refused read must not bring the image back; only a build does.
    EXPECT_EQ((uint32_t)CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0xC0000006u) << what;
  }
  CdfsBuildImage(image.get());
  EXPECT_EQ(CdfsReadSectors(image.get(), 0, 1, sector.data(), &read), 0);
}

TEST(CdfsFree, FreedRecordIsRecognised) {
  auto info = std::make_unique<CdfsInfo>();
  CdfsInit(info.get());
  std::vector<uint8_t> boot(CDFS_SECTOR_SIZE, 0x55);
  ASSERT_EQ(CdfsSetBootImage(info.get(), boot.data(), 1), 0);
  ASSERT_EQ(AddCallback(info.get(), "a\\b"), 0);
  CdfsBuildImage(info.get());
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  ULONG read = 0;
  // Reads the file's data before the release, so the record is freed after it has really served a
  // callback file and not just after a build.
  ASSERT_EQ(CdfsReadSectors(info.get(), 24, 1, sector.data(), &read), 0);  // the callback file
  ASSERT_EQ(read, 1u);
  CdfsFree(info.get());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(info.get());
  // The whole record is overwritten with 0xCC. The calls below must recognise that state and leave
  // its former pointers alone.
  for (size_t i = 0; i < sizeof(CdfsInfo); i++) ASSERT_EQ(bytes[i], 0xCC) << "byte " << i;
  CdfsFree(info.get());  // nothing: no double release reaches the heap's check
  EXPECT_EQ((uint32_t)CdfsReadSectors(info.get(), 0, 1, sector.data(), &read), 0xC0000006u);
  EXPECT_EQ(read, 0u);
  // A freed record answers with 0xC0000006, not with the 0xC0000001 of a record that has no node
  // table.
  EXPECT_EQ((uint32_t)AddCallback(info.get(), "x"), 0xC0000006u);
  // Building a freed record has no effect, so the read after it is refused as before.
  CdfsBuildImage(info.get());
  EXPECT_EQ((uint32_t)CdfsReadSectors(info.get(), 0, 1, sector.data(), &read), 0xC0000006u);
  // A freed record can be set up again.
  CdfsInit(info.get());
  EXPECT_EQ(info->NodeCount, 2u);
  CdfsFree(info.get());
}

// Node access past the table fails the platform's debug assertion with its text.
void ReadPastTheTable(void* context) { CdfsNodePtr(static_cast<CdfsInfo*>(context), 5000); }

TEST(CdfsAssert, NodeAccessPastTheTableAsserts) {
  Image image;
  // Remembers the log's length so that only text added by this call is searched.
  const size_t mark = ntsim::ReadDebugLog().size();
  // A fresh image has 2 nodes in use and room for 1024, so index 5000 lies past both. The guard
  // turns the assertion's break into this status, and the test can go on.
  EXPECT_EQ(PlatGuardedCall(ReadPastTheTable, image.get()), (NTSTATUS)0x80000003u);
  const std::string log = ntsim::ReadDebugLog().substr(mark);
  EXPECT_NE(log.find("Info->NodeCount > NodePtr"), std::string::npos) << log;
  EXPECT_NE(log.find("cdfs_gen"), std::string::npos) << log;
}

}  // namespace
