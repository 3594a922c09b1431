// A file backup of a small tree: a volume root, nested folders, files, an empty file and a listed
// file that does not exist.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/support/engine_reader.h"
#include "tests/archive/pull_archive.h"
#include "tests/support/text.h"

namespace archive_test {
namespace {

struct TreeFile {
  const char16_t* name;  // as added
  std::string host;      // under the machine folder; empty: not on the volume
  Bytes contents;
};

TEST(FileBackup, TreeWithEmptyAndMissingFiles) {
  // Objects as the native program lists them: the root first, each folder before its contents.
  std::vector<TreeFile> objects = {
      {u"C:\\", "", {}},
      {u"C:\\tree", "volumes/c/tree/", {}},
      {u"C:\\tree\\a.txt", "volumes/c/tree/a.txt", zeltest::BytesOf(std::string(3000, 'a') + "\r\nend\r\n")},
      {u"C:\\tree\\empty.txt", "volumes/c/tree/empty.txt", {}},
      {u"C:\\tree\\missing.txt", "", {}},
      {u"C:\\tree\\sub", "volumes/c/tree/sub/", {}},
      {u"C:\\tree\\sub\\b.bin", "volumes/c/tree/sub/b.bin", Pattern(150000, 3)},
      {u"C:\\tree\\sub\\deeper", "volumes/c/tree/sub/deeper/", {}},
      {u"C:\\tree\\sub\\deeper\\c.txt", "volumes/c/tree/sub/deeper/c.txt", zeltest::BytesOf("nested file\r\n")},
  };
  for (const TreeFile& f : objects)
    if (!f.host.empty() && f.host.back() != '/') WriteHostFile(f.host, f.contents);

  const size_t mark = ScreenMark();
  PTQFS_HANDLE h = TQFSCreate();
  ASSERT_NE(h, nullptr);
  TQFSShowProgress(h, TRUE);
  for (const TreeFile& f : objects) {
    UNICODE_STRING name = Counted(f.name);
    const bool missing = std::u16string(f.name) == u"C:\\tree\\missing.txt";
    EXPECT_EQ(TQFSAddObject(h, &name), missing ? TQFS_STATUS_FILE_NOT_INCLUDED : 0u);
    if (std::u16string(f.name) == u"C:\\") {
      UNICODE_STRING labelName = Counted(u"Label");
      UNICODE_STRING labelValue = Counted(u"SYSTEM");
      EXPECT_EQ(TQFSSetStringProperty(h, &labelName, &labelValue, FALSE), 0u);
    }
  }
  h->ulBlockPos = 5000;
  const uint64_t maxSize = 64 * 1024;
  const PullResult pulled = PullArchive(h, "files", maxSize, true);
  EXPECT_EQ(TQFSClose(h), 0u);
  const ArchiveContents archive = CheckArchive(pulled, maxSize, 5000);
  ASSERT_FALSE(archive.views.empty());
  const std::string screen = ScreenSince(mark);
  EXPECT_NE(screen.find("WARNING: \"C:\\tree\\missing.txt\": file not found and can't be backuped.\n\r"),
            std::string::npos);
  EXPECT_NE(screen.find("\n\rBackup creation completed with warnings.\n\r"), std::string::npos)
      << "a left-out source is not a clean run";
  EXPECT_EQ(screen.find("completed successfully"), std::string::npos);
  EXPECT_NE(screen.rfind(" 100% completed "), std::string::npos);

  // The table: no entry for the missing file, each object under its true parent.
  const VolumeView& first = archive.views[0];
  const std::vector<std::pair<std::u16string, uint32_t>> expected = {
      {u"\\", 0}, {u"C:\\", 0}, {u"C:\\tree", 1}, {u"C:\\tree\\a.txt", 2}, {u"C:\\tree\\empty.txt", 2},
      {u"C:\\tree\\sub", 2}, {u"C:\\tree\\sub\\b.bin", 5}, {u"C:\\tree\\sub\\deeper", 5},
      {u"C:\\tree\\sub\\deeper\\c.txt", 7}};
  ASSERT_EQ(first.entries.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(first.entries[i].fullName, expected[i].first) << i;
    EXPECT_EQ(first.entries[i].parent, expected[i].second) << i;
  }
  EXPECT_EQ(first.entries[3].storedName, u"a.txt");
  EXPECT_EQ(first.entries[1].storedName, u"C:\\");
  uint32_t kinds;
  memcpy(&kinds, &first.header[4], 4);
  EXPECT_EQ(kinds, 1u);
  const uint32_t kindsOf[] = {12, 20, 4, 1, 1, 4, 1, 4, 1};
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(InfoField(EntryInfo(first.entries[i]), 0), kindsOf[i]) << i;
  // Folder sums: tree holds every file.
  const uint64_t total = objects[2].contents.size() + objects[6].contents.size() + objects[8].contents.size();
  EXPECT_EQ(InfoSize(EntryInfo(first.entries[2])), total);
  EXPECT_EQ(InfoSize(EntryInfo(first.entries[0])), total) << "the root's size counts the volume root's subtree";
  EXPECT_EQ(InfoField(EntryInfo(first.entries[0]), 52), 0u) << "a volume root is not counted as a child";

  // Records only for files; the empty file has a start and an end record and no data.
  const std::map<uint32_t, const Bytes*> files = {
      {3, &objects[2].contents}, {4, &objects[3].contents}, {6, &objects[6].contents}, {8, &objects[8].contents}};
  EXPECT_EQ(archive.starts.size(), files.size());
  const EngineReadBack back = ReadBackWithEngine(pulled.volumes);
  EXPECT_EQ(back.status, 0u);
  for (const auto& [index, contents] : files) {
    EXPECT_EQ(archive.starts.count(index), 1u) << index;
    EXPECT_EQ(archive.ends.count(index), 1u) << index;
    EXPECT_TRUE(archive.data.at(index) == *contents) << index;
    EXPECT_TRUE(back.data.at(index) == *contents) << index;
  }
  EXPECT_GT(pulled.volumes.size(), 2u);
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
