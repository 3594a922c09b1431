// Win32_CDROMDrive over the machine's CD/DVD drives, and the failures of connection and query.
#include <gtest/gtest.h>

#include <string>

#include "platform/ntsim/ntsim.h"
#include "platform/wmi/wbem.h"

namespace {

// The drives are listed out of letter order, and each has a different amount of detail: E: names
// its vendor and product, F: is a recorder without names, and G: has no recorder line.
const char kDescription[] =
    "disk 0 size=16MiB\n"
    "partition 0 start=2048 size=rest type=0x07 primary active\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume G: cdrom\n"
    "volume E: cdrom\n"
    "recorder E: vendor=LITE-ON product=LTR-48246S class=2\n"
    "volume F: cdrom\n"
    "recorder F:\n";

class WmiTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test's body from running, so the tests can rely on an attached
  // machine.
  void SetUp() override {
    std::string error;
    dir_ = ntsim::CreateTempMachine(error, kDescription);
    ASSERT_FALSE(dir_.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
  }
  void TearDown() override {
    // The process lets go of the machine before its folder is removed. After the test that
    // detaches by itself, this is a second call.
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir_);
  }
  // Hands over a list of one rule, which takes the place of the earlier one. A failed assertion
  // ends only this helper, and the test goes on.
  void Fault(const std::string& rule) {
    ntsim::FaultRule parsed;
    std::string error;
    ASSERT_TRUE(ntsim::ParseFaultRule(rule, parsed, error)) << error;
    ASSERT_TRUE(ntsim::AttachedMachine()->SetFaults({parsed}, error)) << error;
  }
  // Goes through connection, class and instances in that order; each step can throw, and ErrorOf
  // catches it.
  static std::vector<SWbemObject> Drives() {
    const TSWbemLocator locator(nullptr);
    const SWbemServices services = locator.ConnectServer(".", "root\\CIMV2", "", "", "", "", 0);
    return services.Get("Win32_CDROMDrive", wbemFlagUseAmendedQualifiers).Instances_(0);
  }
  // Returns 0 when nothing was thrown, so an expected 0 means success. Exceptions other than
  // EOleException pass through.
  static uint32_t ErrorOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const EOleException& e) {
      return e.ErrorCode;
    }
    return 0;
  }
  std::string dir_;
};

TEST_F(WmiTest, EveryCdDriveIsAnInstanceWithItsCaptionAndDrive) {
  const std::vector<SWbemObject> drives = Drives();
  struct Expected {
    const char* caption;
    const char* drive;
  };
  // The instances come in order of drive letter, not in the description's order G, E, F. Where no
  // names are given, a recorder and a plain drive each get their own standard caption.
  const Expected expected[] = {{"LITE-ON LTR-48246S", "E:"}, {"ZELSIM DVD-RW SIM", "F:"}, {"CD-ROM Drive", "G:"}};
  ASSERT_EQ(drives.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<SWbemProperty>& p = drives[i].Properties_();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].Name, "Caption");
    EXPECT_EQ(p[0].Value, expected[i].caption);
    EXPECT_EQ(p[1].Name, "Drive");
    EXPECT_EQ(p[1].Value, expected[i].drive);
  }
}

TEST_F(WmiTest, NamesAreCheckedAndFaultRulesFailConnectionAndQuery) {
  const TSWbemLocator locator(nullptr);
  EXPECT_EQ(ErrorOf([&] { locator.ConnectServer("", "ROOT\\cimv2", "", "", "", "", 0); }), 0u);
  EXPECT_EQ(ErrorOf([&] { locator.ConnectServer("other", "root\\CIMV2", "", "", "", "", 0); }),
            RPC_S_SERVER_UNAVAILABLE_HRESULT);
  // The namespace is compared in any letter case, as the first call shows, but another namespace
  // is refused while connecting.
  EXPECT_EQ(ErrorOf([&] { locator.ConnectServer(".", "root\\default", "", "", "", "", 0); }),
            WBEM_E_INVALID_NAMESPACE);
  const SWbemServices services = locator.ConnectServer(".", "root\\CIMV2", "", "", "", "", 0);
  EXPECT_EQ(ErrorOf([&] { services.Get("Win32_DiskDrive", 0); }), WBEM_E_NOT_FOUND);

  Fault("open \\WMI\\root\\CIMV2 status=0x80041003");
  EXPECT_EQ(ErrorOf([] { Drives(); }), 0x80041003u);
  // Had the rule before it stayed in force, the connection would fail again with 0x80041003. Here
  // the first open of the class, by Get, passes and the second, by Instances_, fails.
  Fault("open \\WMI\\root\\CIMV2\\Win32_CDROMDrive nth=2 status=0x80041001");
  EXPECT_EQ(ErrorOf([] { Drives(); }), 0x80041001u);  // the class is had, its instances are not

  // With no machine attached, the error is the same as for an unknown server.
  ntsim::Detach();
  EXPECT_EQ(ErrorOf([] { Drives(); }), RPC_S_SERVER_UNAVAILABLE_HRESULT);
}

}  // namespace
