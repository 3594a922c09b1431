// The checks on names and kinds read from an archive's object table.
#include <gtest/gtest.h>

#include <string>

#include "tests/archive/pull_archive.h"

namespace archive_test {
namespace {

// Feeds tables of names to the two checks on object table entries. One judges a name's form
// together with its index in the table, the other whether the object's kind number fits that name.
// Both answer with a status, 0 for agreement, and need no archive or handle.
struct NameCase {
  std::u16string name;
  ULONG index;
  bool sound;
};

class StoredName : public ::testing::TestWithParam<NameCase> {};

TEST_P(StoredName, IsCheckedBeforeUse) {
  const NameCase& c = GetParam();
  UNICODE_STRING s;
  // The string points into the row's own storage and its length counts bytes, so a null character
  // inside the name reaches the check instead of ending it.
  s.Buffer = (PWSTR)c.name.data();
  s.Length = (USHORT)(c.name.size() * 2);
  s.MaximumLength = s.Length;
  EXPECT_EQ(TQFSCheckStoredName(c.index, &s), c.sound ? 0u : 0xCBCE000Cu);
}

// Index 0 takes the lone backslash, which is refused at index 1. Dots are fine inside a component,
// as in a..b or .x, but a component that is just . or .. is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, StoredName,
    ::testing::Values(NameCase{u"\\", 0, true}, NameCase{u"C:", 1, true}, NameCase{u"C:\\", 1, true},
                      NameCase{u"C:\\Data\\a.txt", 2, true}, NameCase{u"PHYSICALDRIVE0", 1, true},
                      NameCase{u"C:\\a..b\\.x", 2, true}, NameCase{u"C:", 0, false}, NameCase{u"\\", 1, false},
                      NameCase{u"", 1, false}, NameCase{u"\\C:", 1, false}, NameCase{u"C:\\..\\x", 2, false},
                      NameCase{u"C:\\.\\x", 2, false}, NameCase{u"C:\\x\\..", 2, false}, NameCase{u"C:\\\\x", 2, false},
                      NameCase{u"C:\\x\\", 2, false}, NameCase{u"C:\\a/b", 2, false},
                      NameCase{std::u16string(u"C:\\a") + u'\0' + u"b", 2, false}, NameCase{u"C:\\a\x01", 2, false},
                      NameCase{u"C:\\a:b", 2, false}, NameCase{u"x:y", 1, false}, NameCase{u"..", 1, false}));

// Three bytes are one and a half UTF-16 units, so the length cannot describe a whole name.
TEST(StoredName, OddByteLengthIsRefused) {
  UNICODE_STRING s;
  s.Buffer = (PWSTR)u"C:";
  s.Length = 3;
  s.MaximumLength = 4;
  EXPECT_EQ(TQFSCheckStoredName(1, &s), 0xCBCE000Cu);
}

struct KindCase {
  const char16_t* name;
  ULONG kind;
  bool agrees;
};

class ObjectKind : public ::testing::TestWithParam<KindCase> {};

// The same kind can pass for one name and fail for another: 4 fits C:\Data but not C:\, and 3 fits
// C: but not its lower-case form.
TEST_P(ObjectKind, AgreesWithTheNamesClass) {
  const KindCase& c = GetParam();
  UNICODE_STRING s = Counted(c.name);
  EXPECT_EQ(TQFSCheckObjectKind(&s, c.kind), c.agrees ? 0u : 0xCBCE0010u);
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectKind,
                         ::testing::Values(KindCase{u"\\", 12, true}, KindCase{u"\\", 4, false},
                                           KindCase{u"C:\\", 20, true}, KindCase{u"C:\\", 4, false},
                                           KindCase{u"C:", 3, true}, KindCase{u"C:", 33, false},
                                           KindCase{u"c:", 3, false}, KindCase{u"PHYSICALDRIVE3", 33, true},
                                           KindCase{u"PHYSICALDRIVE3", 3, false}, KindCase{u"PHYSICALDRIVEX", 33, false},
                                           KindCase{u"C:\\Data", 4, true}, KindCase{u"C:\\a.txt", 1, true},
                                           KindCase{u"C:\\a.txt", 3, false}, KindCase{u"C:\\a.txt", 33, false}));

}  // namespace
}  // namespace archive_test
