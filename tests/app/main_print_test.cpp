/*
 * Prints through MainPrintf and compares what reaches the screen log and the debugger, including
 * the length limit and the conversion of 8-bit text.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/app/main_print.h"
#include "native/env/env.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

class MainPrintfTest : public AttachedMachineTest {};

TEST_F(MainPrintfTest, ShowsOnTheBootScreenAndTellsTheDebugger) {
  size_t screen = ScreenMark();
  size_t debug = ntsim::ReadDebugLog().size();
  // In this narrow format %S takes 16-bit text, and %% must come out as a single percent sign in
  // both places.
  MainPrintf("%s: %d%% of %S\n", "sorquent", 50, u"E:");
  EXPECT_EQ(ScreenSince(screen), "sorquent: 50% of E:\n");
  // The debugger gets the formatted text, not a second formatting of it.
  EXPECT_NE(ntsim::ReadDebugLog().substr(debug).find("sorquent: 50% of E:\n"), std::string::npos);
}

TEST_F(MainPrintfTest, CutsTheTextAt2047Characters) {
  // The text has no line break, so exactly the first 2047 characters can be compared.
  const std::string text(3000, 'x');
  size_t mark = ScreenMark();
  MainPrintf("%s", text.c_str());
  EXPECT_EQ(ScreenSince(mark), std::string(2047, 'x'));
}

TEST_F(MainPrintfTest, EightBitTextGoesThroughTheAnsiCodePage) {
  size_t mark = ScreenMark();
  // In the Western code page 0x80 is the euro sign and 0xE9 is é.
  MainPrintf("\x80 \xE9\n");
  EXPECT_EQ(ScreenSince(mark), "\xE2\x82\xAC \xC3\xA9\n");  // the screen log is UTF-8
}

}  // namespace
