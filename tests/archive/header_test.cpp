// Preparation and release of the archive header.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/archive_test_util.h"

using namespace archive_test;

namespace {

// Checks how an archive header is prepared, laid out and released. The first init, on a header
// without magic, stamps the version and creation time and makes an empty property set; a later one
// refreshes only the numbers and the modification time. The header owns its description and set,
// so a prepared header must end with a free.
TEST(TqfsHeader, FirstInitSetsMagicTimesAndVersion) {
  TQFS_HEADER header{};
  LARGE_INTEGER before;
  // Read before the init, this time is a lower bound for the creation time.
  ASSERT_EQ(EnvQuerySystemTime(&before, TRUE), 0);
  ASSERT_EQ(TQFSHeaderInit(&header, 1, 1), 0u);
  EXPECT_EQ(memcmp(header.szMagic, "TQFS", 4), 0);
  EXPECT_EQ(header.ulVersion, 1u);
  EXPECT_EQ(header.ulReserved, 0u);
  EXPECT_EQ(header.ulFileNum, 1u);
  EXPECT_EQ(header.ulDiskNum, 1u);
  EXPECT_GE(header.llCreationTime, before.QuadPart);
  EXPECT_EQ(header.llModificationTime, header.llCreationTime);
  ASSERT_NE(header.pProperties, nullptr);
  EXPECT_EQ(TQFSPropGetCount(header.pProperties), 0u);
  TQFSHeaderFree(&header);
}

TEST(TqfsHeader, LaterInitKeepsCreationAndSetsNumbers) {
  TQFS_HEADER header{};
  ASSERT_EQ(TQFSHeaderInit(&header, 1, 1), 0u);
  // Values an init would not produce itself show which fields the second call leaves alone.
  header.llCreationTime = 1234;
  header.ulVersion = 9;
  const PTQFS_PROPERTY_SET set = header.pProperties;
  // The disk number is passed before the file number, while the stored layout has them the other
  // way round.
  ASSERT_EQ(TQFSHeaderInit(&header, 2, 5), 0u);
  EXPECT_EQ(header.llCreationTime, 1234);
  EXPECT_EQ(header.ulVersion, 9u) << "only a header without magic gets the version";
  EXPECT_EQ(header.ulDiskNum, 2u);
  EXPECT_EQ(header.ulFileNum, 5u);
  EXPECT_GT(header.llModificationTime, 1234);
  EXPECT_EQ(header.pProperties, set) << "an existing set is kept";
  TQFSHeaderFree(&header);
}

TEST(TqfsHeader, PayloadIsTheFirstFortyBytes) {
  TQFS_HEADER header{};
  ASSERT_EQ(TQFSHeaderInit(&header, 3, 7), 0u);
  header.ulKinds = 2;
  // Every byte differs, so a swapped half or byte order would show: each time is expected low word
  // first, 0x05060708 before 0x01020304. Ten 32-bit fields make up the 40 bytes.
  header.llCreationTime = 0x0102030405060708;
  header.llModificationTime = 0x1112131415161718;
  const Bytes payload((const uint8_t*)&header, (const uint8_t*)&header + TQFS_HEADER_PAYLOAD_SIZE);
  const Bytes expected = Cat({{'T', 'Q', 'F', 'S'}, U32(2), U32(0x05060708), U32(0x01020304), U32(1),
                              U32(0), U32(7), U32(3), U32(0x15161718), U32(0x11121314)});
  EXPECT_EQ(payload, expected);
  TQFSHeaderFree(&header);
}

TEST(TqfsHeader, FreeReleasesDescriptionAndSetAndZeroes) {
  TQFS_HEADER header{};
  ASSERT_EQ(TQFSHeaderInit(&header, 1, 1), 0u);
  ASSERT_EQ(EnvStringInitW(&header.usDescription, (PCWSTR)u"text", TRUE), 0);
  UNICODE_STRING n = Counted(u"0");
  const ULONG blockSize = 0x02000000;
  ASSERT_EQ(TQFSPropAddBinary(header.pProperties, &n, &blockSize, 4, TRUE), 0u);
  TQFSHeaderFree(&header);
  const TQFS_HEADER zero{};
  // The comparison covers the pointers too; with them null, the second free finds nothing to
  // release twice.
  EXPECT_EQ(memcmp(&header, &zero, sizeof(header)), 0);
  TQFSHeaderFree(&header);  // nothing left to release
  TQFSHeaderFree(nullptr);
}

TEST(TqfsHeader, MissingHeader) { EXPECT_EQ(TQFSHeaderInit(nullptr, 1, 1), 0xCBCE0006u); }

}  // namespace
