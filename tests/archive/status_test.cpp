// Status texts, the last status.
#include <gtest/gtest.h>

#include <string>

#include "native/archive/tqfs_status.h"
#include "platform/ntsim/ntsim.h"

namespace {

// Pins the texts for status codes and the behaviour of the stored last status, then the output
// that clears the progress line. Text lookup and success test both work on the code value alone,
// while the last status is shared state that its test resets to 0 before and after use.
struct TextCase {
  TQFS_STATUS code;
  const char* text;
};

// Known codes are matched whole: 0x8BCE0002 and 0xCBCE0002 differ only in the top bits yet have
// unrelated texts. For unknown codes the top two bits choose the word, so 0x40000001 (01) is
// INFORMATION, and the code follows in hex without leading zeros.
TEST(TqfsStatusText, KnownAndUnknownCodesWithTheirSeverityPattern) {
  const TextCase cases[] = {
      {0x00000000u, "Ok"},
      {0x0BCE0002u, "Expected status doesn't match with current status in backup file."},
      {0x8BCE0002u, "WARNING: Max file size reached."},
      {0x8BCE0001u, "WARNING: File not found and can't be included in backup."},
      {0xCBCE0002u, "ERROR: Failed to allocate memory."},
      {0xCBCE000Eu, "ERROR: TQGS header was corrupted."},
      {0xCBCE001Cu, "ERROR: Compressed block was corrupted."},
      {0xCBCE0107u, "ERROR: End of backup file reached when expecting for some data."},
      {0xC0000043u, "ERROR: Sharing violation occured for the specified file."},
      {0xC0000121u, "ERROR: Can't delete the specified file."},
      {0x0BCE0003u, "UNDEFINED SUCCESSFUL STATUS: code=0xbce0003."},
      {0x40000001u, "UNDEFINED INFORMATION STATUS: code=0x40000001."},
      {0x80000006u, "UNDEFINED WARNING STATUS: code=0x80000006."},
      {0xC0000001u, "UNDEFINED ERROR STATUS: code=0xc0000001."},
      {0xCBCE0001u, "UNDEFINED ERROR STATUS: code=0xcbce0001."},
      {0x00000001u, "UNDEFINED SUCCESSFUL STATUS: code=0x1."},
  };
  for (const TextCase& c : cases) EXPECT_STREQ(TQFSStatusText(c.code), c.text) << std::hex << c.code;
}

// A returned text lasts only until the next call, so a caller that needs two texts at once must
// copy the first.
TEST(TqfsStatusText, EachCallOverwritesTheOneBuffer) {
  const char* first = TQFSStatusText(0);
  const char* second = TQFSStatusText(0xCBCE0013u);
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "ERROR: Can't open backup file.");
}

TEST(TqfsLastStatus, SetSwapGet) {
  TQFSSetLastStatus(0);
  // Set returns the status just given, whereas swap returns the one it replaced.
  EXPECT_EQ(TQFSSetLastStatus(0xCBCE0016u), 0xCBCE0016u);
  EXPECT_EQ(TQFSGetLastStatus(), 0xCBCE0016u);
  EXPECT_EQ(TQFSSwapLastStatus(0x8BCE0002u), 0xCBCE0016u);
  EXPECT_EQ(TQFSGetLastStatus(), 0x8BCE0002u);
  TQFSSetLastStatus(0);
}

// Stricter than NT_SUCCESS, which also accepts information codes such as 0x40000000.
TEST(TqfsStatus, OnlySeverityZeroIsSuccess) {
  EXPECT_TRUE(TQFS_SUCCESS(0x0BCE0003u));
  EXPECT_FALSE(TQFS_SUCCESS(0x40000000u));
  EXPECT_FALSE(TQFS_SUCCESS(0x8BCE0002u));
  EXPECT_FALSE(TQFS_SUCCESS(0xCBCE0002u));
}

}  // namespace

namespace {

TEST(TqfsProgressLine, ClearingPrintsReturnBlanksReturn) {
  const ntsim::NativeResult result = ntsim::RunNativeProcess([] { TQFSClearProgressLine(); });
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "\r" + std::string(77, ' ') + "\r");
}

}  // namespace
