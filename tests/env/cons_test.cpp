// Boot-screen output, the console driver route and debugger output.
#include <gtest/gtest.h>

#include <string>

#include "native/env/env.h"
#include "platform/nt/nt.h"
#include "tests/support/attached_machine.h"

namespace {

using EnvMachineTest = zeltest::AttachedMachineTest;

// Checks where text printed through the Env console functions ends up: on the boot screen, at the
// console driver or in the debugger's log. Each test prints and then compares the whole screen
// log, which grows with every call and holds UTF-8. The driver route needs SetRescue(true) before
// EnvConsOpen, and TearDown undoes both, closing the console before the base class takes the
// machine down.
class EnvCons : public EnvMachineTest {
 protected:
  void TearDown() override {
    EnvConsClose();
    ntsim::SetRescue(false);
    EnvMachineTest::TearDown();
  }
  // What the boot screen got since the machine was made.
  static std::string Screen() { return ntsim::ReadScreenLog(); }
};

TEST_F(EnvCons, PrintfFormatsWithThePlatformRules) {
  EXPECT_EQ(EnvPrintf("%d %s %S %I64x|", 42, "narrow", u"wide", 0x123456789ABCull), STATUS_SUCCESS);
  EXPECT_EQ(Screen(), "42 narrow wide 123456789abc|");
}

// The bytes are read as Windows-1252: 0xE9 is U+00E9, and 0x80 is the euro sign U+20AC, three
// bytes in UTF-8.
TEST_F(EnvCons, AnsiCharactersReachTheScreenConverted) {
  EnvConsPuts("caf\xE9 \x80");
  EXPECT_EQ(Screen(), "caf\xC3\xA9 \xE2\x82\xAC");
}

TEST_F(EnvCons, LongTextIsCutAt2047) {
  // The kept part is 2040 a's and 7 b's, so the result shows that the end is dropped and not the
  // start.
  const std::string text = std::string(2040, 'a') + std::string(960, 'b');  // 3,000 characters
  const std::string cut = text.substr(0, 2047);
  const std::u16string wide(text.begin(), text.end());
  struct Route {
    const char* name;
    void (*print)(const std::string&, const std::u16string&);
  };
  const Route routes[] = {
      {"EnvPrintf", [](const std::string& t, const std::u16string&) { EnvPrintf("%s", t.c_str()); }},
      {"EnvPrintf direct", [](const std::string& t, const std::u16string&) { EnvPrintf(t.c_str()); }},
      {"EnvConsPuts", [](const std::string& t, const std::u16string&) { EnvConsPuts(t.c_str()); }},
      {"EnvConsPutsW", [](const std::string&, const std::u16string& w) { EnvConsPutsW(w.c_str()); }},
  };
  std::string expect;
  // The log is never emptied, so the expected text grows by 2047 a round: 2047, 4094, 6141, 8188.
  for (const Route& r : routes) {
    r.print(text, wide);
    expect += cut;
    EXPECT_EQ(Screen(), expect) << r.name;
  }
  // Just below and at the limit nothing is lost.
  EnvConsPuts(cut.c_str());
  expect += cut;
  EXPECT_EQ(Screen(), expect);
}

TEST_F(EnvCons, DebugPrintGoesToTheDebuggerOnly) {
  EnvDbgPrint("trace %x\n", 0xBEEFu);
  EXPECT_NE(ntsim::ReadDebugLog().find("trace beef\n"), std::string::npos);
  EXPECT_EQ(Screen(), "");
}

TEST_F(EnvCons, OpenWithoutFlagDoesNothing) {
  EXPECT_EQ(EnvConsOpen(0), STATUS_SUCCESS);
  EXPECT_EQ(EnvConsHandle(), nullptr);
}

// Without the rescue setting the open fails, and printing must still work through the boot screen.
TEST_F(EnvCons, MissingConsoleDriverKeepsTheBootScreen) {
  EXPECT_LT(EnvConsOpen(ENV_CONS_OPEN_CONIO), 0);
  EXPECT_EQ(EnvConsHandle(), nullptr);
  EnvPrintf("still here\n");
  EXPECT_EQ(Screen(), "still here\n");
}

TEST_F(EnvCons, ConsoleDriverRoute) {
  ntsim::SetRescue(true);
  ASSERT_EQ(EnvConsOpen(ENV_CONS_OPEN_CONIO), STATUS_SUCCESS);
  ASSERT_NE(EnvConsHandle(), nullptr);
  EXPECT_EQ(EnvPrintf("rescue %d\n", 1), STATUS_SUCCESS);
  EnvConsPuts("puts\n");
  EnvConsPutsW(u"wide \u00e9\n");
  EXPECT_EQ(EnvConsWriteConio("raw\n"), STATUS_SUCCESS);
  EXPECT_EQ(Screen(), "rescue 1\nputs\nwide \xC3\xA9\nraw\n");

  const std::string text(3000, 'c');
  EnvConsPuts(text.c_str());
  // The limit holds for each call and not for the whole log: 26 bytes from before (the accented
  // letter takes two) plus 2047 make 2073.
  EXPECT_EQ(Screen().size(), std::string("rescue 1\nputs\nwide \xC3\xA9\nraw\n").size() + 2047);

  EXPECT_EQ(EnvConsClose(), STATUS_SUCCESS);
  EXPECT_EQ(EnvConsHandle(), nullptr);
}

}  // namespace
