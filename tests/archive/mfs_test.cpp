// The object table: classifying and measuring objects, parents and stored names, sums, growth.
#include <gtest/gtest.h>

#include <cstring>

#include "native/env/env.h"
#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// Packed fields are compared by value.
template <class T>
T V(T v) {
  // The returned copy is an aligned temporary; the gtest macros take references, which must not
  // bind to a member of a packed structure.
  return v;
}

// Owns one table for the length of a test. The destructor frees it even when a failing ASSERT
// leaves the test early.
struct Table {
  PMFS t = MFSCreate();
  ~Table() { MFSFree(t); }
  TQFS_STATUS Add(const char16_t* name, BOOLEAN query = TRUE) {
    UNICODE_STRING s = Counted(name);
    return MFSAddObject(t, &s, query);
  }
  PTQFS_OBJECT_INFO Info(ULONG i) { return MFSObjectInfo(&t->pEntries[i]); }
  // Gives the part of the name that is stored, which is the tail left after the parent's share.
  // Offset and Length are in bytes, hence the halving: C:\A\X.TXT has 20 bytes, an offset of 10
  // skips C:\A\, and (20 - 10) / 2 leaves the 5 characters of X.TXT.
  std::u16string Stored(ULONG i) {
    const UNICODE_STRING& n = t->pEntries[i].Name;
    const ULONG offset = MFSStoredNameOffset(t, i);
    return std::u16string((const char16_t*)n.Buffer + offset / 2, (n.Length - offset) / 2);
  }
};

class ObjectTable : public ::testing::Test {
 protected:
  // Written once for the suite, as the tests just read these files. The sizes 1000 and 234 return
  // below as the sum 1234.
  static void SetUpTestSuite() {
    WriteHostFile("volumes/c/A/X.TXT", Bytes(1000, 'x'));
    WriteHostFile("volumes/c/B", Bytes(234, 'b'));
    WriteHostFile("volumes/c/A/Y/Z.TXT", Bytes(66, 'z'));
  }
};

TEST_F(ObjectTable, RootAtCreation) {
  Table table;
  ASSERT_NE(table.t, nullptr);
  // A new table is not empty: the root takes entry 0, so the first added object is entry 1.
  ASSERT_EQ(table.t->ulCount, 1u);
  EXPECT_EQ(V(table.Info(0)->ulKind), TQFS_OBJECT_ROOT);
  EXPECT_EQ(V(table.Info(0)->ulAttributes), 0x10u);
  EXPECT_EQ(table.t->ulCapacity, MFS_GROWTH);
}

TEST_F(ObjectTable, PartitionsAndDrivesAreMeasuredRaw) {
  Table table;
  ASSERT_EQ(table.Add(u"C:"), 0u);
  ASSERT_EQ(table.Add(u"D:"), 0u);
  ASSERT_EQ(table.Add(u"PHYSICALDRIVE0"), 0u);
  ASSERT_EQ(MFSFinalize(table.t), 0u);
  EXPECT_EQ(V(table.Info(1)->ulKind), TQFS_OBJECT_PARTITION);
  EXPECT_EQ(V(table.Info(1)->ullSize), kPartitionSize);
  EXPECT_EQ(V(table.Info(2)->ulKind), TQFS_OBJECT_PARTITION);
  EXPECT_EQ(V(table.Info(3)->ulKind), TQFS_OBJECT_PHYSICAL_DRIVE);
  EXPECT_EQ(V(table.Info(3)->ullSize), kDriveSize);
  for (ULONG i = 1; i <= 3; i++) {
    EXPECT_EQ(table.t->pEntries[i].ulParent, 0u);
    // Positions count from 0 among the children of one parent, so entry 1 is at position 0 and
    // entry 3 at position 2.
    EXPECT_EQ(table.t->pEntries[i].ulPosition, i - 1);
    EXPECT_EQ(table.Info(i)->ulAttributes, 0u);
  }
  EXPECT_EQ(table.Stored(1), u"C:");
  EXPECT_EQ(V(table.Info(0)->ulOtherChildren), 3u);
  // The partition size cancels out: C: and D: together fill the 16 MiB disk except for its first 1
  // MiB, which makes 15 MiB whatever kPartitionSize is. The drive's size comes on top.
  EXPECT_EQ(V(table.Info(0)->ullSize), 2 * kPartitionSize + (16ull << 20) - 2 * kPartitionSize - (1ull << 20) +
                                        kDriveSize)
      << "the root sums C:, D: (the rest of the disk behind 1 MiB and C:) and the drive";
}

struct MissingCase {
  const char16_t* name;
  const char* warning;
};

class MissingObject : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingObject, WarnsAndAddsNothing) {
  Table table;
  // The mark is taken before the add, so the search below sees just what this call printed and not
  // a warning from an earlier case.
  const size_t mark = ScreenMark();
  EXPECT_EQ(table.Add(GetParam().name), TQFS_STATUS_FILE_NOT_INCLUDED);
  // The one remaining entry is the root; a refused object leaves no half-filled entry behind.
  EXPECT_EQ(table.t->ulCount, 1u);
  EXPECT_NE(ScreenSince(mark).find(GetParam().warning), std::string::npos) << ScreenSince(mark);
}

// The form of the name picks the warning, while the status stays the same. An upper-case letter
// with a colon, or a name with the whole drive prefix, gets the partition text; the other names
// get the file text.
INSTANTIATE_TEST_SUITE_P(
    Names, MissingObject,
    ::testing::Values(
        // A lower-case letter is no partition: it goes to the directory search.
        MissingCase{u"c:", "WARNING: \"c:\": file not found and can't be backuped.\n\r"},
        MissingCase{u"PHYSICALDRIVE7", "WARNING: \"PHYSICALDRIVE7\": partition (or hard drive) not found and can't be backed up.\n\r"},
        MissingCase{u"Q:", "WARNING: \"Q:\": partition (or hard drive) not found and can't be backed up.\n\r"},
        // Shorter than the drive prefix: compared over its own length only.
        MissingCase{u"PHYSICAL", "WARNING: \"PHYSICAL\": file not found and can't be backuped.\n\r"},
        MissingCase{u"C:\\nothing\\here.txt", "WARNING: \"C:\\nothing\\here.txt\": file not found and can't be backuped.\n\r"}));

TEST_F(ObjectTable, TreeLinksParentsPositionsAndSums) {
  Table table;
  for (const char16_t* name : {u"C:\\", u"C:\\A", u"C:\\A\\X.TXT", u"C:\\B"}) ASSERT_EQ(table.Add(name), 0u);
  ASSERT_EQ(MFSFinalize(table.t), 0u);
  // Both arrays are indexed by entry. The root is its own parent, A and B lie under entry 1, and
  // X.TXT lies under entry 2. B has position 1 because A precedes it under the same parent.
  const ULONG parents[] = {0, 0, 1, 2, 1};
  const ULONG positions[] = {0, 0, 0, 0, 1};
  // An object directly under the root keeps its full name, here C:\, while deeper ones keep their
  // last component.
  const std::u16string stored[] = {u"\\", u"C:\\", u"A", u"X.TXT", u"B"};
  ULONGLONG serialized = 0;
  for (ULONG i = 0; i < 5; i++) {
    EXPECT_EQ(table.t->pEntries[i].ulParent, parents[i]) << i;
    EXPECT_EQ(table.t->pEntries[i].ulPosition, positions[i]) << i;
    EXPECT_EQ(table.Stored(i), stored[i]) << i;
    // An entry costs 10 bytes, its stored name in UTF-16 without a terminator, and its property
    // records. For X.TXT that is 10 + 10 bytes plus the records.
    serialized += 10 + stored[i].size() * 2 + table.t->pEntries[i].Properties.Records.ulUsed;
  }
  EXPECT_EQ(table.t->ulSerializedSize, serialized);
  EXPECT_EQ(V(table.Info(1)->ulKind), TQFS_OBJECT_VOLUME_ROOT);
  EXPECT_EQ(V(table.Info(2)->ulKind), TQFS_OBJECT_DIRECTORY);
  EXPECT_EQ(V(table.Info(3)->ulKind), TQFS_OBJECT_FILE);
  EXPECT_EQ(V(table.Info(1)->ulContainerChildren), 1u);
  EXPECT_EQ(V(table.Info(1)->ulOtherChildren), 1u);
  // 1000 bytes of X.TXT arrive through folder A, and 234 come from B directly.
  EXPECT_EQ(V(table.Info(1)->ullSize), 1234u);
  EXPECT_EQ(V(table.Info(0)->ullSize), 1234u) << "a volume root's size counts";
  EXPECT_EQ(V(table.Info(0)->ulContainerChildren) + V(table.Info(0)->ulOtherChildren), 0u) << "but not the volume root";
  // A container takes the latest write time found among its children.
  EXPECT_EQ(V(table.Info(1)->llLastWriteTime), std::max(V(table.Info(2)->llLastWriteTime), V(table.Info(4)->llLastWriteTime)));
}

TEST_F(ObjectTable, ParentsFoundAmongAncestorsOrTheRoot) {
  // The order of these adds matters: the parent is looked for from the previous entry upwards, not
  // in the whole table.
  Table table;
  // Y comes after a file of another folder; Z's folder was never added.
  for (const char16_t* name : {u"C:\\A", u"C:\\A\\X.TXT", u"C:\\A\\Y", u"C:\\B", u"C:\\A\\Y\\Z.TXT"})
    ASSERT_EQ(table.Add(name), 0u);
  ASSERT_EQ(MFSFinalize(table.t), 0u);
  EXPECT_EQ(table.t->pEntries[1].ulParent, 0u) << "no volume root: A under the root with its full name";
  EXPECT_EQ(table.Stored(1), u"C:\\A");
  // Y follows X.TXT, which is no container, but the parent of X.TXT is A, and that is the folder Y
  // needs.
  EXPECT_EQ(table.t->pEntries[3].ulParent, 1u) << "the previous entry's ancestor";
  EXPECT_EQ(table.Stored(3), u"Y");
  // Y is entry 3, yet the search from B goes straight up to the root and never passes it. Z
  // therefore hangs under the root and has to keep its full name.
  EXPECT_EQ(table.t->pEntries[5].ulParent, 0u) << "B is the previous entry and no container";
  EXPECT_EQ(table.Stored(5), u"C:\\A\\Y\\Z.TXT");
}

TEST_F(ObjectTable, FinalTableRefusesChanges) {
  Table table;
  UNICODE_STRING label = Counted(u"Label");
  UNICODE_STRING value = Counted(u"X");
  // The missing arguments are tried while the table is still open, so their statuses can't be
  // mistaken for the one a finalized table gives.
  EXPECT_EQ(MFSSetObjectString(nullptr, &label, &value, FALSE), TQFS_STATUS_NO_MFS);
  EXPECT_EQ(MFSAddObject(nullptr, &label, TRUE), TQFS_STATUS_NO_MFS);
  EXPECT_EQ(MFSAddObject(table.t, nullptr, TRUE), TQFS_STATUS_NO_PARAMETER);
  ASSERT_EQ(MFSFinalize(table.t), 0u);
  EXPECT_EQ(table.Add(u"C:"), TQFS_STATUS_MFS_FINALIZED);
  EXPECT_EQ(MFSSetObjectString(table.t, &label, &value, FALSE), TQFS_STATUS_MFS_FINALIZED);
  // The root is still alone: the refused add left the count as it was.
  EXPECT_EQ(table.t->ulCount, 1u);
}

TEST_F(ObjectTable, GrowsInStepsAndRefusesOverlongNames) {
  Table table;
  // The same name may be added again and again, each time with an entry of its own. Without a
  // query no file has to exist.
  for (int i = 0; i < 5000; i++) ASSERT_EQ(table.Add(u"C:\\n", FALSE), 0u);
  EXPECT_EQ(table.t->ulCount, 5001u);
  // The 5000 names and the root outgrow the first MFS_GROWTH entries, and one further step holds
  // them.
  EXPECT_EQ(table.t->ulCapacity, 2 * MFS_GROWTH);
  EXPECT_EQ(table.t->pEntries[5000].Properties.ulCount, 0u) << "no query: no property 0";
  // 0x7FFC is 32764 characters or 65528 bytes, which a 16-bit length still holds. The four
  // characters of the prefix add 8 bytes and make 65536, one more than 65535.
  std::u16string longName(0x7FFC, u'a');  // with the NT prefix and a terminator: past 16 bits
  UNICODE_STRING s = Counted(longName.c_str());
  EXPECT_EQ(MFSAddObject(table.t, &s, FALSE), TQFS_STATUS_BAD_NAME);
  // The overlong name is refused without using up an entry.
  EXPECT_EQ(table.t->ulCount, 5001u);
}

// The object information is handed out only while the first record is a whole property "0":
// setting "0" again puts the new record last, and the first record may then be a short one.
TEST_F(ObjectTable, ObjectInformationIsOnlyAWholeFirstRecord) {
  struct Case {
    bool tagFirst;        // another property is set before "0" is set again
    ULONG infoBytes;      // length of the value set as "0"
    bool infoHandedOut;
  };
  // The queried add has already stored a "0" record. Setting it again with nothing else in the set
  // makes it first once more, so the length decides: 72 bytes are handed out, 4 are not. With Tag
  // in the set, Tag moves to the front and even a 72-byte "0" is not handed out.
  const Case cases[] = {{false, 72, true}, {false, 4, false}, {true, 4, false}, {true, 72, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("tag first " + std::to_string(c.tagFirst) + ", value " + std::to_string(c.infoBytes));
    Table table;
    ASSERT_EQ(table.Add(u"C:"), 0u);
    UNICODE_STRING tag = Counted(u"Tag");
    const UCHAR three[3] = {1, 2, 3};
    if (c.tagFirst) {
      ASSERT_EQ(MFSSetObjectBinary(table.t, &tag, three, 3, FALSE), 0u);
    }
    // Apart from the first byte the value stays zero, so the size measured for C: is gone from the
    // record and can't reach the root's sum.
    Bytes value(c.infoBytes, 0);
    value[0] = TQFS_OBJECT_PARTITION;
    UNICODE_STRING zero = Counted(u"0");
    ASSERT_EQ(MFSSetObjectBinary(table.t, &zero, value.data(), c.infoBytes, TRUE), 0u);
    EXPECT_EQ(table.Info(1) != nullptr, c.infoHandedOut);
    ASSERT_EQ(MFSFinalize(table.t), 0u);
    EXPECT_EQ(V(table.Info(0)->ullSize), 0u) << "the new value carries no size";
    // Without object information the entry is not counted as a child of the root either.
    EXPECT_EQ(V(table.Info(0)->ulOtherChildren), c.infoHandedOut ? 1u : 0u);
  }
}

}  // namespace
}  // namespace archive_test
