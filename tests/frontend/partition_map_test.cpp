// The partition map through "getpartitions.vbs", "run.cmd" and "RESULT.TXT", on simulated
// machines; the polls' sleeps are counted instead of slept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frontend/partition_map.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"
#include "tests/support/text.h"

namespace {

using win32test::kDrivesMachine;
using win32test::Win32Machine;

const char kApp[] = "C:\\Program Files\\Pelquin\\";
const char kScript[] = "WINDOWS\\system32\\getpartitions.vbs";
const char kResult[] = "WINDOWS\\system32\\RESULT.TXT";
// Keeps run.cmd from writing the result, so that the test writes it when it likes.
const char kNoListing[] = "create \\??\\C:\\WINDOWS\\system32\\RESULT.TXT status=STATUS_ACCESS_DENIED";

class PartitionMapTest : public ::testing::Test {
 protected:
  explicit PartitionMapTest(const char* description = kDrivesMachine) : m(description) {
    m.WriteFile('C', "Program Files\\Pelquin\\run.cmd", zeltest::BytesOf("@cscript //nologo getpartitions.vbs > RESULT.TXT\r\n"));
  }

  // A map whose sleeps are counted; onSleep runs at each with the poll's number from 1.
  TPartitionMap Map() {
    return TPartitionMap(kApp, [this](uint32_t ms) {
      slept += ms;
      ++sleeps;
      if (onSleep) onSleep(sleeps);
    });
  }

  size_t RunCmdStarts() const {
    std::vector<std::string> events = m.Events();
    return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
      return e.find("win32 shell run.cmd") != std::string::npos;
    }));
  }

  Win32Machine m;
  uint32_t slept = 0;
  uint32_t sleeps = 0;
  std::function<void(uint32_t)> onSleep;
};

TEST_F(PartitionMapTest, EveryPartitionOnItsDriveAndNothingLeftBehind) {
  std::string script;
  onSleep = [&](uint32_t) { script = zeltest::TextOf(m.ReadFile('C', kScript)); };
  TPartitionMap map = Map();
  struct Case {
    const char* root;
    int32_t disk;
  };
  const Case cases[] = {
      {"C:\\", 0}, {"d:\\", 0}, {"E:\\", 2}, {"E:", 2}, {"F:\\", -1}, {"R:\\", -1}, {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(map.GetDiskNumberOfDrive(c.root), c.disk) << c.root;
  // Built once, taken at the first poll, and the exchange's files removed.
  EXPECT_EQ(RunCmdStarts(), 1u);
  EXPECT_EQ(sleeps, 1u);
  EXPECT_EQ(map.Lines().size(), 10u);
  EXPECT_FALSE(m.Exists('C', kScript));
  EXPECT_FALSE(m.Exists('C', kResult));

  // The script asks WMI for what the map reads, in lines ended by CR LF.
  for (const char* part : {"winmgmts:{impersonationLevel=Impersonate}!//", "SELECT Caption, DeviceID FROM Win32_DiskDrive",
                           "Win32_DiskDriveToDiskPartition", "Win32_LogicalDiskToPartition", "WScript.Echo"})
    EXPECT_NE(script.find(part), std::string::npos) << part;
  EXPECT_EQ(script.substr(script.size() - 6), "Next\r\n");
  EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), std::count(script.begin(), script.end(), '\r'));
}

TEST_F(PartitionMapTest, ResultWrittenLateOrNever) {
  m.AddFault(kNoListing);
  const std::string full = "ZELSIM HARDDISK\r\n\\\\.\\PHYSICALDRIVE0\r\nDisk #0, Partition #0\r\nC:\r\n"
                           "ZELSIM HARDDISK\r\n\\\\.\\PHYSICALDRIVE2\r\nDisk #2, Partition #0\r\nE:\r\n";
  struct Case {
    const char* name;
    uint32_t shortAt;  // a poll at which the file holds too little yet (0: never)
    uint32_t fullAt;   // the poll at which the whole listing is there (0: never)
    uint32_t sleeps;
    int32_t diskOfE;
  };
  const Case cases[] = {
      {"after 3 seconds", 0, 15, 15, 2},
      {"short first, whole later", 5, 20, 20, 2},
      {"at the last poll", 0, 31, 31, 2},
      {"short only", 3, 0, 31, -1},
      {"never", 0, 0, 31, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sleeps = slept = 0;
    onSleep = [&](uint32_t poll) {
      if (poll == c.shortAt) m.WriteFile('C', kResult, zeltest::BytesOf("ZELSIM HARDDISK\r\n\\\\.\\PHYSICALDRIVE2\r\n"));
      if (poll == c.fullAt) m.WriteFile('C', kResult, zeltest::BytesOf(full));
    };
    TPartitionMap map = Map();
    EXPECT_EQ(map.GetDiskNumberOfDrive("E:\\"), c.diskOfE);
    EXPECT_EQ(sleeps, c.sleeps);
    EXPECT_EQ(slept, c.sleeps * 200);
    EXPECT_FALSE(m.Exists('C', kResult));
  }
}

TEST_F(PartitionMapTest, AStaleResultThatStaysIsNeverRead) {
  m.WriteFile('C', kResult, zeltest::BytesOf("Disk #5, Partition #0\r\nC:\r\n" + std::string(120, 'x') + "\r\n"));
  m.AddFault("delete \\??\\C:\\WINDOWS\\system32\\RESULT.TXT status=STATUS_ACCESS_DENIED");
  TPartitionMap map = Map();
  EXPECT_EQ(map.GetDiskNumberOfDrive("C:\\"), -1);
  EXPECT_TRUE(map.Lines().empty());
  EXPECT_EQ(RunCmdStarts(), 0u);
  EXPECT_EQ(sleeps, 0u);
  EXPECT_FALSE(m.Exists('C', kScript));
}

TEST_F(PartitionMapTest, WithoutRunCmdTheMapStaysEmpty) {
  std::remove(m.HostPath('C', "Program Files\\Pelquin\\run.cmd").c_str());
  TPartitionMap map = Map();
  EXPECT_EQ(map.GetDiskNumberOfDrive("C:\\"), -1);
  EXPECT_TRUE(map.Created());
  EXPECT_EQ(sleeps, 0u);
  EXPECT_FALSE(m.Exists('C', kScript));
  // Asked again, the map is not built again.
  EXPECT_EQ(map.GetDiskNumberOfDrive("D:\\"), -1);
  EXPECT_EQ(RunCmdStarts(), 0u);
}

TEST_F(PartitionMapTest, TheNearestPartitionLineAboveTheDriveDecides) {
  m.AddFault(kNoListing);
  struct Case {
    const char* listing;
    int32_t disk;
  };
  const Case cases[] = {
      {"Disk #1, Partition #0\r\nE:\r\n", 1},
      {"Disk #12, Partition #0\r\nE:\r\n", 1},  // one digit only
      {"Disk #0, Partition #0\r\nC:\r\nDisk #3, Partition #1\r\nX:\r\ne:\r\n", 3},
      {"Disk #x, Partition #0\r\nE:\r\n", -1},
      {"E:\r\nDisk #1, Partition #0\r\n", -1},  // nothing above it
      {"Disk #1 Partition #0\r\nE:\r\n", -1},
      {"Disk #4, Partition #0\r\nE:\\\r\n", -1},  // the line must be the two characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listing);
    std::string listing = std::string("ZELSIM HARDDISK padding the listing beyond one hundred characters ") +
                          std::string(40, '.') + "\r\n" + c.listing;
    onSleep = [&](uint32_t) { m.WriteFile('C', kResult, zeltest::BytesOf(listing)); };
    TPartitionMap map = Map();
    EXPECT_EQ(map.GetDiskNumberOfDrive("E:\\"), c.disk);
  }
}

}  // namespace
