// The registry store: key forms, value encodings, case rules and reloading.
#include <gtest/gtest.h>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/opened_machine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each row gives a key path and the exact string NormaliseKeyPath must return for it. The
// comparison is case-sensitive, so the table also fixes what happens to letter case: the root
// comes out in its upper-case NT form while the rest keeps the caller's spelling, as hklm\Software
// becomes \REGISTRY\MACHINE\Software. Doubled and trailing backslashes are dropped, also from a
// path that is already in the NT form.
TEST(RegistryKeys, Win32FormsMapToTheNtForm) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"HKLM\\SYSTEM\\CurrentControlSet", "\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet"},
      {"hklm\\Software", "\\REGISTRY\\MACHINE\\Software"},
      {"HKEY_LOCAL_MACHINE\\A\\\\B\\", "\\REGISTRY\\MACHINE\\A\\B"},
      {"HKU\\.DEFAULT", "\\REGISTRY\\USER\\.DEFAULT"},
      {"HKLM", "\\REGISTRY\\MACHINE"},
      {"\\REGISTRY\\MACHINE\\SYSTEM\\", "\\REGISTRY\\MACHINE\\SYSTEM"},
      {"HKLMX\\A", "HKLMX\\A"},  // only whole root names are mapped
  };
  for (const auto& c : cases) EXPECT_EQ(ntsim::NormaliseKeyPath(c.in), c.out) << c.in;
  // Equality looks past both letter case and the form of the root. The second pair differs only by
  // one more letter at the end, so a comparison that stopped at the shorter path would fail here.
  EXPECT_TRUE(ntsim::KeyPathsEqual("HKLM\\system\\x", "\\Registry\\Machine\\SYSTEM\\X"));
  EXPECT_FALSE(ntsim::KeyPathsEqual("HKLM\\system\\x", "\\REGISTRY\\MACHINE\\SYSTEM\\XY"));
}

// Each row encodes a type word with its DATA strings and checks the type number and the exact
// bytes. Strings are stored as UTF-16LE with a two-byte terminator, so "ab" takes 6 bytes. A
// REG_MULTI_SZ adds one more terminator after the last string: "a" and "bc" take 4 + 6 + 2 = 12
// bytes, and an empty list is the final terminator alone.
TEST(RegistryData, TypesEncodeAsTheStoreKeepsThem) {
  struct {
    const char* type;
    std::vector<std::string> data;
    // The number in hex(N) is read as decimal: hex(11) must give type 11, not 17.
    uint32_t typeValue;
    // Numbers are stored low byte first, so 0x12345678 becomes 78 56 34 12. Binary data may be
    // spread over several strings and may have commas between its bytes; the pieces are joined in
    // order.
    Bytes bytes;
  } cases[] = {
      {"REG_SZ", {"ab"}, 1, {'a', 0, 'b', 0, 0, 0}},
      {"REG_SZ", {}, 1, {0, 0}},
      {"reg_expand_sz", {"%x%"}, 2, {'%', 0, 'x', 0, '%', 0, 0, 0}},
      {"REG_MULTI_SZ", {"a", "bc"}, 7, {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}},
      {"REG_MULTI_SZ", {}, 7, {0, 0}},
      {"REG_DWORD", {"0x12345678"}, 4, {0x78, 0x56, 0x34, 0x12}},
      {"REG_DWORD", {"10"}, 4, {10, 0, 0, 0}},
      {"REG_BINARY", {"00ff", "10,20"}, 3, {0x00, 0xFF, 0x10, 0x20}},
      {"REG_BINARY", {}, 3, {}},
      {"hex(11)", {"0102"}, 11, {1, 2}},
      {"REG_SZ", {"\xC3\xA9"}, 1, {0xE9, 0, 0, 0}},  // UTF-8 in, UTF-16LE stored
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    uint32_t type = 0;
    Bytes bytes;
    std::string error;
    // An ASSERT, since type and bytes mean nothing for the checks below once encoding has failed.
    ASSERT_TRUE(ntsim::EncodeRegData(c.type, c.data, type, bytes, error)) << error;
    EXPECT_EQ(type, c.typeValue);
    EXPECT_EQ(bytes, c.bytes);
    std::string word;
    // Decoding runs on the bytes of every row, but its result is compared only for two types: the
    // type word for REG_DWORD, and the strings for REG_MULTI_SZ, where the empty list must come
    // back empty too.
    auto back = ntsim::DecodeRegData(type, bytes, word);
    if (c.typeValue == 4) {
      EXPECT_EQ(word, "REG_DWORD");
    }
    if (c.typeValue == 7) {
      EXPECT_EQ(back, c.data);
    }
  }
}

// Each row must make EncodeRegData return false and leave a reason in error. The message is looked
// for as a part of that text, so wording around it may change. The two binary rows cover different
// faults in the input: a character that is no hex digit, and an odd number of digits.
TEST(RegistryData, BadDataIsRefused) {
  struct {
    const char* type;
    std::vector<std::string> data;
    const char* message;
  } cases[] = {
      {"REG_DWORD", {"x"}, "REG_DWORD takes one number"},
      {"REG_DWORD", {}, "REG_DWORD takes one number"},
      {"REG_BINARY", {"0g"}, "binary data must be hex"},
      {"REG_BINARY", {"012"}, "binary data must be hex"},
      {"REG_SZ", {"a", "b"}, "REG_SZ takes one DATA"},
      {"REG_QWORD", {"1"}, "unknown value type 'REG_QWORD'"},
  };
  for (const auto& c : cases) {
    uint32_t type;
    Bytes bytes;
    std::string error;
    EXPECT_FALSE(ntsim::EncodeRegData(c.type, c.data, type, bytes, error)) << c.type;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// Works on m_, the machine the base class has opened; Value() fills a RegValue in one call.
class RegistryStore : public zeltest::OpenedMachineTest {
 protected:
  // The data is taken by value and then moved, so a caller that passes a named buffer keeps its
  // own copy. The reload test relies on this when it compares against all after storing it.
  ntsim::RegValue Value(const std::string& key, const std::string& name, uint32_t type, Bytes data) {
    ntsim::RegValue v;
    v.key = key;
    v.name = name;
    v.type = type;
    v.data = std::move(data);
    return v;
  }

};

// Nothing is set first, so this reads what a new machine already holds. The name comes back as
// BootExecute although it was asked for in lower case: lookups ignore case, results show the
// stored spelling. The last check asks the parent key, which must not answer for a value of its
// subkey.
TEST_F(RegistryStore, DefaultBootExecuteReadsInAnyCaseAndForm) {
  ntsim::RegValue v;
  ASSERT_TRUE(m_->RegGet("hklm\\system\\currentcontrolset\\control\\SESSION MANAGER", "bootexecute", v));
  EXPECT_EQ(v.type, ntsim::kRegMultiSz);
  EXPECT_EQ(v.data, ntsim::EncodeRegMultiSz({"autocheck autochk *"}));
  EXPECT_EQ(v.name, "BootExecute");
  EXPECT_FALSE(m_->RegGet("HKLM\\SYSTEM\\CurrentControlSet\\Control", "BootExecute", v));
}

TEST_F(RegistryStore, SetReplaceDeleteAndReloadInAnotherProcessView) {
  std::string error;
  ASSERT_TRUE(m_->RegSet(Value("HKLM\\SOFTWARE\\Zelmoran", "ZelmoranDir", 1, ntsim::EncodeRegSz("C:\\Z")), error));
  // Same key and value name as the line above in another form and case, so this must replace the
  // data and not add a second value. The count of 3 further down depends on it.
  ASSERT_TRUE(m_->RegSet(Value("\\registry\\machine\\software\\ZELMORAN", "zelmorandir", 1, ntsim::EncodeRegSz("D:\\Z")),
                         error));
  // Binary data with every byte value and a name with quotes survive the text store.
  Bytes all;
  // The counter is an int because a uint8_t could never reach 256 and the loop would not end.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<uint8_t>(i));
  ASSERT_TRUE(m_->RegSet(Value("HKLM\\SOFTWARE\\Zelmoran", "a \"quoted\" = name", 3, all), error));
  // A long value (more than the 8 KiB a native reader takes) is kept whole.
  std::string longEntry(9 * 1024, 'x');
  ASSERT_TRUE(m_->RegSet(Value("HKLM\\SOFTWARE\\Zelmoran", "Long", 7, ntsim::EncodeRegMultiSz({longEntry})), error));

  std::string openError;
  // A second Machine on the same folder while m_ stays open. It can know the values only from what
  // m_ has stored there.
  auto other = ntsim::Machine::Open(dir_ / "m", openError);
  ASSERT_TRUE(other) << openError;
  ntsim::RegValue v;
  ASSERT_TRUE(other->RegGet("HKLM\\SOFTWARE\\Zelmoran", "ZelmoranDir", v));
  EXPECT_EQ(v.data, ntsim::EncodeRegSz("D:\\Z"));
  EXPECT_EQ(v.key, "\\REGISTRY\\MACHINE\\SOFTWARE\\Zelmoran");  // keeps the case it was made with
  ASSERT_TRUE(other->RegGet("HKLM\\SOFTWARE\\Zelmoran", "A \"QUOTED\" = NAME", v));
  EXPECT_EQ(v.data, all);
  ASSERT_TRUE(other->RegGet("HKLM\\SOFTWARE\\Zelmoran", "Long", v));
  // Two terminators follow the text, one for the string and one for the list, at two bytes a
  // character: (9216 + 2) * 2 = 18436 bytes.
  EXPECT_EQ(v.data.size(), (longEntry.size() + 2) * 2);
  EXPECT_EQ(other->RegValues("hklm\\software\\zelmoran").size(), 3u);

  // The first delete finds the value despite the different case; the second finds nothing left and
  // must say so by returning false.
  EXPECT_TRUE(other->RegDelete("HKLM\\SOFTWARE\\ZELMORAN", "zelmorandir"));
  EXPECT_FALSE(other->RegDelete("HKLM\\SOFTWARE\\ZELMORAN", "zelmorandir"));
  // The delete was made through other, yet m_ must see it, so a machine may not go on answering
  // from what it read earlier. The key itself outlives the deleted value.
  EXPECT_FALSE(m_->RegGet("HKLM\\SOFTWARE\\Zelmoran", "ZelmoranDir", v));
  EXPECT_TRUE(m_->RegKeyExists("HKLM\\SOFTWARE\\Zelmoran"));
}

// Creating Empty\Deeper must bring its parent Empty into being as well. The rows then check that a
// key is matched by whole path parts: Emp is only the beginning of a name and does not exist.
TEST_F(RegistryStore, KeysExistWithTheirParents) {
  std::string error;
  EXPECT_FALSE(m_->RegKeyExists("HKLM\\SOFTWARE\\Empty"));
  ASSERT_TRUE(m_->RegCreateKey("HKLM\\SOFTWARE\\Empty\\Deeper", error)) << error;
  struct {
    const char* key;
    bool exists;
  } cases[] = {{"\\REGISTRY\\MACHINE", true},
               {"HKLM\\SOFTWARE", true},
               {"hklm\\software\\empty", true},
               {"HKLM\\SOFTWARE\\Empty\\Deeper", true},
               {"HKLM\\SOFTWARE\\Emp", false},
               {"HKLM\\SOFTWARE\\Empty\\Deeper\\More", false},
               {"HKLM\\SYSTEM\\CurrentControlSet\\Control", true}};
  for (const auto& c : cases) EXPECT_EQ(m_->RegKeyExists(c.key), c.exists) << c.key;
  // HKCU is not among the roots that can hold keys here, so creation is refused.
  EXPECT_FALSE(m_->RegCreateKey("HKCU\\Nope", error));
}

TEST_F(RegistryStore, ACorruptStoreStopsTheMachineWithItsLine) {
  zeltest::WriteHostFile(dir_ / "m/registry.txt", "[\\REGISTRY\\MACHINE\\X]\n\"a\"=1:00\n\"b\"=1:0g\n");
  std::string error;
  EXPECT_FALSE(ntsim::Machine::Open(dir_ / "m", error));
  EXPECT_NE(error.find("registry.txt line 3"), std::string::npos) << error;
}

}  // namespace
