// Recorders of the machine description and the recorder library over them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cdrw/cdrw.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/ntsim.h"

namespace {

TEST(RecorderDescription, TheDefaultMachineHasADvdRecorderAtF) {
  ntsim::MachineDesc d = ntsim::DefaultDescription();
  const ntsim::RecorderDesc* r = ntsim::FindRecorder(d, 'f');
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vendor, "ZELSIM");
  EXPECT_EQ(r->product, "DVD-RW SIM");
  EXPECT_EQ(r->revision, "1.00");
  EXPECT_EQ(r->deviceClass, 5);
  EXPECT_EQ(ntsim::FindRecorder(d, 'E'), nullptr);
}

TEST(RecorderDescription, FormatsAndParsesBack) {
  ntsim::MachineDesc d;
  std::string error;
  ASSERT_TRUE(ntsim::ParseDescription("volume G: cdrom\nrecorder g: vendor=ACME product=\"Burner 9\" revision=2.1 class=12\n", d, error)) << error;
  ntsim::MachineDesc again;
  ASSERT_TRUE(ntsim::ParseDescription(ntsim::FormatDescription(d), again, error)) << error;
  ASSERT_EQ(again.recorders.size(), 1u);
  EXPECT_EQ(again.recorders[0].letter, 'G');
  EXPECT_EQ(again.recorders[0].product, "Burner 9");
  EXPECT_EQ(again.recorders[0].revision, "2.1");
  EXPECT_EQ(again.recorders[0].deviceClass, 12);
}

TEST(RecorderDescription, RefusesBadLines) {
  struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"recorder F:\n", "line 1: recorder F: needs a line 'volume F: cdrom' above it"},
      {"volume F: ramdisk size=1MiB\nrecorder F:\n", "line 2: recorder F: needs a line 'volume F: cdrom'"},
      {"volume F: cdrom\nrecorder F:\nrecorder F:\n", "line 3: recorder F: is described twice"},
      {"volume F: cdrom\nrecorder F: vendor=TOOLONGNAME\n", "line 2: recorder vendor must be 1 to 8 characters"},
      {"volume F: cdrom\nrecorder F: revision=12345\n", "line 2: recorder revision must be 1 to 4"},
      {"volume F: cdrom\nrecorder F: class=256\n", "line 2: recorder class '256' is not a byte"},
      {"volume F: cdrom\nrecorder F: tray=full\n", "line 2: unknown recorder setting 'tray'"},
      {"volume F: cdrom\nrecorder 7:\n", "line 2: recorder needs a drive letter"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ntsim::MachineDesc d;
    std::string error;
    EXPECT_FALSE(ntsim::ParseDescription(c.text, d, error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

class RecorderLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    dir_ = ntsim::CreateTempMachine(error, ntsim::DefaultDescriptionText() + "volume G: cdrom\n");
    ASSERT_FALSE(dir_.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
  }
  void TearDown() override {
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir_);
  }
  std::string dir_;
};

TEST_F(RecorderLibrary, OpensOnlyRecorders) {
  struct {
    const char16_t* drive;
    NTSTATUS status;
  } cases[] = {{u"F:", STATUS_SUCCESS}, {u"f:", STATUS_SUCCESS}, {u"G:", STATUS_NO_SUCH_DEVICE},
               {u"E:", STATUS_NO_SUCH_DEVICE}, {u"Q:", STATUS_NO_SUCH_DEVICE}, {u"F:\\", STATUS_NO_SUCH_DEVICE},
               {u"", STATUS_NO_SUCH_DEVICE}};
  for (const auto& c : cases) {
    HANDLE device = nullptr;
    EXPECT_EQ(NtCdRec_OpenDeviceW(c.drive, &device), c.status);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_SUCCESS);
    }
  }
  HANDLE device = nullptr;
  EXPECT_EQ(NtCdRec_OpenDeviceW(nullptr, &device), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(NtCdRec_OpenDeviceW(u"F:", nullptr), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(NtCdRec_OpenDeviceA("F:", &device), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_INVALID_HANDLE);
  EXPECT_EQ(ntsim::EventsOfKind("recorder").front(), "recorder open F: status=0x00000000");
}

TEST_F(RecorderLibrary, AnOpenFaultGivesItsStatus) {
  std::string error;
  ntsim::FaultRule rule;
  ASSERT_TRUE(ntsim::ParseFaultRule("open \\Recorder\\F: status=0xC0000022", rule, error)) << error;
  ASSERT_TRUE(ntsim::AttachedMachine()->SetFaults({rule}, error)) << error;
  HANDLE device = nullptr;
  EXPECT_EQ(NtCdRec_OpenDeviceW(u"F:", &device), static_cast<NTSTATUS>(0xC0000022u));
}

// Both callers read the same record: the name and class for the front end, the inquiry texts
// and flag words for the native program.
TEST_F(RecorderLibrary, DeviceInformationSitsAtItsOffsets) {
  HANDLE device = nullptr;
  ASSERT_EQ(NtCdRec_OpenDeviceW(u"F:", &device), STATUS_SUCCESS);
  UCHAR record[NTCDREC_DEVICE_INFO_SIZE];
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(NtCdRec_GetDeviceInfo(device, reinterpret_cast<PNTCDREC_DEVICE_INFO>(record)), STATUS_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 72), 24), std::string("ZELSIM DVD-RW SIM\0\0\0\0\0\0\0", 24));
  EXPECT_EQ(record[266], 5);
  EXPECT_TRUE(NtCdRecIsRecorderClass(record[266]));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 177), 8), "ZELSIM  ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 185), 16), "DVD-RW SIM      ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 201), 4), "1.00");
  const auto* info = reinterpret_cast<PNTCDREC_DEVICE_INFO>(record);
  EXPECT_EQ(NtCdRecProfileFlags(info), record[265] | (record[266] << 8) | (record[267] << 16) | (record[268] << 24));
  EXPECT_EQ(NtCdRecCapabilityFlags(info), 0x3Fu);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[NTCDREC_DEVICE_INFO_SIZE - 1], 0);
  EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_GetDeviceInfo(device, reinterpret_cast<PNTCDREC_DEVICE_INFO>(record)), STATUS_INVALID_HANDLE);
}

}  // namespace
