// Fault rules: parsing, matching by path, call number and byte range, and keeping them in the machine.
#include <gtest/gtest.h>

#include "platform/ntsim/machine/machine.h"
#include "tests/support/machine_faults.h"
#include "tests/support/opened_machine.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text.h"

namespace {

using ntsim::FaultOp;
using ntsim::FaultRule;

// The hex literal is above INT32_MAX, so the cast turns it into the negative number that a signed
// status holds. Without it the status comparisons below would set signed against unsigned.
const int32_t kDiskFull = static_cast<int32_t>(0xC000007F);

// Each row is parsed, formatted and parsed again. The rows cover a quoted path with a space in it,
// an operation in upper case, a status given by name or in hex, and rules with no call number at
// all.
TEST(FaultRules, ParseAndFormatRoundTrip) {
  struct {
    const char* text;
    FaultOp op;
    uint64_t nth;
    bool from;
    bool range;
    bool isShort;
  } cases[] = {
      {"write \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_DISK_FULL", FaultOp::Write, 3, false, false, false},
      {"read \\??\\C: offset=0x0-0x10000 status=0xC0000185", FaultOp::Read, 0, false, true, false},
      {"WRITE \"\\??\\E:\\a b\\*\" from=2 short=100", FaultOp::Write, 2, true, false, true},
      {"open * status=STATUS_ACCESS_DENIED", FaultOp::Open, 0, false, false, false},
      {"create \\??\\C:\\x status=STATUS_OBJECT_NAME_COLLISION", FaultOp::Create, 0, false, false, false},
      {"ioctl \\??\\PHYSICALDRIVE0 status=STATUS_IO_DEVICE_ERROR", FaultOp::Ioctl, 0, false, false, false},
      {"delete \\??\\C:\\backup_script.xml status=STATUS_CANNOT_DELETE", FaultOp::Delete, 0, false, false, false},
      {"shutdown * status=0xC0000022", FaultOp::Shutdown, 0, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FaultRule r;
    std::string error;
    ASSERT_TRUE(ntsim::ParseFaultRule(c.text, r, error)) << error;
    EXPECT_EQ(r.op, c.op);
    // nth holds the number of both nth= and from=, and fromNth tells the two apart. 0 stands for
    // no number given, so the rule is not tied to one call.
    EXPECT_EQ(r.nth, c.nth);
    EXPECT_EQ(r.fromNth, c.from);
    EXPECT_EQ(r.hasRange, c.range);
    EXPECT_EQ(r.isShort, c.isShort);
    FaultRule again;
    ASSERT_TRUE(ntsim::ParseFaultRule(ntsim::FormatFaultRule(r), again, error)) << error;
    // The second text is compared with the first one, not with c.text, since the formatter may
    // spell a rule differently from its source, as with the WRITE row.
    EXPECT_EQ(ntsim::FormatFaultRule(again), ntsim::FormatFaultRule(r));
  }
  FaultRule r;
  std::string error;
  // The table does not look at the status value or the path, so one rule is checked for both here.
  ASSERT_TRUE(ntsim::ParseFaultRule("write \\??\\E:\\x nth=3 status=STATUS_DISK_FULL", r, error));
  EXPECT_EQ(r.status, kDiskFull);
  EXPECT_EQ(r.pathGlob, "\\??\\E:\\x");
}

// A refused rule must return false and give an error that contains the row's message; text around
// it may vary. In "status=... short=3" both settings are known, but a rule has one outcome, so the
// second counts as repeated. In "offset=10-5" the end lies before the start.
TEST(FaultRules, MalformedRulesAreRefused) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"write \\??\\E:\\x", "a fault rule reads"},
      {"write \\??\\E:\\x nth=3", "needs status= or short="},
      {"scribble * status=STATUS_DISK_FULL", "unknown fault operation"},
      {"write * status=STATUS_NO_SUCH_THING", "unknown status"},
      {"write * nth=0 status=STATUS_DISK_FULL", "nth= / from= takes one call number"},
      {"write * nth=2 from=3 status=STATUS_DISK_FULL", "nth= / from= takes one call number"},
      {"read * offset=10-5 status=STATUS_DISK_FULL", "offset= takes a byte range"},
      {"ioctl * short=4", "short= applies to read and write only"},
      {"write * status=STATUS_DISK_FULL short=3", "unknown or repeated fault setting"},
      {"write * colour=red status=STATUS_DISK_FULL", "unknown or repeated fault setting"},
  };
  for (const auto& c : cases) {
    FaultRule r;
    std::string error;
    EXPECT_FALSE(ntsim::ParseFaultRule(c.text, r, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

// A pattern must cover the whole text, so "*.xbk" does not take a name ending in ".xbk.tmp". '*'
// also matches nothing, while '?' needs exactly one character: "a?c" takes "abc" but not "ac". The
// last row has many stars and no final 'b' to find, which would keep a matcher that tries every
// split busy for very long.
TEST(FaultRules, GlobsIgnoreCase) {
  struct {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {{"\\??\\E:\\*.xbk", "\\??\\e:\\BackupData.001.XBK", true},
               {"\\??\\E:\\*.xbk", "\\??\\E:\\BackupData.001.xbk.tmp", false},
               {"*", "", true},
               {"\\??\\C:\\WIN*\\*.ini", "\\??\\C:\\Windows\\system.ini", true},
               {"\\??\\C:\\a?c", "\\??\\C:\\abc", true},
               {"\\??\\C:\\a?c", "\\??\\C:\\ac", false},
               {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false}};
  for (const auto& c : cases) EXPECT_EQ(ntsim::GlobMatch(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

class FaultMachine : public zeltest::OpenedMachineTest {
 protected:
  // ASSERT_TRUE returns from this helper alone; the calling test goes on after a rule that could
  // not be added.
  void SetRules(const std::vector<std::string>& texts) {
    for (const auto& t : texts) ASSERT_TRUE(zeltest::AddFault(*m_, t));
  }

};

// Only calls that match the rule's operation and path move its count. The write to other.xbk and
// the read leave it at 0, the next two writes make it 1 and 2, one of them in another letter case,
// and the following write is the third.
TEST_F(FaultMachine, TheThirdWriteToTheArchiveFails) {
  SetRules({"write \\??\\E:\\BackupData.001.xbk nth=3 status=STATUS_DISK_FULL"});
  const std::string archive = "\\??\\E:\\BackupData.001.xbk";
  EXPECT_FALSE(m_->CheckFault(FaultOp::Write, "\\??\\E:\\other.xbk").hit);  // other files do not count
  EXPECT_FALSE(m_->CheckFault(FaultOp::Read, archive).hit);
  EXPECT_FALSE(m_->CheckFault(FaultOp::Write, archive).hit);
  EXPECT_FALSE(m_->CheckFault(FaultOp::Write, "\\??\\e:\\backupdata.001.XBK").hit);
  ntsim::FaultHit third = m_->CheckFault(FaultOp::Write, archive);
  EXPECT_TRUE(third.hit);
  EXPECT_EQ(third.status, kDiskFull);
  EXPECT_FALSE(third.isShort);
  // nth=3 means the third call alone, so the fourth write goes through again.
  EXPECT_FALSE(m_->CheckFault(FaultOp::Write, archive).hit);
}

// With from=2 the first matching write passes and all later ones tried here fail. The count
// belongs to the rule, not to a file: a, b and c are three paths that share it.
TEST_F(FaultMachine, FromRangesAndShortCounts) {
  SetRules({"write \\??\\D:\\* from=2 status=STATUS_IO_DEVICE_ERROR",
            "read \\??\\C: offset=0x1000-0x2000 short=7"});
  EXPECT_FALSE(m_->CheckFault(FaultOp::Write, "\\??\\D:\\a").hit);
  EXPECT_TRUE(m_->CheckFault(FaultOp::Write, "\\??\\D:\\b").hit);
  EXPECT_TRUE(m_->CheckFault(FaultOp::Write, "\\??\\D:\\c").hit);
  struct {
    uint64_t offset, length;
    // The range takes in 0x1000 and leaves out 0x2000. A read of 0x1000 bytes at 0 ends just
    // before it and passes; one byte more touches 0x1000 and hits. A read of no bytes at 0x1800
    // lies inside the range and hits as well.
    bool hit;
  } reads[] = {{0, 0x1000, false}, {0, 0x1001, true}, {0x1FFF, 1, true}, {0x2000, 0x100, false}, {0x1800, 0, true}};
  for (const auto& r : reads) {
    ntsim::FaultHit h = m_->CheckFault(FaultOp::Read, "\\??\\C:", r.offset, r.length);
    EXPECT_EQ(h.hit, r.hit) << r.offset << "+" << r.length;
    if (h.hit) {
      EXPECT_TRUE(h.isShort);
      // The count comes from the rule as written and is not cut to the length of the read: the
      // reads of 1 and 0 bytes also report 7.
      EXPECT_EQ(h.shortCount, 7u);
    }
  }
}

TEST_F(FaultMachine, RulesAreKeptInTheMachineAndMalformedFilesAreNamed) {
  SetRules({"shutdown * status=0xC0000022"});
  std::string error;
  // A second machine is opened on the same folder while m_ is still open, so the rule must already
  // have reached the disk when SetRules returned.
  auto other = ntsim::Machine::Open(dir_ / "m", error);
  ASSERT_TRUE(other) << error;
  ntsim::FaultHit h = other->CheckFault(FaultOp::Shutdown, "*");
  EXPECT_TRUE(h.hit);
  EXPECT_EQ(static_cast<uint32_t>(h.status), 0xC0000022u);

  zeltest::WriteHostFile(dir_ / "m/faults.txt", "# comment\nwrite * status=STATUS_DISK_FULL\nwrite *\n");
  EXPECT_FALSE(ntsim::Machine::Open(dir_ / "m", error));
  EXPECT_NE(error.find("faults.txt line 3"), std::string::npos) << error;
}

// The alloc rule: heap allocations by call number, nothing else.
TEST(AllocFaultRule, ParsesAndFormatsAgain) {
  // Here the formatted text is fixed exactly: the operation comes back in lower case and no status
  // is added.
  struct {
    const char* text;
    uint64_t nth;
    bool from;
    const char* formatted;
  } cases[] = {
      {"alloc *", 0, false, "alloc *"},
      {"alloc * nth=3", 3, false, "alloc * nth=3"},
      {"ALLOC * from=2", 2, true, "alloc * from=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FaultRule r;
    std::string error;
    ASSERT_TRUE(ntsim::ParseFaultRule(c.text, r, error)) << error;
    EXPECT_EQ(r.op, FaultOp::Alloc);
    EXPECT_EQ(r.nth, c.nth);
    EXPECT_EQ(r.fromNth, c.from);
    EXPECT_EQ(ntsim::FormatFaultRule(r), c.formatted);
    FaultRule again;
    ASSERT_TRUE(ntsim::ParseFaultRule(ntsim::FormatFaultRule(r), again, error)) << error;
    EXPECT_EQ(ntsim::FormatFaultRule(again), c.formatted);
  }
}

// An allocation has no path, byte range or chosen status, so a rule for it may carry only a call
// number. The path must still be written as '*': "alloc" alone gets the general usage message. The
// limits on nth= and from= are the same as for the other operations.
TEST(AllocFaultRule, RefusesWhatAnAllocationCannotHave) {
  struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"alloc \\??\\C:\\x nth=1", "alloc rules take the path '*'"},
      {"alloc * status=STATUS_NO_MEMORY", "alloc rules take only nth= or from="},
      {"alloc * status=0xC0000017", "alloc rules take only nth= or from="},
      {"alloc * short=4", "alloc rules take only nth= or from="},
      {"alloc * offset=0-4", "alloc rules take only nth= or from="},
      {"alloc * nth=0", "nth= / from= takes one call number"},
      {"alloc * nth=2 from=3", "nth= / from= takes one call number"},
      {"alloc", "a fault rule reads"},
  };
  for (const auto& c : cases) {
    FaultRule r;
    std::string error;
    EXPECT_FALSE(ntsim::ParseFaultRule(c.text, r, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

}  // namespace
