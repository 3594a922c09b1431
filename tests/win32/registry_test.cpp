// Registry calls of the Win32 layer against the machine's one store.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"
#include "tests/win32/win32_machine.h"

namespace {

using zeltest::Utf16Bytes;
using win32test::Win32Machine;

const char kKey[] = "SOFTWARE\\Zelmoran";
const char kNativeKey[] = "\\REGISTRY\\MACHINE\\SOFTWARE\\Zelmoran";

// Opens the key if it exists and creates it otherwise; the disposition tells which. A failure is
// reported without ending the test, and the caller must close the key.
HKEY CreateKey(const char* name, DWORD* disposition = nullptr) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &key, disposition),
            ERROR_SUCCESS);
  return key;
}

TEST(Win32Registry, ValueWrittenHereIsTheNativeStoresValue) {
  Win32Machine m;
  DWORD disposition = 0;
  HKEY key = CreateKey(kKey, &disposition);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  // The omega has no place in code page 1252, so it survives only if the wide call stores the text
  // without passing through the ANSI page.
  const std::u16string text = u"C:\\Zel\u03A9";
  // A REG_SZ value's size counts its NUL, so the NUL is added by hand: 7 characters and 1 NUL make
  // 16 bytes.
  std::vector<uint8_t> data = Utf16Bytes(text + u'\0');
  ASSERT_EQ(RegSetValueExW(key, u"Dir", 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  ntsim::RegValue stored;
  // Reads through the machine and not through the Win32 layer, so a layer that merely remembered
  // its own writes would fail here.
  ASSERT_TRUE(m.GetValue(kNativeKey, "Dir", stored));
  EXPECT_EQ(stored.type, REG_SZ);
  EXPECT_EQ(stored.data, data);

  // Opened again in another letter case: the same key.
  key = CreateKey("software\\ZELMORAN", &disposition);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
}

TEST(Win32Registry, QuerySizesFollowThePlatform) {
  Win32Machine m;
  m.SetValue("HKLM\\SOFTWARE\\Zelmoran", "List", "REG_MULTI_SZ", {"ab", "c"});
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Zelmoran", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // Without a data buffer the call succeeds and only reports the type and the size needed.
  ASSERT_EQ(RegQueryValueExW(key, u"List", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_MULTI_SZ);
  EXPECT_EQ(size, 12u);  // "ab" NUL "c" NUL NUL
  // Eleven bytes are one too few and twelve are exact, which tests the limit from both sides. The
  // refused call still puts the needed 12 into its size.
  std::vector<uint8_t> small(11), whole(12);
  DWORD room = 11;
  EXPECT_EQ(RegQueryValueExW(key, u"List", nullptr, &type, small.data(), &room), ERROR_MORE_DATA);
  EXPECT_EQ(room, 12u);
  room = 12;
  ASSERT_EQ(RegQueryValueExW(key, u"List", nullptr, &type, whole.data(), &room), ERROR_SUCCESS);
  // The length 6 is given because the text has NULs inside; without it the string would end after
  // "ab".
  EXPECT_EQ(whole, Utf16Bytes(std::u16string(u"ab\0c\0\0", 6)));
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // A data buffer without a size is refused, since the call could not know how much room it has.
  EXPECT_EQ(RegQueryValueExW(key, u"List", nullptr, &type, whole.data(), nullptr), ERROR_INVALID_PARAMETER);
  RegCloseKey(key);
}

TEST(Win32Registry, AnsiCallsConvertNamesAndStrings) {
  Win32Machine m;
  HKEY key = CreateKey(kKey);
  // The array is 5 bytes long with its NUL. In the store these become 5 UTF-16 units, 10 bytes,
  // with E9 widened to 00E9.
  const char text[] = "caf\xE9";  // 1252: e with acute
  ASSERT_EQ(RegSetValueExA(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  ntsim::RegValue stored;
  ASSERT_TRUE(m.GetValue(kNativeKey, "Name", stored));
  EXPECT_EQ(stored.data, Utf16Bytes(std::u16string(u"caf\u00E9\0", 5)));

  char back[16] = {};
  DWORD size = sizeof back, type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Name", nullptr, &type, reinterpret_cast<BYTE*>(back), &size), ERROR_SUCCESS);
  // The size is that of the converted ANSI text, 5 bytes, not the 10 bytes in the store.
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(back, text);

  const DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  ASSERT_TRUE(m.GetValue(kNativeKey, "Number", stored));
  // A DWORD is not converted by the ANSI call: its bytes are stored as they are, lowest first.
  EXPECT_EQ(stored.data, (std::vector<uint8_t>{0x78, 0x56, 0x34, 0x12}));
  RegCloseKey(key);
}

// The inner block matters: its end destroys the machine and clears ZELSIM_MACHINE, which the last
// call depends on.
TEST(Win32Registry, MissingKeysAndMachines) {
  {
    Win32Machine m;
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
  }
  // Without ZELSIM_MACHINE there is no machine to ask.
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_NOT_READY);
}

}  // namespace
