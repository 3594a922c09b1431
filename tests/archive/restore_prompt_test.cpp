// The disk prompt of a restore whose next volume file cannot be opened, driven by key scripts.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/archive/restore_util.h"
#include "tests/support/text.h"

namespace archive_test {
namespace {

const char kPrompt[] = "\n\rInsert disk # 2 and press ENTER to continue (or ESC to abort restore)";
const char kWrongDisk[] = "WARNING: Wrong disk (disk with \"E:\\prompt.002.xbn\" file expected).";

struct PromptCase {
  const char* what;
  int missingOpens;  // opens of the second volume that fail before it "appears"
  const char* keys;
  TQFS_STATUS status;
  int prompts;
  int wrongDisks;
};

class DiskPrompt : public ::testing::TestWithParam<PromptCase> {
 protected:
  static void SetUpTestSuite() {
    pulled_ = new PullResult(PartitionArchive("prompt", 256 * 1024));
  }
  static void TearDownTestSuite() {
    RemoveVolumes(*pulled_);
    delete pulled_;
  }
  static PullResult* pulled_;
};
PullResult* DiskPrompt::pulled_ = nullptr;

TEST_P(DiskPrompt, AsksForTheNextDisk) {
  const PromptCase c = GetParam();
  ASSERT_GT(pulled_->volumes.size(), 2u);
  std::vector<std::string> rules;
  for (int n = 1; n <= c.missingOpens; n++)
    rules.push_back("open \\??\\E:\\prompt.002.xbn nth=" + std::to_string(n) + " status=STATUS_OBJECT_NAME_NOT_FOUND");
  // The tests of this program share one machine: the target must not hold another test's restore.
  WriteHostFile("disks/PHYSICALDRIVE2.img", Bytes(16u << 20, 0xEE));
  ScopedFaults faults(rules);
  const RestoreRun run = RunRestoreWithKeys(*pulled_, {{u"C:", u"F:"}}, {"\\??\\F:"}, c.keys);
  EXPECT_EQ(run.status, c.status) << run.stage << "\n" << run.screen;
  EXPECT_EQ(zeltest::Occurrences(run.screen, kPrompt), (size_t)c.prompts);
  EXPECT_EQ(zeltest::Occurrences(run.screen, kWrongDisk), (size_t)c.wrongDisks);
  if (c.status == 0) {
    EXPECT_NE(run.screen.find("\n\rRestore completed successfully.\n\r"), std::string::npos);
    EXPECT_TRUE(ImageBytes(2, kPartitionOffset, kPartitionSize) == ImageBytes(0, kPartitionOffset, kPartitionSize));
  } else {
    EXPECT_EQ(run.screen.find("Restore completed"), std::string::npos);
  }
  if (c.status == 0xCBCE001Bu) {
    EXPECT_NE(run.screen.find("\n\rERROR: User canceled backup/restore.\n\r"), std::string::npos) << run.screen;
    EXPECT_EQ(run.screen.find("Detailed Error Info"), std::string::npos) << "a cancel has no error report";
  }
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
}

INSTANTIATE_TEST_SUITE_P(
    Table, DiskPrompt,
    ::testing::Values(PromptCase{"present", 0, "", 0, 0, 0},
                      PromptCase{"missing, then there at Enter", 1, "Enter", 0, 1, 0},
                      PromptCase{"other keys are ignored", 1, "a Tab Space Enter", 0, 1, 0},
                      PromptCase{"still missing at the first Enter", 2, "Enter Enter", 0, 2, 1},
                      PromptCase{"Esc", 1, "Esc", 0xCBCE001Bu, 1, 0},
                      PromptCase{"Esc after a wrong disk", 3, "Enter Esc", 0xCBCE001Bu, 2, 1}));

// Without a keyboard no read can be an answer: the prompt says so once and waits, and the machine
// ends the run (exit 20) instead of letting it restore or cancel on its own.
TEST(DiskPromptWithoutKeyboard, SaysSoOnceAndTakesNothingForAnAnswer) {
  const PullResult pulled = PartitionArchive("nokeys", 256 * 1024);
  ASSERT_GT(pulled.volumes.size(), 2u);
  ScopedFaults faults({"open \\??\\E:\\nokeys.002.xbn status=STATUS_OBJECT_NAME_NOT_FOUND",
                       "open \\Device\\KeyboardClass* status=STATUS_ACCESS_DENIED"});
  const RestoreRun run = RunRestoreWithKeys(pulled, {{u"C:", u"F:"}}, {"\\??\\F:"}, "Enter Esc");
  EXPECT_EQ(run.stage, "exit") << run.screen;
  EXPECT_EQ(run.status, 20u) << run.screen;
  EXPECT_EQ(zeltest::Occurrences(run.screen, kPrompt), 1u);
  EXPECT_EQ(zeltest::Occurrences(run.screen, "No keyboard\n"), 1u) << run.screen;
  EXPECT_EQ(run.screen.find("Restore completed"), std::string::npos);
  EXPECT_EQ(run.screen.find("User canceled"), std::string::npos);
  EXPECT_TRUE(run.outside.empty()) << run.outside.front();
  RemoveVolumes(pulled);
}

}  // namespace
}  // namespace archive_test
