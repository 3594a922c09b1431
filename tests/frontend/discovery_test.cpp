// Drive lists, sizes, free space, labels and used shares on a simulated machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/drive_lists.h"
#include "frontend/partition_info.h"
#include "frontend/used_percent.h"
#include "tests/support/machine_logs.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::kDrivesMachine;
using win32test::Win32Machine;

TEST(Discovery, DriveListsNameHardDrivesByTheirPhysicalNumbers) {
  Win32Machine m(kDrivesMachine);
  TDriveLists lists;
  lists.GetDriveList();
  EXPECT_EQ(lists.LogicalDrives, (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "F:\\", "G:\\", "R:\\"}));
  lists.GetHardDriveList();
  EXPECT_EQ(lists.HardDrives, (std::vector<std::string>{"HDD0", "HDD2"}));
  // Rebuilt on every call, not appended to.
  lists.GetHardDriveList();
  EXPECT_EQ(lists.HardDrives.size(), 2u);

  struct Case {
    uint8_t number;
    uint64_t size;
  };
  const Case cases[] = {
      {0, 8ull * 255 * 63 * 512},  // whole cylinders of the geometry
      {1, 0},
      {2, 2ull * 255 * 63 * 512},
      {9, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(lists.GetHardDriveSize(c.number), c.size) << int(c.number);
}

TEST(Discovery, PartitionSizeFreeSpaceAndLabel) {
  Win32Machine m(kDrivesMachine);
  // Nothing of E: can be read: neither its partition information nor its root folder.
  m.AddFault("ioctl \\??\\E: offset=0x74004-0x74005 status=STATUS_IO_DEVICE_ERROR");
  m.AddFault("open \\??\\E:\\ status=STATUS_IO_DEVICE_ERROR");
  struct Case {
    const char* root;
    uint64_t size;
    int64_t free;
    const char* label;
  };
  const Case cases[] = {
      {"C:\\", 32ull << 20, 2048ll * 4096, "[SYSTEM]"},
      {"c:\\", 32ull << 20, 2048ll * 4096, "[system]"},
      {"D:\\", 61440ull * 512, 7200ll * 4096, "[DATA]"},
      {"d:\\", 61440ull * 512, 7200ll * 4096, "[data]"},
      {"E:\\", 0, -1, "[]"},
      {"F:\\", 0, -1, "[]"},             // a CD/DVD drive without a disc
      {"R:\\", 0, 960ll * 4096, "[SCRATCH]"},
      {"Q:\\", 0, -1, "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    EXPECT_EQ(GetPartitionSize(c.root), c.size);
    EXPECT_EQ(GetDriveFreeSpace(c.root), c.free);
    EXPECT_EQ(GetVolumeLabel(c.root), c.label);
  }
}

TEST(Discovery, UsedPercentIsTruncatedAndHeldWithinItsRange) {
  struct Case {
    uint64_t size;
    int64_t free;
    uint8_t used;
  };
  const Case cases[] = {
      {10000000000ull, 2500000000ll, 75},
      {10000000000ull, 2500000001ll, 75},  // 24.99... hundredths free: still 75
      {100, 1, 99},
      {100, 0, 100},
      {100, -1, 100},  // free space that cannot be read
      {100, 100, 0},
      {100, 250, 0},  // more free than the partition holds
      {0, 0, 0},      // a size that cannot be read
      {0, -1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UsedPercent(c.size, c.free), c.used) << c.size << " " << c.free;
}

TEST(Discovery, UsedPercentIsComputedOncePerRoot) {
  Win32Machine m(kDrivesMachine);
  // A second partition query of C: would fail; the cache never asks it.
  m.AddFault("ioctl \\??\\C: offset=0x74004-0x74005 nth=2 status=STATUS_IO_DEVICE_ERROR");
  TUsedPercentCache cache;
  EXPECT_EQ(cache.GetDriveUsedPercent("C:\\"), 75);
  EXPECT_EQ(cache.GetDriveUsedPercent("c:\\"), 75);
  EXPECT_EQ(zeltest::CountEvents(m.Events(), {"ioctl \\??\\C: 0x74004"}), 1);
  EXPECT_EQ(cache.GetDriveUsedPercent("F:\\"), 0);
  EXPECT_EQ(cache.GetDriveUsedPercent("F:\\"), 0);
}

TEST(Discovery, ThousandsAndSizeTexts) {
  struct Case {
    const char* digits;
    const char* grouped;
  };
  const Case cases[] = {
      {"1234567", "1,234,567"}, {"123", "123"}, {"1234", "1,234"}, {"", ""}, {"-123456", "-,123,456"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatThousands(c.digits), c.grouped) << c.digits;

  struct Size {
    const char* text;
    uint64_t value;
  };
  const Size sizes[] = {
      {"1,234,567", 1234567}, {"10,000,000,000", 10000000000ull}, {"123", 123}, {"", 0},
      {"abc", 0},             {"12x", 0},                          {"0x10", 0}, {"inf", 0},
  };
  for (const Size& s : sizes) EXPECT_EQ(StrToSize(s.text), s.value) << s.text;
}

}  // namespace
