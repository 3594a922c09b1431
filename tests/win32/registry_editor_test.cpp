// The program's own path and the Windows folder, and the registry editor of the Windows folder:
// what it imports of a registry file into the machine's registry, and what it passes over.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/win32/win32.h"
#include "tests/support/machine_logs.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::Win32Machine;

const char kEditor[] = "C:\\WINDOWS\\regedit.exe";
const char kFile[] = "C:\\ZELMORAN\\dev_spec.reg";
const char kKey[] = "HKLM\\SOFTWARE\\ZELMORAN\\System Backup";

// ShellExecute returns a number dressed as a handle: above 32 the start succeeded, otherwise it is
// an SE_ERR code. The cast lets the tests compare it as an integer.
intptr_t RunEditor(const char* editor, const std::string& parameters) {
  return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, nullptr, editor, parameters.c_str(), nullptr, SW_HIDE));
}

// Turns a stored value into one text that holds both type and content, so that a wrong type fails
// the comparison as surely as wrong data. A missing value becomes "(missing)" and can be expected
// like any other.
std::string StringValue(const Win32Machine& m, const char* key, const char* name) {
  ntsim::RegValue v;
  if (!m.GetValue(key, name, v)) return "(missing)";
  // The four bytes are stored lowest first: 2A 00 00 00 gives 42. The top byte is made unsigned
  // before its shift, since a byte of 0x80 or more would not fit a signed int there. The value
  // must hold at least four bytes.
  if (v.type == ntsim::kRegDword)
    return "dword " + std::to_string(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | static_cast<uint32_t>(v.data[3]) << 24);
  std::string s;
  // Takes the low byte of each UTF-16 unit and stops at the first NUL unit or when less than a
  // whole unit is left. This suits the ASCII texts of these tests; other characters would lose
  // their high byte.
  for (size_t i = 0; i + 1 < v.data.size() && (v.data[i] || v.data[i + 1]); i += 2) s += static_cast<char>(v.data[i]);
  return (v.type == ntsim::kRegSz ? "sz " : "type " + std::to_string(v.type) + " ") + s;
}

TEST(Win32Module, TheProgramsPathIsInTheMachinesInstallFolder) {
  char path[MAX_PATH];
  {
    Win32Machine m;
    // The returned length excludes the NUL, so the string is built from exactly n characters.
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    EXPECT_EQ(std::string(path, n), "C:\\ZELMORAN\\win32_tests.exe");
    char small[8];
    // A buffer that is too small is filled and its full size returned: 7 characters and a NUL make
    // 8. The cut shows only in that count and the last error, as the text itself is properly
    // ended.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_STREQ(small, "C:\\ZELM");
    char16_t wide[MAX_PATH];
    // The wide call counts UTF-16 units, which for this ASCII path equals the ANSI count.
    EXPECT_EQ(GetModuleFileNameW(nullptr, wide, MAX_PATH), n);
    EXPECT_EQ(std::u16string(wide), u"C:\\ZELMORAN\\win32_tests.exe");
    // A module handle other than null must name a loaded module; this one does not, and the result
    // is 0.
    EXPECT_EQ(GetModuleFileNameA(reinterpret_cast<HMODULE>(0x10000), path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  {
    // A folder given with a trailing backslash is the same folder.
    Win32Machine m;
    m.SetValue("HKLM\\SYSTEM\\CurrentControlSet\\Control", "ZelmoranDir", "REG_SZ", {"D:\\Apps\\Pelquin\\"});
    EXPECT_GT(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_STREQ(path, "D:\\Apps\\Pelquin\\win32_tests.exe");
  }
  {
    // A machine without an installation has no path for the program.
    Win32Machine m("disk 0 size=16MiB\npartition 0 size=rest type=0x07 primary\nvolume C: disk=0 partition=1\n");
    EXPECT_EQ(GetModuleFileNameA(nullptr, path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

TEST(Win32Module, WindowsFolder) {
  char buffer[16];
  // The path has 10 characters. Sixteen bytes hold it and return 10, while a buffer of 10 lacks
  // room for the NUL and returns the 11 that are needed.
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 10u);
  EXPECT_STREQ(buffer, "C:\\WINDOWS");
  EXPECT_EQ(GetWindowsDirectoryA(buffer, 10), 11u);
}

// One registry file and what must be found after its import. Each row runs on a fresh machine, so
// no value can come from an earlier row.
struct ImportCase {
  const char* name;
  std::optional<std::string> file;  // the registry file's bytes; none: no file
  std::vector<std::pair<std::string, std::string>> values;  // name under kKey, "sz TEXT", "dword N" or "(missing)"
  std::vector<std::string> event;  // words of the editor's event
};

std::string Utf16File(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  // The braces build a string of two characters, the letter and a zero high byte, so "W" becomes
  // 57 00. The two bytes FF FE in front mark the text as little-endian UTF-16.
  for (char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// The counts in the events can be checked by hand. The first row has five values, and its comment
// and blank lines do not count as passed over. The third has seven such lines: the hex value, the
// DWORD of nine digits, the string without an end, the current user's key with its value, and the
// deletion with the value after it. "Ok" survives, so the deletion is not carried out.
const ImportCase kImports[] = {
    {"strings, escapes, the default value and a DWORD",
     "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN\\System Backup]\r\n"
     "\"Version\"=\"1.0\"\r\n@=\"default\"\r\n\"Path\"=\"C:\\\\ZELMORAN\\\\\"\r\n\"Quote\"=\"say \\\"hi\\\"\"\r\n"
     "\"Count\"=dword:0000002a\r\n",
     {{"Version", "sz 1.0"}, {"", "sz default"}, {"Path", "sz C:\\ZELMORAN\\"}, {"Quote", "sz say \"hi\""},
      {"Count", "dword 42"}},
     {"imported", "5 values,", "0 lines"}},
    {"the UTF-16 form of version 5", Utf16File("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN\\System Backup]\r\n"
                                               "\"Version\"=\"5\"\n"),
     {{"Version", "sz 5"}}, {"imported", "1 values,"}},
    {"lines the editor here does not take are passed over",
     "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN\\System Backup]\r\n\"Blob\"=hex:01,02\r\n"
     "\"Big\"=dword:123456789\r\n\"Open\"=\"no end\r\n\"Ok\"=\"yes\"\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n\"U\"=\"u\"\r\n"
     "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN]\r\n\"Gone\"=\"no\"\r\n",
     {{"Blob", "(missing)"}, {"Big", "(missing)"}, {"Open", "(missing)"}, {"Ok", "sz yes"}, {"Gone", "(missing)"}},
     {"imported", "1 values,", "7 lines"}},
    {"no registry file header", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN\\System Backup]\r\n\"Version\"=\"1.0\"\r\n",
     {{"Version", "(missing)"}}, {"no", "registry", "file"}},
    {"no file at all", std::nullopt, {{"Version", "(missing)"}}, {"passes", "over", "cannot", "open"}},
};

TEST(Win32RegistryEditor, ImportsKeysStringsAndDwords) {
  for (const ImportCase& c : kImports) {
    SCOPED_TRACE(c.name);
    Win32Machine m;
    if (c.file) m.WriteFile('C', "ZELMORAN\\dev_spec.reg", std::vector<uint8_t>(c.file->begin(), c.file->end()));
    // The start succeeds in each row, even with no file or a bad header. What became of the import
    // shows only in the values and the event.
    EXPECT_GT(RunEditor(kEditor, std::string(" -s \"") + kFile + "\""), 32);
    for (const auto& [name, value] : c.values) EXPECT_EQ(StringValue(m, kKey, name.c_str()), value) << name;
    // The row's words are copied because the table is constant; "regedit" is added so that another
    // source's event cannot match.
    std::vector<std::string> words = c.event;
    words.push_back("regedit");
    EXPECT_GE(zeltest::FindEvent(zeltest::MachineEvents(m.Dir()), words), 0);
  }
}

// Only the Windows folder's editor, named by its full path, is run: never one by its bare name.
TEST(Win32RegistryEditor, OnlyTheWindowsFoldersEditorByItsFullPath) {
  Win32Machine m;
  const std::string text = "REGEDIT4\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELMORAN\\System Backup]\r\n\"Version\"=\"1\"\r\n";
  m.WriteFile('C', "ZELMORAN\\dev_spec.reg", std::vector<uint8_t>(text.begin(), text.end()));
  // An editor really lies in the program's folder, so the two refusals below are not due to a file
  // that is missing there.
  m.WriteFile('C', "ZELMORAN\\regedit.exe", {'M', 'Z'});
  const std::string parameters = std::string(" -s \"") + kFile + "\"";
  EXPECT_EQ(RunEditor("regedit.exe", parameters), SE_ERR_FNF);
  EXPECT_EQ(RunEditor("C:\\ZELMORAN\\regedit.exe", parameters), SE_ERR_NOASSOC);
  // Read before the good call, this shows that neither refused call imported anything. Afterwards
  // it could not be told apart.
  EXPECT_EQ(StringValue(m, kKey, "Version"), "(missing)");
  EXPECT_GT(RunEditor("c:\\windows\\REGEDIT.EXE", parameters), 32);
  EXPECT_EQ(StringValue(m, kKey, "Version"), "sz 1");
}

}  // namespace
