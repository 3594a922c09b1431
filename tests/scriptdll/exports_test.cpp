// Each writer export against the script library's writer, through both calls of the protocol.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "script/script_write.h"
#include "scriptdll/drosmet.h"

namespace {

using Writer = std::function<uint32_t(uint8_t*, uint32_t*)>;

// The length counts char16_t units without the terminator, so u"E:\\" gives 3. The text must be
// null-terminated, since the loop stops at nothing else.
ScrString S(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return {text, n};
}

const uint32_t kReserved = 0;
// The two option sets fill opposite members: this one leaves the third empty and sets the last,
// while kNamedOptions does the reverse. Their fragments therefore differ in size, 230 and 222
// bytes in Cases().
const BkScrOptions kOptions{S(u"E:\\"), 0, {}, 1, S(u"F:\\")};
const BkScrOptions kNamedOptions{S(u"E:\\"), 2, S(u"Weekly"), 0, {}};
const BkScrLogicalDrive kDrive{S(u"C:\\"), 0};
const BkScrPhysDrive kPhysDrive{S(u"Hard Disk 0")};
// The two headers share one path and differ only in the number, 2 here and 1 in kFileHeader. That
// alone changes the fragment from 160 to 150 bytes.
const RsScrHeader kHeader{S(u"E:\\BackupData.001.xbk"), 2};
const RsScrHeader kFileHeader{S(u"E:\\BackupData.001.xbk"), 1};
const RsScrMapping kMapping{S(u"C:\\"), S(u"D:\\")};

// One writer called in two ways. The fixed size is a third opinion: export and library agreeing on
// a wrong length would still fail.
struct Case {
  const char* name;
  uint32_t size;  // the fragment's size in bytes
  Writer viaExport;
  Writer direct;
};

// Lambdas bind the middle argument so that each writer is reduced to a buffer and a count. Writers
// that take nothing else already have that shape and are listed by name. A new case needs its size
// in bytes, not characters.
std::vector<Case> Cases() {
  return {
      {"WriteOpcode", 100, [](uint8_t* b, uint32_t* s) { return DBkScrWriteOpcode(b, u"PartitionBackup", s); },
       [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, u"PartitionBackup", s); }},
      {"BeginParameters", 30, DBkScrBeginParameters, BkScrBeginParameters},
      {"EndParameters", 32, DBkScrEndParameters, BkScrEndParameters},
      {"WriteOptions", 230, [](uint8_t* b, uint32_t* s) { return DBkScrWriteOptions(b, &kOptions, s); },
       [](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &kOptions, s); }},
      {"WriteOptionsNamed", 222,
       [](uint8_t* b, uint32_t* s) { return DBkScrWriteOptions(b, &kNamedOptions, s); },
       [](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &kNamedOptions, s); }},
      {"BeginStorage", 24, [](uint8_t* b, uint32_t* s) { return DBkScrBeginStorage(b, &kReserved, s); },
       [](uint8_t* b, uint32_t* s) { return BkScrBeginStorage(b, &kReserved, s); }},
      {"EndStorage", 26, DBkScrEndStorage, BkScrEndStorage},
      {"BeginLogicalDrive", 66, [](uint8_t* b, uint32_t* s) { return DBkScrBeginLogicalDrive(b, &kDrive, s); },
       [](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, &kDrive, s); }},
      {"EndLogicalDrive", 28, DBkScrEndLogicalDrive, BkScrEndLogicalDrive},
      {"BeginPhysDrive", 74, [](uint8_t* b, uint32_t* s) { return DBkScrBeginPhysDrive(b, &kPhysDrive, s); },
       [](uint8_t* b, uint32_t* s) { return BkScrBeginPhysDrive(b, &kPhysDrive, s); }},
      {"EndPhysDrive", 32, DBkScrEndPhysDrive, BkScrEndPhysDrive},
      {"RsWriteHeader", 160, [](uint8_t* b, uint32_t* s) { return DRsScrWriteHeader(b, &kHeader, s); },
       [](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, &kHeader, s); }},
      {"RsWriteHeaderFiles", 150, [](uint8_t* b, uint32_t* s) { return DRsScrWriteHeader(b, &kFileHeader, s); },
       [](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, &kFileHeader, s); }},
      {"RsWriteMapping", 166, [](uint8_t* b, uint32_t* s) { return DRsScrWriteMapping(b, &kMapping, s); },
       [](uint8_t* b, uint32_t* s) { return RsScrWriteMapping(b, &kMapping, s); }},
  };
}

// Runs the protocol as a caller would: a null buffer asks for the size, then a buffer of exactly
// that size is filled. If the size call fails, the result is empty and sizeCall keeps what the
// writer left in it.
std::vector<uint8_t> TwoCalls(const Writer& writer, uint32_t& sizeCall) {
  // A value that no case expects, so a writer that succeeds without setting the count is noticed.
  sizeCall = 0xDEAD;
  if (!writer(nullptr, &sizeCall)) return {};
  std::vector<uint8_t> buffer(sizeCall);
  // The count starts at 0 rather than at the buffer's size. The write call has to succeed without
  // being told a capacity, and has to store the size again for the comparison below to hold.
  uint32_t size = 0;
  EXPECT_NE(writer(buffer.data(), &size), 0u);
  EXPECT_EQ(size, sizeCall);
  return buffer;
}

TEST(DrosmetExports, EachWriterGivesTheLibrarysFragment) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    uint32_t viaSize = 0, directSize = 0;
    std::vector<uint8_t> via = TwoCalls(c.viaExport, viaSize);
    std::vector<uint8_t> direct = TwoCalls(c.direct, directSize);
    // If both size calls failed, both vectors would be empty and compare equal. Checking against
    // the fixed size makes that case fail too.
    EXPECT_EQ(viaSize, c.size);
    EXPECT_EQ(via.size(), c.size);
    EXPECT_EQ(via, direct);
  }
}

// Zero and all one bits behind the pointer must give the same fragment. The pointer itself still
// matters: null is refused, as the "storage null" case shows.
TEST(DrosmetExports, BeginStorageNeverReadsItsPointer) {
  const uint64_t other = ~0ull;
  uint32_t size = 0;
  // This test skips the size call, so the buffers are made with the 24 bytes that Cases() gives
  // for BeginStorage.
  std::vector<uint8_t> a(24), b(24);
  ASSERT_EQ(DBkScrBeginStorage(a.data(), &kReserved, &size), 1u);
  ASSERT_EQ(DBkScrBeginStorage(b.data(), &other, &size), 1u);
  EXPECT_EQ(size, 24u);
  EXPECT_EQ(a, b);
}

// Failures are provoked on the size call already, with a null buffer, so bad input must be refused
// before a caller allocates anything. The lambdas that capture by reference use the locals
// declared first, which outlive the loop.
TEST(DrosmetExports, EachFailsWhereItsWriterFails) {
  const RsScrHeader badType{S(u"E:\\x.xbk"), 4};
  // The source is given and the target is empty: a mapping needs both halves.
  const RsScrMapping halfPair{S(u"C:\\"), {}};
  const BkScrOptions noDrive{{}, 0, {}, 0, {}};
  const BkScrLogicalDrive noRoot{{}, 0};
  struct Failure {
    const char* name;
    Writer call;
  };
  const Failure failures[] = {
      {"opcode null", [](uint8_t* b, uint32_t* s) { return DBkScrWriteOpcode(b, nullptr, s); }},
      {"opcode empty", [](uint8_t* b, uint32_t* s) { return DBkScrWriteOpcode(b, u"", s); }},
      {"options null", [](uint8_t* b, uint32_t* s) { return DBkScrWriteOptions(b, nullptr, s); }},
      {"options without drive", [&](uint8_t* b, uint32_t* s) { return DBkScrWriteOptions(b, &noDrive, s); }},
      {"storage null", [](uint8_t* b, uint32_t* s) { return DBkScrBeginStorage(b, nullptr, s); }},
      {"drive empty", [&](uint8_t* b, uint32_t* s) { return DBkScrBeginLogicalDrive(b, &noRoot, s); }},
      {"phys drive null", [](uint8_t* b, uint32_t* s) { return DBkScrBeginPhysDrive(b, nullptr, s); }},
      {"header type 4", [&](uint8_t* b, uint32_t* s) { return DRsScrWriteHeader(b, &badType, s); }},
      {"mapping half", [&](uint8_t* b, uint32_t* s) { return DRsScrWriteMapping(b, &halfPair, s); }},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // Starts at a nonzero value so that the check for 0 proves the writer cleared the count,
    // rather than leaving it alone.
    uint32_t size = 77;
    EXPECT_EQ(f.call(nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
  }
  // No count to write to.
  EXPECT_EQ(DBkScrBeginParameters(nullptr, nullptr), 0u);
  // These two writers take only a buffer and a count, so the null count is the bad input left to
  // try on them.
  EXPECT_EQ(DBkScrEndStorage(nullptr, nullptr), 0u);
}

}  // namespace
