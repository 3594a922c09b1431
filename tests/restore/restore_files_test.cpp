// A file backup of C:\Data restored onto D: by the pair C: to D:: contents, sizes, times and
// attributes come back; nothing is locked or dismounted.
#include <gtest/gtest.h>

#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/restore/restore_scripts.h"
#include "tests/support/text.h"

namespace restoretest {
namespace {

using backuptest::Job;
using backuptest::ScratchMachine;
using backuptest::CountEvents;
using backuptest::Dir;
using backuptest::File;

// One file of the tree. A nonzero attributes value is set before the backup and must be found on
// the restored copy.
struct SourceFile {
  const char* relative;
  std::string text;
  ULONG attributes;  // 0: as the file was made
};

// The cases differ in what a restore could lose: an empty file, two attribute bits, and 100000
// bytes two directories below Data. Each file here must also be named in the backup job's tree in
// the test, which lists files one by one.
const SourceFile kFiles[] = {{"Data\\a.txt", "alpha", 0},
                             {"Data\\empty.txt", "", 0},
                             {"Data\\ro.txt", "read only", 0x01},
                             {"Data\\hidden.txt", "hidden", 0x02},
                             {"Data\\Sub\\Deep\\b.txt", std::string(100000, 'b'), 0}};

std::u16string NtPath(char letter, const char* relative) {
  std::u16string path = u"\\??\\";
  path += static_cast<char16_t>(letter);
  path += u":\\";
  for (const char* p = relative; *p != 0; ++p) path += static_cast<char16_t>(*p);
  return path;
}

// The directory entry of a file as the machine's kernel reports it.
EnvFindData Entry(char letter, const char* relative) {
  // Zeroed so that a failed search, which EXPECT lets run on, returns an empty entry rather than
  // stray bytes.
  EnvFindData data = {};
  EnvFindHandle* search = ENV_FIND_INVALID;
  const std::u16string path = NtPath(letter, relative);
  EXPECT_EQ(EnvFindFirstW(reinterpret_cast<PCWSTR>(path.c_str()), &search, &data, sizeof data), 0) << relative;
  if (search != ENV_FIND_INVALID) EnvFindClose(search);
  return data;
}

TEST(RestoreFiles, AFileTreeComesBackOnAnotherVolume) {
  ScratchMachine m(kTwinMachine);
  for (const SourceFile& f : kFiles) {
    m.WriteFile('C', f.relative, zeltest::BytesOf(f.text));
  }
  // The Env calls made by the test itself run between Attach and Detach; the machine is detached
  // again before it boots.
  std::string error;
  ASSERT_TRUE(ntsim::Attach(m.Dir(), error)) << error;
  for (const SourceFile& f : kFiles) {
    if (f.attributes == 0) continue;
    const std::u16string path = NtPath('C', f.relative);
    EXPECT_EQ(EnvFileSetAttributesW(reinterpret_cast<PCWSTR>(path.c_str()), f.attributes), 0);
  }
  ntsim::Detach();

  Job backup;
  backup.opcode = u"FileBackup";
  backup.logicalDrives = {u"C:\\"};
  backup.roots = {Dir(u"C:\\", {Dir(u"Data", {File(u"a.txt"), File(u"empty.txt"),
                                               Dir(u"Sub", {Dir(u"Deep", {File(u"b.txt")})}), File(u"ro.txt"),
                                               File(u"hidden.txt")})})};
  m.Schedule(backup);
  ASSERT_EQ(m.Boot("Enter Enter").exitStatus, 0);
  ASSERT_NE(m.Screen().find("Backup creation completed successfully."), std::string::npos) << m.Screen();
  // Screen and events run on from the backup boot, so their lengths here mark where the restore's
  // own part begins.
  const size_t before = m.Screen().size();
  const size_t eventsBefore = m.Events().size();

  Job job = PartitionRestore();
  // The file backup is read from a .fbk archive, so the .xbk path that PartitionRestore fills in
  // is replaced.
  job.path = u"E:\\BackupData.001.fbk";
  job.type = 1;  // RsScrTypeFileRestore
  job.mappings = {{u"C:", u"D:"}};
  m.Schedule(job, "");
  EXPECT_EQ(m.Boot("Enter Enter").exitStatus, 10);
  const std::string screen = m.Screen().substr(before);
  ExpectInOrder(screen, {"File restore\n", "\nC: (SYSTEM, ", ") -> D: (SPARE, ", "Preparing to restore...\n",
                         "Restore completed successfully."});

  std::vector<std::string> events = m.Events();
  events.erase(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(eventsBefore));
  // 0x90018 is FSCTL_LOCK_VOLUME and 0x90020 is FSCTL_DISMOUNT_VOLUME. The backup boot's events
  // were cut off above, so the restore alone is counted.
  EXPECT_EQ(CountEvents(events, {"fsctl", "0x90018"}), 0);
  EXPECT_EQ(CountEvents(events, {"fsctl", "0x90020"}), 0);

  ASSERT_TRUE(ntsim::Attach(m.Dir(), error)) << error;
  for (const SourceFile& f : kFiles) {
    const char* relative = f.relative;
    SCOPED_TRACE(relative);
    EXPECT_EQ(zeltest::ReadHostText(m.HostPath('D', relative)), zeltest::ReadHostText(m.HostPath('C', relative)));
    const EnvFindData source = Entry('C', relative), restored = Entry('D', relative);
    EXPECT_EQ(restored.EndOfFile.QuadPart, source.EndOfFile.QuadPart);
    EXPECT_EQ(restored.FileAttributes, source.FileAttributes);
    // Equality alone would also pass if both sides had lost the attribute, so the bit itself is
    // checked.
    if (f.attributes != 0) EXPECT_EQ(restored.FileAttributes & f.attributes, f.attributes);
    EXPECT_EQ(restored.CreationTime.QuadPart, source.CreationTime.QuadPart);
    EXPECT_EQ(restored.LastWriteTime.QuadPart, source.LastWriteTime.QuadPart);
  }
  ntsim::Detach();
}

}  // namespace
}  // namespace restoretest
