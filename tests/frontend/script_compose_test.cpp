// The compositions: the script's bytes, and no script file after any failure.
#include <gtest/gtest.h>

#include "frontend/script_compose.h"
#include "tests/frontend/reference_scripts.h"
#include "tests/win32/win32_machine.h"
#include "tools/jobscript/job_script.h"

namespace {

using frontendtest::RestoreScript;
using zeltest::JobScript;
using win32test::Win32Machine;

const char kPath[] = "C:\\backup_script.xml";

// Drive numbers must be a single digit: 0 to 9 give a name, while 10 gives an empty string. The
// compositions refuse an empty name, so the limit ends in a failed job and not in a script for the
// wrong drive.
TEST(ScriptCompose, PathAndDriveNames) {
  EXPECT_EQ(ScriptPath(), kPath);
  EXPECT_EQ(ScriptBackupDriveName(2), "Hard Disk 2");
  EXPECT_EQ(ScriptBackupDriveName(9), "Hard Disk 9");
  EXPECT_EQ(ScriptRestoreDriveName(0), "PHYSICALDRIVE0");
  // "Hard Disk 10" would be read as drive 1.
  EXPECT_EQ(ScriptBackupDriveName(10), "");
  EXPECT_EQ(ScriptRestoreDriveName(10), "");
}

TEST(ScriptCompose, PartitionBackupWithRescueDiscIsThe630Bytes) {
  Win32Machine m;
  ASSERT_EQ(CreatePartitionBackupScript(kPath, "E:\\", "", false, {"C:\\", "D:\\"}, true, "F:\\"), 1);
  std::vector<uint8_t> script = m.ReadFile('C', "backup_script.xml");
  EXPECT_EQ(script.size(), 630u);
  jobscript::Job job;
  job.logicalDrives = {u"C:\\", u"D:\\"};
  job.rescue = 1;
  job.rescueDrive = u"F:\\";
  EXPECT_EQ(script, JobScript(job));
  // The script is first written under the .tmp name; after a success only the final name may
  // remain.
  EXPECT_FALSE(m.Exists('C', "backup_script.xml.tmp"));
}

// All three scripts go to the same path on one machine, so each must fully replace the one before.
// The restore script is shorter than the drive backup (472 bytes after 494), so a leftover tail
// would show in both the size and the bytes.
TEST(ScriptCompose, WholeDriveBackupAndRestores) {
  Win32Machine m;
  ASSERT_EQ(CreatePhysDriveBackupScript(kPath, "E:\\", "", false, {ScriptBackupDriveName(0)}, false, ""), 1);
  jobscript::Job job;
  job.opcode = u"PhysDriveBackup";
  job.physDrives = {u"Hard Disk 0"};
  std::vector<uint8_t> script = m.ReadFile('C', "backup_script.xml");
  EXPECT_EQ(script.size(), 494u);
  EXPECT_EQ(script, JobScript(job));

  // The 2 is the header type; the failure cases below show that 7 is refused. Sources and
  // destinations are parallel lists, and RestoreScript takes the same pairs flattened: source,
  // destination, source, destination.
  ASSERT_EQ(CreateRestoreScript(kPath, "E:\\BackupData.001.xbk", 2, {"C:\\"}, {"D:\\"}), 1);
  script = m.ReadFile('C', "backup_script.xml");
  EXPECT_EQ(script.size(), 472u);
  EXPECT_EQ(script, RestoreScript(u"E:\\BackupData.001.xbk", {u"C:\\", u"D:\\"}));

  // A whole-drive restore names both sides as the native restore reads them, and is a PartitionRestore.
  ASSERT_EQ(CreateDriveRestoreScript(kPath, "E:\\BackupData.001.xbk", 2, {ScriptRestoreDriveName(0)},
                                     {ScriptRestoreDriveName(1)}),
            1);
  EXPECT_EQ(m.ReadFile('C', "backup_script.xml"),
            RestoreScript(u"E:\\BackupData.001.xbk", {u"PHYSICALDRIVE0", u"PHYSICALDRIVE1"}));
}

TEST(ScriptCompose, NonAsciiNameInATwoBytePageCountsItsUnits) {
  Win32Machine m;
  // The page has to be set before composing, since the name is converted with the machine's ANSI
  // page. In page 932 the six bytes are three two-byte characters, which become three UTF-16 units
  // and so six bytes in the script.
  m.SetCodePage(932);
  const std::string name = "\x83\x6F\x83\x62\x83\x4E";  // 6 bytes, 3 units
  ASSERT_EQ(CreatePartitionBackupScript(kPath, "E:\\", name, false, {"C:\\"}, false, ""), 1);
  const std::u16string wide = u"\u30D0\u30C3\u30AF";
  jobscript::Job job;
  job.backupName = wide;
  job.logicalDrives = {u"C:\\"};
  const std::vector<uint8_t> expected = JobScript(job);
  std::vector<uint8_t> script = m.ReadFile('C', "backup_script.xml");
  EXPECT_EQ(script, expected);
  // The options are 170 + 6 + 34 + 2 x 3 bytes: the name's three units, no NUL among them.
  EXPECT_EQ(script.size(), 100u + 30 + 216 + 24 + 66 + 28 + 26 + 32);
}

// Every case starts with an older script in place and must return 0 with neither the script nor
// its .tmp file left, whether the arguments are refused or the disk fails.
TEST(ScriptCompose, AFailureLeavesNoScriptFile) {
  struct Case {
    const char* name;
    const char* fault;  // a fault rule of the machine, or ""
    // Kept as a function so that it runs only once the loop has made the machine, added the fault
    // and written the old script.
    std::function<int()> compose;
  };
  // In the cases with two items the first one is valid, so a check of the first item alone would
  // miss the failure. The nth=3 rule lets two writes reach the .tmp file before the third fails,
  // so a partly written file has to be removed.
  const Case cases[] = {
      {"a partition that cannot be written", "",
       [] { return CreatePartitionBackupScript(kPath, "E:\\", "", false, {"C:\\", ""}, false, ""); }},
      {"no destination", "", [] { return CreatePartitionBackupScript(kPath, "", "", false, {"C:\\"}, false, ""); }},
      {"a drive number the native program cannot read", "",
       [] {
         const std::vector<std::string> drives = {ScriptBackupDriveName(0), ScriptBackupDriveName(10)};
         return CreatePhysDriveBackupScript(kPath, "E:\\", "", false, drives, false, "");
       }},
      {"a source without destination", "",
       [] { return CreateRestoreScript(kPath, "E:\\BackupData.001.xbk", 2, {"C:\\", "D:\\"}, {"C:\\"}); }},
      {"a header type that does not exist", "",
       [] { return CreateRestoreScript(kPath, "E:\\BackupData.001.xbk", 7, {"C:\\"}, {"C:\\"}); }},
      {"the file cannot be created", "create \\??\\C:\\backup_script.xml.tmp status=STATUS_ACCESS_DENIED",
       [] { return CreatePartitionBackupScript(kPath, "E:\\", "", false, {"C:\\"}, false, ""); }},
      {"a fragment cannot be written", "write \\??\\C:\\backup_script.xml.tmp nth=3 status=STATUS_DISK_FULL",
       [] { return CreatePartitionBackupScript(kPath, "E:\\", "", false, {"C:\\"}, false, ""); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Machine m;
    // The rules name the .tmp path, so they do not hinder writing the old script under its final
    // name. An empty string means no fault.
    if (*c.fault) m.AddFault(c.fault);
    // An earlier job's script would otherwise run at the next start.
    m.WriteFile('C', "backup_script.xml", {'o', 'l', 'd'});
    EXPECT_EQ(c.compose(), 0);
    EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
    EXPECT_FALSE(m.Exists('C', "backup_script.xml.tmp"));
  }
}

}  // namespace
