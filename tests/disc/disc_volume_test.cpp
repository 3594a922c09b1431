// A recorded disc in the recorder's drive is a read-only volume: file opens, reads and
// directory queries answer from the disc's ISO 9660 content, so a restore can read its
// volume files; without a disc the drive has no media.
#include <gtest/gtest.h>

#include <set>

#include "native/env/env.h"
#include "platform/nt/ntioapi.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/machine/disc.h"
#include "platform/ntsim/ntsim.h"
#include "tests/disc/disc_test_util.h"

namespace {

using jobscript::Job;
using zeltest::ScratchMachine;

std::string Narrow(const WCHAR* text) {
  std::string out;
  for (; *text != 0; ++text) out += static_cast<char>(*text);
  return out;
}

TEST(DiscVolume, ServesTheRecordedDiscReadOnly) {
  ScratchMachine m(disctest::Description("disc F: kind=DVD-R sectors=0x10000\n"));
  Job job;
  job.logicalDrives = {u"C:\\"};
  job.drive = u"F:\\";
  m.Schedule(job, "F:");
  ASSERT_EQ(m.Boot("Enter Esc Enter").exitStatus, 0);  // no read-back: the tray stays open
  const std::vector<uint8_t> disc = disctest::ReadDisc(m, 1);
  const std::vector<disctest::DiscFile> files = disctest::RootFiles(disc);

  std::string error;
  ASSERT_TRUE(ntsim::Attach(m.Dir(), error)) << error;
  std::set<std::string> listed;
  EnvFindHandle* find = nullptr;
  EnvFindData data{};
  ASSERT_EQ(EnvFindFirstW(u"\\??\\F:\\*", &find, &data, sizeof data), STATUS_SUCCESS);
  do listed.insert(Narrow(data.FileName));
  while (EnvFindNext(find, &data, sizeof data) == STATUS_SUCCESS);
  EnvFindClose(find);
  EXPECT_EQ(listed, (std::set<std::string>{"!readme.txt", "BackupData.001.xbk", "RESCUE"}));

  for (const auto& file : files) {
    if (file.name == "RESCUE") continue;
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t> expected = disctest::FileBytes(disc, file);
    HANDLE handle = nullptr;
    ASSERT_EQ(EnvFileOpen(("\\??\\F:\\" + file.name).c_str(), GENERIC_READ, FILE_SHARE_READ, &handle), STATUS_SUCCESS);
    std::vector<uint8_t> got(expected.size() + 4096);
    ULONG read = 0;
    ASSERT_EQ(EnvFileRead(handle, got.data(), static_cast<ULONG>(got.size()), &read), STATUS_SUCCESS);
    got.resize(read);
    EXPECT_EQ(got, expected);
    EnvFileClose(handle);
  }
  HANDLE nested = nullptr;
  EXPECT_EQ(EnvFileOpen("\\??\\f:\\rescue\\RESCUE.TXT", GENERIC_READ, FILE_SHARE_READ, &nested), STATUS_SUCCESS);
  if (nested != nullptr) EnvFileClose(nested);

  HANDLE written = nullptr;
  EXPECT_EQ(EnvFileCreateW(u"\\??\\F:\\new.txt", GENERIC_READ | GENERIC_WRITE, 0, &written), STATUS_MEDIA_WRITE_PROTECTED);
  EXPECT_EQ(EnvFileOpenW(u"\\??\\F:\\!readme.txt", GENERIC_WRITE, 0, &written), STATUS_MEDIA_WRITE_PROTECTED);
  EXPECT_EQ(EnvFileDeleteW(u"\\??\\F:\\!readme.txt"), STATUS_MEDIA_WRITE_PROTECTED);

  // The user takes the disc out: the drive has no media.
  ASSERT_TRUE(ntsim::ChangeDisc(*ntsim::AttachedMachine(), 'F', "none", error)) << error;
  EXPECT_EQ(EnvFileOpen("\\??\\F:\\!readme.txt", GENERIC_READ, FILE_SHARE_READ, &written), STATUS_NO_MEDIA_IN_DEVICE);
  ntsim::Detach();
}

// A disc whose content cannot be served shows no media, and the event log says why.
TEST(DiscVolume, ADiscThatCannotBeServedIsNamedInTheEvents) {
  const struct {
    const char* name;
    const char* trayFile;  // written over discs/F.txt; null: as the description made it
    const char* event;
  } cases[] = {
      {"no ISO 9660 tree on the disc", nullptr, "F-1.iso holds no readable ISO 9660 file tree"},
      {"a bad line in the tray file", "tray 1 closed\nsupply x\n", "F.txt: line 2: bad line 'supply x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const std::string dir =
        ntsim::CreateTempMachine(error, disctest::Description("disc F: kind=DVD-R state=written recorded=32\n"));
    ASSERT_FALSE(dir.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir, error)) << error;
    ntsim::Tray tray;
    ASSERT_TRUE(ntsim::LoadTray(*ntsim::AttachedMachine(), 'F', tray, error)) << error;
    if (c.trayFile != nullptr) zeltest::WriteHostFile(dir + "/discs/F.txt", zeltest::BytesOf(c.trayFile));
    HANDLE file = nullptr;
    EXPECT_EQ(EnvFileOpen("\\??\\F:\\!readme.txt", GENERIC_READ, FILE_SHARE_READ, &file), STATUS_NO_MEDIA_IN_DEVICE);
    const std::string events = ntsim::ReadEventLog();
    EXPECT_NE(events.find("recorder F: error "), std::string::npos) << events;
    EXPECT_NE(events.find(c.event), std::string::npos) << events;
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir);
  }
}

}  // namespace
