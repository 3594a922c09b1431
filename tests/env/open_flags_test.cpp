// The access, share mode, disposition and options each operation opens with,
// as the machine's event log records them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

class EnvOpenFlags : public EnvMachineTest {
 protected:
  // Several cases open seed.bin without creating it, so it has to exist before each test.
  void SetUp() override {
    EnvMachineTest::SetUp();
    HANDLE h;
    ASSERT_EQ(EnvFileCreateW(u"\\??\\E:\\seed.bin", GENERIC_WRITE, 0, &h), STATUS_SUCCESS);
    EnvFileClose(h);
  }
  // "access=... share=... disp=... options=..." of the last open of `name`.
  static std::string LastOpen(const std::string& name) {
    std::string found;
    for (const std::string& e : ntsim::EventsOfKind("open")) {
      // The space after the name keeps the search for a drive from matching the files on it, whose
      // names begin with the same text.
      const std::string head = "open " + name + " ";
      if (e.rfind(head, 0) != 0) continue;
      // Later matches overwrite earlier ones, so the last open wins. If nothing matches, the
      // result stays empty and the comparison fails.
      found = e.substr(head.size());
      // The status is cut off; only what was asked for counts, not how the open ended.
      found = found.substr(0, found.find(" status="));
    }
    return found;
  }
};

TEST_F(EnvOpenFlags, EachOperationOpensAsItShould) {
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* path;
    const char* flags;
  };
  // The order matters, because the cases share one machine and seed.bin must outlive all those
  // before EnvFileDeleteW. In the access words 0x00100000 is SYNCHRONIZE, so GENERIC_READ becomes
  // 0x80100000. It goes with option 0x20, synchronous I/O, and the delete asks for neither. The
  // keyboard has options 0, so its reads can stay pending and be cancelled.
  const Case cases[] = {
      {"EnvFileOpenW",
       [] {
         HANDLE h;
         // The handle is set only by a successful open, so it is closed only then.
         if (EnvFileOpenW(u"\\??\\E:\\seed.bin", GENERIC_READ, 3, &h) == 0) EnvFileClose(h);
       },
       "\\??\\E:\\seed.bin", "access=0x80100000 share=0x3 disp=1 options=0x00000120"},
      {"EnvFileCreateW",
       [] {
         HANDLE h;
         if (EnvFileCreateW(u"\\??\\E:\\new.bin", GENERIC_WRITE, 0, &h) == 0) EnvFileClose(h);
       },
       "\\??\\E:\\new.bin", "access=0x40100000 share=0x0 disp=5 options=0x00000120"},
      {"EnvFileGetSizeByNameW", [] { ULONGLONG s; EnvFileGetSizeByNameW(u"\\??\\E:\\seed.bin", &s); },
       "\\??\\E:\\seed.bin", "access=0x80100000 share=0x3 disp=1 options=0x00000120"},
      {"EnvFileSetAttributesW", [] { EnvFileSetAttributesW(u"\\??\\E:\\seed.bin", 0); }, "\\??\\E:\\seed.bin",
       "access=0x00100100 share=0x7 disp=1 options=0x00004020"},
      {"EnvDirCreateW", [] { EnvDirCreateW(u"\\??\\E:\\dir"); }, "\\??\\E:\\dir",
       "access=0x00100001 share=0x3 disp=2 options=0x00000121"},
      {"EnvFindFirstW",
       [] {
         EnvFindHandle* f;
         EnvFindData d;
         // The log shows the directory alone as opened; the pattern is not part of the opened
         // path.
         if (EnvFindFirstW(u"\\??\\E:\\*.bin", &f, &d, sizeof(d)) == 0) EnvFindClose(f);
       },
       "\\??\\E:\\", "access=0x00100001 share=0x3 disp=1 options=0x00004021"},
      {"EnvFileDeleteW", [] { EnvFileDeleteW(u"\\??\\E:\\seed.bin"); }, "\\??\\E:\\seed.bin",
       "access=0x00010000 share=0x7 disp=1 options=0x00004040"},
      {"EnvDeviceOpenW",
       [] {
         HANDLE h;
         if (EnvDeviceOpenW(u"\\??\\E:", &h) == 0) EnvDeviceClose(h);
       },
       "\\??\\E:", "access=0xC0100080 share=0x0 disp=1 options=0x00000120"},
      {"EnvConsConnectKeyboard",
       [] {
         EnvConsConnectKeyboard();
         EnvConsDisconnectKeyboard();
       },
       "\\Device\\KeyboardClass0", "access=0x80100000 share=0x3 disp=1 options=0x00000000"},
  };
  for (const Case& c : cases) {
    c.call();
    EXPECT_EQ(LastOpen(c.path), c.flags) << c.name;
  }
}

TEST_F(EnvOpenFlags, DeviceOpenFallbackOrder) {
  ASSERT_TRUE(zeltest::AddFault(M(), "open \\??\\E: status=0xC0000022"));
  HANDLE h = nullptr;
  // Once every attempt is refused, the caller gets the refusal itself.
  EXPECT_EQ(EnvDeviceOpenW(u"\\??\\E:", &h), STATUS_ACCESS_DENIED);
  std::vector<std::string> tried;
  for (const std::string& e : ntsim::EventsOfKind("open")) {
    // 12 is the length of the prefix just matched, so what remains is the text from "access=" up
    // to the disposition.
    if (e.rfind("open \\??\\E: ", 0) == 0) tried.push_back(e.substr(12, e.find(" disp=") - 12));
  }
  std::vector<std::string> expect;
  // Each access is tried with all four share modes before the next access, which makes 16 opens.
  // Reading and writing comes before reading alone, and both are tried with bit 0x80 before either
  // is tried without it.
  for (const char* access : {"0xC0100080", "0x80100080", "0xC0100000", "0x80100000"}) {
    for (const char* share : {"0x0", "0x1", "0x2", "0x3"}) {
      expect.push_back(std::string("access=") + access + " share=" + share);
    }
  }
  EXPECT_EQ(tried, expect);
}

TEST_F(EnvOpenFlags, ControlCodesTakeTheirRoute) {
  HANDLE h = nullptr;
  ASSERT_EQ(EnvDeviceOpenW(u"\\??\\D:", &h), STATUS_SUCCESS);
  ULONG returned = 0;
  UCHAR layout[512];
  // The two codes carry different device types in their upper 16 bits: 9 for the file system in
  // 0x90018 and 7 for the disk in 0x7400C.
  EXPECT_EQ(EnvFileIoControl(h, FSCTL_LOCK_VOLUME, nullptr, 0, nullptr, 0, &returned), STATUS_SUCCESS);
  EXPECT_EQ(EnvFileIoControl(h, IOCTL_DISK_GET_DRIVE_LAYOUT, nullptr, 0, layout, sizeof(layout), &returned),
            STATUS_SUCCESS);
  EnvDeviceClose(h);
  // Searches all events of one kind since the log began, so it also finds what the open caused.
  auto has = [](const char* kind, const std::string& text) {
    for (const std::string& e : ntsim::EventsOfKind(kind))
      if (e.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("fsctl", "\\??\\D: 0x90083 extended-io"));  // asked for by the open itself
  EXPECT_TRUE(has("fsctl", "\\??\\D: 0x90018 lock"));
  EXPECT_TRUE(has("ioctl", "\\??\\D: 0x7400C"));
  // These two checks leave out the device name, so a code sent by the wrong route fails the test
  // whichever device it went to.
  EXPECT_FALSE(has("ioctl", "0x90018"));
  EXPECT_FALSE(has("fsctl", "0x7400C"));
}

}  // namespace
