// The recorder library over the machine's recorders.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/cdrw/cdrw.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/ntsim.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_faults.h"

namespace {

// Adds a plain CD-ROM drive, G:, to the default machine, so the tests have an optical drive that
// must be refused as well as the recorder F:.
class RecorderLibrary : public zeltest::AttachedMachineTest {
 protected:
  std::string Description() const override { return ntsim::DefaultDescriptionText() + "volume G: cdrom\n"; }
};

TEST_F(RecorderLibrary, OpensOnlyRecorders) {
  // Letter case does not matter, but the name must be exactly a letter and a colon: "F:\" and the
  // empty string get the same status as a drive that is no recorder.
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
  // A second close of the same handle must be refused, not accepted silently.
  EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_INVALID_HANDLE);
  // The front event comes from the table's first row, so that row has to stay a successful open of
  // F:.
  EXPECT_EQ(ntsim::EventsOfKind("recorder").front(), "recorder open F: status=0x00000000");
}

TEST_F(RecorderLibrary, AnOpenFaultGivesItsStatus) {
  ASSERT_TRUE(zeltest::AddFault(M(), "open \\Recorder\\F: status=0xC0000022"));
  HANDLE device = nullptr;
  // The injected status must come back unchanged. The cast gives the unsigned literal the signed
  // type of NTSTATUS.
  EXPECT_EQ(NtCdRec_OpenDeviceW(u"F:", &device), static_cast<NTSTATUS>(0xC0000022u));
}

// Both callers read the same record: the name and class for the front end, the inquiry texts
// and flag words for the native program.
TEST_F(RecorderLibrary, DeviceInformationSitsAtItsOffsets) {
  HANDLE device = nullptr;
  ASSERT_EQ(NtCdRec_OpenDeviceW(u"F:", &device), STATUS_SUCCESS);
  UCHAR record[NTCDREC_DEVICE_INFO_SIZE];
  // The filler makes any byte the call leaves unwritten visible; the zero checks on the first and
  // last bytes below depend on it.
  std::memset(record, 0xEE, sizeof record);
  ASSERT_EQ(NtCdRec_GetDeviceInfo(device, reinterpret_cast<PNTCDREC_DEVICE_INFO>(record)), STATUS_SUCCESS);
  // Both strings get an explicit length so that the padding is compared too: 17 characters of text
  // and 7 zeros make 24.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 72), 24), std::string("ZELSIM DVD-RW SIM\0\0\0\0\0\0\0", 24));
  EXPECT_EQ(record[266], 5);
  EXPECT_TRUE(NtCdRecIsRecorderClass(record[266]));
  // The inquiry texts are padded with spaces, have no terminator and adjoin: 177 + 8 = 185, and
  // 185 + 16 = 201.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 177), 8), "ZELSIM  ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 185), 16), "DVD-RW SIM      ");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record + 201), 4), "1.00");
  const auto* info = reinterpret_cast<PNTCDREC_DEVICE_INFO>(record);
  // The flag word is little-endian from byte 265, so the class byte 266 lands in bits 8 to 15;
  // class 5 contributes 0x500.
  EXPECT_EQ(NtCdRecProfileFlags(info), record[265] | (record[266] << 8) | (record[267] << 16) | (record[268] << 24));
  EXPECT_EQ(NtCdRecCapabilityFlags(info), 0x3Fu);
  EXPECT_EQ(record[0], 0);
  EXPECT_EQ(record[NTCDREC_DEVICE_INFO_SIZE - 1], 0);
  EXPECT_EQ(NtCdRec_CloseDevice(device), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_GetDeviceInfo(device, reinterpret_cast<PNTCDREC_DEVICE_INFO>(record)), STATUS_INVALID_HANDLE);
}

}  // namespace
