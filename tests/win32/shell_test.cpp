// ShellExecute of the installation's "run.cmd": the partition listing in "RESULT.TXT".
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::kDrivesMachine;
using win32test::Win32Machine;

const char kRun[] = "C:\\Program Files\\Pelquin\\run.cmd";
const char kResult[] = "WINDOWS\\system32\\RESULT.TXT";

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The result is above 32 when the file was started and an SE_ERR code otherwise. The operation may
// be null, which asks for the default verb.
intptr_t Start(const char* file, const char* operation = "open") {
  return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, operation, file, nullptr, nullptr, SW_HIDE));
}

void Install(Win32Machine& m) {
  m.WriteFile('C', "Program Files\\Pelquin\\run.cmd", Bytes("@cscript //nologo getpartitions.vbs > RESULT.TXT\r\n"));
}

TEST(Win32Shell, RunCmdListsDisksPartitionsAndTheirLetters) {
  Win32Machine m(kDrivesMachine);
  Install(m);
  // A script of one comment line is enough for the full listing, so the listing does not come from
  // the script's text.
  m.WriteFile('C', "WINDOWS\\system32\\getpartitions.vbs", Bytes("' the script\r\n"));
  EXPECT_GT(Start(kRun), 32);
  // Partitions are numbered from 0 within each disk, and each is followed by its drive letter. The
  // disk numbers go from 0 to 2, so a reader must not expect them to be consecutive.
  const std::string expected =
      "ZELSIM HARDDISK\r\n\\\\.\\PHYSICALDRIVE0\r\n"
      "Disk #0, Partition #0\r\nC:\r\n"
      "Disk #0, Partition #1\r\nD:\r\n"
      "ZELSIM HARDDISK\r\n\\\\.\\PHYSICALDRIVE2\r\n"
      "Disk #2, Partition #0\r\nE:\r\n";
  std::vector<uint8_t> result = m.ReadFile('C', kResult);
  EXPECT_EQ(std::string(result.begin(), result.end()), expected);
}

TEST(Win32Shell, WhatTheShellDoesNotRun) {
  Win32Machine m(kDrivesMachine);
  struct Case {
    const char* name;
    bool installed;
    bool script;
    const char* file;
    const char* operation;
    intptr_t result;  // 0: started
  };
  // The last row is the odd one: run.cmd itself starts, so the shell reports success, and only the
  // missing result file shows that the script host had nothing to run.
  const Case cases[] = {
      {"no run.cmd installed", false, true, kRun, "open", SE_ERR_FNF},
      {"no such folder", false, true, "C:\\Nowhere\\run.cmd", "open", SE_ERR_PNF},
      {"another file", true, true, "C:\\Program Files\\Pelquin\\run.cmd.txt", "open", SE_ERR_FNF},
      {"another verb", true, true, kRun, "print", SE_ERR_NOASSOC},
      {"no script for the host", true, false, kRun, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Machine fresh(kDrivesMachine);
    // Without run.cmd another file is written beside its place. That creates the folder, so the
    // first row gets "file not found" and not "path not found".
    if (c.installed) Install(fresh);
    else fresh.WriteFile('C', "Program Files\\Pelquin\\Pelquin.exe", Bytes("MZ"));
    if (c.script) fresh.WriteFile('C', "WINDOWS\\system32\\getpartitions.vbs", Bytes("'\r\n"));
    intptr_t got = Start(c.file, c.operation);
    if (c.result == 0) EXPECT_GT(got, 32);
    else EXPECT_EQ(got, c.result);
    // Checked for the started row as well as for the refused ones.
    EXPECT_FALSE(fresh.Exists('C', kResult));
  }
}

}  // namespace
