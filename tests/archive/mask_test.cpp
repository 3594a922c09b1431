// The mask search over the object table.
#include <gtest/gtest.h>

#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// Checks the mask rules twice: directly on mask and name pairs, then through a search over a small
// object table. Each MatchCase becomes one parameterized test on MFSMatchMask. MaskSearch instead
// builds a table in a fixed order, finalizes it and expects plain indexes into pEntries, so adding
// or moving an entry in SetUp shifts the expected numbers.
struct MatchCase {
  std::u16string mask;
  std::u16string name;  // upper-cased as the search hands it over
  bool match;
};

class MaskMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MaskMatch, Matches) {
  const MatchCase& c = GetParam();
  // Lengths are passed in characters, not bytes, and a result of 0 means a match, hence the
  // comparison before the expected flag.
  EXPECT_EQ(MFSMatchMask((const WCHAR*)c.mask.data(), (ULONG)c.mask.size(), (const WCHAR*)c.name.data(),
                         (ULONG)c.name.size()) == 0,
            c.match);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, MaskMatch,
    ::testing::Values(MatchCase{u"PHYSICALDRIVE?", u"PHYSICALDRIVE3", true}, MatchCase{u"PHYSICALDRIVE?", u"PHYSICALDRIVE12", false},
                      MatchCase{u"C:|C:\\", u"C:\\", true}, MatchCase{u"C:|C:\\", u"C:\\A", false},
                      MatchCase{u"C:\\*", u"C:\\", true}, MatchCase{u"C:\\*", u"C:\\B", true},
                      MatchCase{u"C:\\*", u"C:\\A\\", false}, MatchCase{u"C:\\*\\", u"C:\\A\\", true},
                      MatchCase{u"C:\\*\\", u"C:\\B", false}, MatchCase{u"C:\\*/", u"C:\\A\\", true},
                      MatchCase{u"C:\\*/", u"C:\\B", true}, MatchCase{u"C:\\*/", u"C:\\", true},
                      MatchCase{u"C:\\*/", u"C:\\A\\X", false}, MatchCase{u"C:\\**", u"C:\\A\\X.TXT", true},
                      MatchCase{u"C:\\**", u"D:\\A", false}, MatchCase{u"**.TXT", u"C:\\A\\X.TXT", true},
                      MatchCase{u"*.TXT", u"C:\\A\\X.TXT", false}, MatchCase{u"?:", u"\\:", false},
                      MatchCase{u"", u"", true}, MatchCase{u"", u"C:", false}, MatchCase{u"|C:", u"C:", true},
                      MatchCase{u"C:|", u"", true}, MatchCase{u"C:\\A", u"C:\\AB", false},
                      MatchCase{u"C:\\A?", u"C:\\A", false}));

class MaskSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host files must exist before the queried adds below, since a missing object is refused
    // and gets no entry.
    WriteHostFile("volumes/c/A/X.TXT", Bytes(10, 'x'));
    WriteHostFile("volumes/c/B", Bytes(3, 'b'));
    table_ = MFSCreate();
    // MFSCreate already holds the root at index 0, so these names take indexes 1 to 6, each folder
    // ahead of its contents.
    for (const char16_t* name : {u"C:", u"C:\\", u"C:\\A", u"C:\\A\\X.TXT", u"C:\\B", u"PHYSICALDRIVE0"}) {
      UNICODE_STRING s = Counted(name);
      ASSERT_EQ(MFSAddObject(table_, &s, TRUE), 0u);
    }
    // Added without a query, so it gets index 7 with no such drive behind it.
    UNICODE_STRING other = Counted(u"PHYSICALDRIVE12");
    ASSERT_EQ(MFSAddObject(table_, &other, FALSE), 0u);
    ASSERT_EQ(MFSFinalize(table_), 0u);
  }
  void TearDown() override { MFSFree(table_); }
  // Index of the first match in pre-order, or -1.
  int First(const char16_t* mask) {
    UNICODE_STRING s = Counted(mask);
    TQFS_OBJECT_FIND_DATA data{};
    PMFS_FIND_CONTEXT context = MFSFindFirst(table_, &s, &data);
    if (context == nullptr) return -1;
    // The index is read before MFSFindClose gives up the context.
    const int index = (int)context->ulIndex;
    // The find data points into the table entry itself, so both pointers depend on the table
    // staying alive.
    EXPECT_EQ(data.pName, &table_->pEntries[index].Name);
    EXPECT_EQ(data.pProperties, &table_->pEntries[index].Properties);
    MFSFindClose(context);
    return index;
  }
  PMFS table_ = nullptr;
};

TEST_F(MaskSearch, FirstMatchInPreOrder) {
  const std::pair<const char16_t*, int> cases[] = {
      {u"C:|C:\\", 1},    {u"C:\\", 2},        {u"C:\\*", 2},          {u"C:\\*\\", 3},       {u"c:\\a", -1},
      {u"c:\\a\\", 3},    {u"c:\\a/", 3},      {u"**X.TXT", 4},        {u"*X.TXT", -1},       {u"C:\\****", 2},
      {u"C:\\B", 5},      {u"PHYSICALDRIVE?", 6}, {u"PHYSICALDRIVE1?", 7}, {u"\\", 0},          {u"Z:", -1}};
  for (const auto& [mask, index] : cases) EXPECT_EQ(First(mask), index) << std::string(mask, mask + std::char_traits<char16_t>::length(mask));
}

TEST_F(MaskSearch, FindDataCopiesTheObjectInformation) {
  UNICODE_STRING s = Counted(u"c:\\b");
  TQFS_OBJECT_FIND_DATA data{};
  PMFS_FIND_CONTEXT context = MFSFindFirst(table_, &s, &data);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ((ULONG)data.Info.ulKind, TQFS_OBJECT_FILE);
  EXPECT_EQ((ULONGLONG)data.Info.ullSize, 3u);
  EXPECT_EQ(MFSFindClose(context), 0u);
}

TEST_F(MaskSearch, NoMatchAndMissingArguments) {
  UNICODE_STRING s = Counted(u"Y:");
  // A null result carries no reason, so the last status is read straight after each call, before
  // another one replaces it.
  EXPECT_EQ(MFSFindFirst(table_, &s, nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), 0x80000006u);
  EXPECT_EQ(MFSFindFirst(nullptr, &s, nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), TQFS_STATUS_NO_MFS);
  EXPECT_EQ(MFSFindFirst(table_, nullptr, nullptr), nullptr);
  EXPECT_EQ(TQFSGetLastStatus(), TQFS_STATUS_NO_PARAMETER);
}

}  // namespace
}  // namespace archive_test
