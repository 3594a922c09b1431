// Registry value reads into a fixed buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Stores values in the registry of a simulated machine and reads them back through
// EnvRegQueryValue, checking the returned flag and the bytes left in the caller's buffer. The
// parameterized test varies stored size, last character and buffer size; the other tests take up
// empty and missing values, a missing key and an opened root key. Values go in under the narrow
// key path and come out through the wide one, so the two constants must name the same key.
const char* const kKey = "\\REGISTRY\\MACHINE\\SOFTWARE\\ZelTest";
const WCHAR* const kKeyW = u"\\REGISTRY\\MACHINE\\SOFTWARE\\ZelTest";

class EnvReg : public EnvMachineTest {
 protected:
  // The assertion returns only from this helper, so a failed store marks the test as failed but
  // the caller still runs on.
  void SetValue(const char* name, uint32_t type, const std::vector<uint8_t>& data) {
    ntsim::RegValue v;
    v.key = kKey;
    v.name = name;
    v.type = type;
    v.data = data;
    std::string error;
    ASSERT_TRUE(M().RegSet(v, error)) << error;
  }
};

// Data of n bytes: UTF-16 'A', 'B', ... with the given last character.
std::vector<uint8_t> Data(size_t n, char16_t last) {
  std::vector<uint8_t> d(n);
  for (size_t i = 0; i + 1 < n; i += 2) {
    d[i] = (uint8_t)('A' + (i / 2) % 26);
    d[i + 1] = 0;
  }
  if (n >= 2) {
    // Low byte first, as UTF-16 is stored on NT. Data(10, u'Z') is "ABCD" followed by Z; the E
    // written by the loop is replaced.
    d[n - 2] = (uint8_t)(last & 0xFF);
    d[n - 1] = (uint8_t)(last >> 8);
  }
  return d;
}

struct QueryCase {
  const char* name;
  size_t dataBytes;
  char16_t last;      // last character of the stored data
  ULONG bufferSize;
  bool result;
  size_t copied;      // bytes that must match the data (before the terminator fix)
};

class EnvRegQuery : public EnvReg, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(EnvRegQuery, CopiesCutsAndTerminates) {
  const QueryCase c = GetParam();
  const std::vector<uint8_t> data = Data(c.dataBytes, c.last);
  SetValue(c.name, REG_SZ, data);
  // The 16 extra bytes are a guard zone: the byte at index bufferSize must still be 0xAB after the
  // read.
  std::vector<uint8_t> buffer(c.bufferSize + 16, 0xAB);
  const WCHAR* name = nullptr;
  std::u16string wide(c.name, c.name + std::strlen(c.name));
  name = wide.c_str();
  EXPECT_EQ(EnvRegQueryValue(nullptr, kKeyW, name, buffer.data(), c.bufferSize), c.result ? TRUE : FALSE);
  // A refused value still gets a zero first character. Returning here also keeps copied - 2 from
  // wrapping around when copied is 0.
  if (!c.result) {
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);
    return;
  }
  // The last copied character becomes the terminator when it is not one.
  EXPECT_EQ(std::memcmp(buffer.data(), data.data(), c.copied - 2), 0);
  EXPECT_EQ(buffer[c.copied - 2], 0);
  EXPECT_EQ(buffer[c.copied - 1], 0);
  EXPECT_EQ(buffer[c.bufferSize], 0xAB) << "written past the buffer";
}

// The limit lies between two neighbouring even sizes: 8228 = 8192 + 36 is read and cut, 8230 is
// refused.
INSTANTIATE_TEST_SUITE_P(
    Values, EnvRegQuery,
    ::testing::Values(QueryCase{"Ten", 10, 0, 2048, true, 10},               // terminated REG_SZ
                      QueryCase{"Unterminated", 10, u'Z', 2048, true, 10},    // loses its last character
                      QueryCase{"Long", 8200, u'Z', 8192, true, 8192},        // cut to the buffer
                      QueryCase{"Limit", 8228, u'Z', 8192, true, 8192},       // size + 36: still read
                      QueryCase{"TooLong", 8230, u'Z', 8192, false, 0},
                      QueryCase{"Huge", 8240, u'Z', 8192, false, 0}));

TEST_F(EnvReg, EmptyValueIsFalseWithATerminator) {
  SetValue("Empty", REG_MULTI_SZ, {});
  WCHAR buffer[8] = {u'x', u'x'};
  EXPECT_FALSE(EnvRegQueryValue(nullptr, kKeyW, u"Empty", buffer, sizeof(buffer)));
  EXPECT_EQ(buffer[0], 0);
}

TEST_F(EnvReg, MissingValueAndMissingKey) {
  SetValue("Present", REG_SZ, Data(6, 0));
  WCHAR buffer[8];
  buffer[0] = u'x';
  EXPECT_FALSE(EnvRegQueryValue(nullptr, kKeyW, u"Absent", buffer, sizeof(buffer)));
  EXPECT_EQ(buffer[0], 0);
  // A key that does not open leaves the buffer untouched.
  buffer[0] = u'x';
  EXPECT_FALSE(EnvRegQueryValue(nullptr, u"\\REGISTRY\\MACHINE\\SOFTWARE\\NoSuchKey", u"Present", buffer,
                                sizeof(buffer)));
  EXPECT_EQ(buffer[0], u'x');
  // No key path and no root: nothing to read.
  EXPECT_FALSE(EnvRegQueryValue(nullptr, nullptr, u"Present", buffer, sizeof(buffer)));
  EXPECT_EQ(buffer[0], u'x');
}

TEST_F(EnvReg, OpenKeyAndQueryThroughTheRoot) {
  SetValue("Dir", REG_SZ, Data(8, 0));
  // A value that is neither null nor a real handle, so the checks below show that the call itself
  // wrote the output.
  HANDLE key = (HANDLE)1;
  ASSERT_EQ(EnvRegKeyOpen(nullptr, kKeyW, &key), STATUS_SUCCESS);
  ASSERT_NE(key, nullptr);
  WCHAR buffer[16];
  // With an open root, the empty path means the root key itself.
  EXPECT_TRUE(EnvRegQueryValue(key, u"", u"Dir", buffer, sizeof(buffer)));
  EXPECT_EQ(std::u16string(buffer), u"ABC");
  EXPECT_EQ(EnvRegKeyClose(key), STATUS_SUCCESS);

  key = (HANDLE)1;
  EXPECT_LT(EnvRegKeyOpen(nullptr, u"\\REGISTRY\\MACHINE\\SOFTWARE\\NoSuchKey", &key), 0);
  EXPECT_EQ(key, nullptr);
}

TEST_F(EnvReg, BootExecuteOfTheDefaultMachine) {
  WCHAR buffer[4096];
  ASSERT_TRUE(EnvRegQueryValue(nullptr, u"\\REGISTRY\\MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                               u"BootExecute", buffer, sizeof(buffer)));
  // The comparison stops at the first zero character, so only the first string of the value is
  // checked.
  EXPECT_EQ(std::u16string(buffer), u"autocheck autochk *");
}

}  // namespace
