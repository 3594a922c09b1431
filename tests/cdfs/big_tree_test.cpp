// The largest tree the path table can number: 65535 directories (a heavy
// build, kept out of the sanitizer run).
#include <gtest/gtest.h>

#include <string>

#include "native/cdfs/cdfs_gen.h"
#include "tests/cdfs/cdfs_test_util.h"

using namespace cdfstest;

namespace {

std::string Chain(const std::string& top, int levels) {
  std::string path = top;
  for (int i = 1; i < levels; i++) path += "\\d";
  return path + "\\f";
}

TEST(CdfsBigTree, SixtyFiveThousandFiveHundredThirtyFiveDirectories) {
  Image image;
  CallLog log;
  for (int i = 0; i < 256; i++)
    ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &log, 1, Chain("c" + std::to_string(i), 255).c_str()), 0);
  ASSERT_EQ(CdfsAddCallbackFile(image.get(), RecordingCallback, &log, 1, Chain("last", 254).c_str()), 0);
  ASSERT_EQ(image->DirectoryCount, 65535u);
  CdfsBuildImage(image.get());
  ASSERT_TRUE(image->Built);

  // Every record of the path table: numbers 1 to 65535 in order, each parent
  // numbered before its child, each sector that of a directory record area.
  uint32_t at = 0;
  uint32_t number = 0;
  uint32_t lastParent = 0;
  while (at < image->PathTableCursor) {
    const uint8_t* r = image->PathTable + at;
    number++;
    const uint32_t parent = Le16(r + 6);
    ASSERT_LE(parent, number) << number;
    ASSERT_GE(parent, lastParent) << "records go by their parents' order";
    lastParent = parent;
    const uint32_t lba = Le32(r + 2);
    ASSERT_GE(lba, image->PathTableLba + image->PathTableSectors) << number;
    at += 8 + r[0] + (r[0] & 1);
  }
  EXPECT_EQ(number, 65535u);
  EXPECT_EQ(at, image->PathTableCursor);

  // The deepest directory's sector holds its "." record.
  std::vector<uint8_t> sector(CDFS_SECTOR_SIZE);
  const uint8_t* last = image->PathTable + at - 10;
  ULONG read = 0;
  ASSERT_EQ(CdfsReadSectors(image.get(), Le32(last + 2), 1, sector.data(), &read), 0);
  EXPECT_EQ(Le32(sector.data() + 2), Le32(last + 2));
  EXPECT_EQ(Records(sector.data(), CDFS_SECTOR_SIZE).back().name, "f");
}

}  // namespace
