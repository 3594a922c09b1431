/*
 * Feeds whole command lines through the splitter and the option parser and checks which settings,
 * target and messages come out. Parse is the common path: it splits the line, resets the option
 * state, runs MainParseOptions and, only if that succeeds, asks FirstNonOption for the target.
 * Everything is copied into a Parsed before the argument vector is freed. Help ends the process,
 * so those lines run in a child.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/app/command_line.h"
#include "native/app/options.h"
#include "native/app/program_state.h"
#include "native/env/env.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

// A null pointer becomes a visible word, which keeps an option that was not given apart from one
// given with empty text.
std::u16string Text(const WCHAR* s) { return s == nullptr ? u"(none)" : std::u16string(s); }

// The fields keep their defaults if the line cannot be split, so such a case fails on ok. After a
// failed parse target stays empty, which differs from the "(none)" of a successful parse without a
// target.
struct Parsed {
  bool ok = false;
  std::u16string scriptPath;
  bool scriptGiven = false;
  bool erase = false;
  std::u16string target;
  std::string screen;   // the parser's diagnostics
};

class MainParseOptionsTest : public AttachedMachineTest {
 protected:
  Parsed Parse(const std::u16string& line) {
    Parsed p;
    int32_t count = 0;
    WCHAR** vector = SplitCommandLine(line.c_str(), &count);
    EXPECT_NE(vector, nullptr);
    if (vector == nullptr) return p;
    MainContext context = {};
    // The reset has to come before each parse, since the scan's position would otherwise carry
    // over from the line before.
    ResetOptionState(&context);
    // The mark is taken after splitting, so that screen holds the parser's messages alone.
    size_t mark = ScreenMark();
    p.ok = MainParseOptions(&context, count, vector);
    p.screen = ScreenSince(mark);
    // The settings are read even after a failure, because options ahead of the failing one remain
    // in force.
    p.scriptPath = Text(context.ScriptPath);
    p.scriptGiven = context.ScriptGiven != 0;
    p.erase = context.EraseRewritable != 0;
    // The target is looked up only after a complete scan. A line that failed has no meaningful
    // first non-option.
    if (p.ok) p.target = Text(FirstNonOption(&context, count, vector));
    // The paths and the target may point into this vector, so it is freed only after they have
    // been copied.
    EnvMemFree(ENV_HEAP_DEFAULT, vector);
    return p;
  }
};

TEST_F(MainParseOptionsTest, AcceptedCommandLines) {
  // The erase column follows qb and b, whether written in full or as a prefix. In the line with
  // two dashes, --write_files=x is no longer an option but becomes the target, and so no script
  // path is set.
  const struct {
    std::u16string line;
    std::u16string scriptPath;
    bool erase;
    std::u16string target;
  } cases[] = {
      {u"SORQUENT --qb --write_files=C:\\backup_script.xml E:", u"C:\\backup_script.xml", true, u"E:"},
      {u"sorquent --qb --write_files=\"C:\\backup_script.xml\"", u"C:\\backup_script.xml", true, u"(none)"},
      // Permutation: the target may stand anywhere; a second non-option is ignored.
      {u"sorquent E: --qb --write_files=x", u"x", true, u"E:"},
      {u"sorquent --qb --write_files=x E: F:", u"x", true, u"E:"},
      // The argument as the next word, and a unique prefix.
      {u"sorquent --write_files x.xml E:", u"x.xml", false, u"E:"},
      {u"sorquent --write_f=x.xml E:", u"x.xml", false, u"E:"},
      {u"sorquent --b --write_files=x", u"x", true, u"(none)"},  // exact match wins over bc
      {u"sorquent --q --write_files=x", u"x", true, u"(none)"},  // prefix of qb
      // Accepted without effect.
      {u"sorquent --vid=ABC --write_iso=x --read_iso=y --close_last_track --close_last_ses --write_files=s E:",
       u"s", false, u"E:"},
      {u"sorquent --vid ABC --close_last_t --close_last_s --write_files=s", u"s", false, u"(none)"},
      // Two dashes end the options; a lone dash is an ordinary argument.
      {u"sorquent --qb -- --write_files=x", u"(none)", true, u"--write_files=x"},
      {u"sorquent - --qb", u"(none)", true, u"-"},
      // The last write_files wins.
      {u"sorquent --write_files=a --write_files=b", u"b", false, u"(none)"},
      // A program name alone, or nothing at all, parses nothing.
      {u"sorquent", u"(none)", false, u"(none)"},
      {u"", u"(none)", false, u"(none)"},
      {u"sorquent E:", u"(none)", false, u"E:"},
  };
  for (const auto& c : cases) {
    const std::string name(c.line.begin(), c.line.end());
    Parsed p = Parse(c.line);
    EXPECT_TRUE(p.ok) << name << "\n" << p.screen;
    EXPECT_EQ(p.scriptPath, c.scriptPath) << name;
    // The flag must agree with the path: it is set exactly when write_files was accepted.
    EXPECT_EQ(p.scriptGiven, c.scriptPath != u"(none)") << name;
    EXPECT_EQ(p.erase, c.erase) << name;
    EXPECT_EQ(p.target, c.target) << name;
    EXPECT_EQ(p.screen, "") << name;
  }
}

TEST_F(MainParseOptionsTest, FailingOptionsStopWithTheParsersOwnWords) {
  // An option cut short fails only if several names begin with it. --write fits write_iso and
  // write_files, while --write_f fits one name and is accepted in the test above. The message
  // repeats the word as typed, with its value, as in '--w=x'.
  const struct {
    std::u16string line;
    std::string screen;
  } cases[] = {
      {u"sorquent --w=x",
       "sorquent: option '--w=x' is ambiguous; possibilities: '--write_iso' '--write_files'\n"},
      {u"sorquent --write",
       "sorquent: option '--write' is ambiguous; possibilities: '--write_iso' '--write_files'\n"},
      {u"sorquent --close",
       "sorquent: option '--close' is ambiguous; possibilities: '--close_last_track' '--close_last_ses'\n"},
      {u"sorquent --close_last_",
       "sorquent: option '--close_last_' is ambiguous; possibilities: '--close_last_track' "
       "'--close_last_ses'\n"},
      {u"sorquent --c",
       "sorquent: option '--c' is ambiguous; possibilities: '--close_last_track' '--close_last_ses'\n"},
      {u"sorquent --foo", "sorquent: unrecognized option '--foo'\n"},
      {u"sorquent -qb", "sorquent: invalid option -- 'q'\n"},
      {u"sorquent --qb=1", "sorquent: option '--qb' doesn't allow an argument\n"},
      {u"sorquent --write_files", "sorquent: option '--write_files' requires an argument\n"},
      {u"sorquent E: --write_files", "sorquent: option '--write_files' requires an argument\n"},
      // Listed but not handled: the parser says nothing.
      {u"sorquent -V", ""},
      {u"sorquent --bc=1", ""},
      {u"sorquent --speed 4", ""},
      {u"sorquent --bc x", ""},
  };
  for (const auto& c : cases) {
    const std::string name(c.line.begin(), c.line.end());
    Parsed p = Parse(c.line);
    EXPECT_FALSE(p.ok) << name;
    EXPECT_EQ(p.screen, c.screen) << name;
  }
}

TEST_F(MainParseOptionsTest, OptionsBeforeTheFailingOneAreStored) {
  // The scan stops at --speed. The path and the erase setting come from the two options before it,
  // and the --b behind it is not reached.
  Parsed p = Parse(u"sorquent --write_files=C:\\s.xml --qb --speed 4 --b");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.scriptPath, u"C:\\s.xml");
  EXPECT_TRUE(p.scriptGiven);
  EXPECT_TRUE(p.erase);

  p = Parse(u"sorquent --bogus --write_files=C:\\s.xml");
  EXPECT_FALSE(p.ok);
  EXPECT_EQ(p.scriptPath, u"(none)") << "nothing after the failing option takes effect";
}

TEST_F(MainParseOptionsTest, NonAsciiArgumentsKeepTheirText) {
  Parsed p = Parse(u"sorquent --write_files=C:\\d\u00E9j\u00E0\u20AC\u0416.xml \u00C4:");
  // The assertion stops the test here, since a failed parse would leave no target to compare. The
  // Cyrillic letter beside the accented ones shows that the text is not squeezed through a Western
  // code page.
  ASSERT_TRUE(p.ok) << p.screen;
  EXPECT_EQ(p.scriptPath, u"C:\\d\u00E9j\u00E0\u20AC\u0416.xml");
  EXPECT_EQ(p.target, u"\u00C4:");
}

TEST_F(MainParseOptionsTest, EachParseStartsAfresh) {
  // A failure inside a group of short options must not leak into the next scan.
  EXPECT_FALSE(Parse(u"sorquent -qb").ok);
  Parsed p = Parse(u"sorquent --qb E:");
  EXPECT_TRUE(p.ok) << p.screen;
  EXPECT_EQ(p.target, u"E:");
}

TEST_F(MainParseOptionsTest, HelpEndsTheProcessAtOnce) {
  // The last line gives write_files first, so help ends the process even after another option was
  // stored.
  for (const char16_t* line : {u"sorquent --help", u"sorquent --he", u"sorquent --h", u"sorquent --?",
                               u"sorquent --write_files=x --h"}) {
    // The child prints a line only if Parse comes back. Its absence from the output, together with
    // status 0, shows that the process ended inside the parser and not after it.
    ntsim::NativeResult r = ntsim::RunNativeProcess([&] {
      Parse(line);
      EnvPrintf("parse returned\n");
    });
    EXPECT_EQ(r.exitCode, 0) << std::string(line, line + 16);
    EXPECT_TRUE(r.terminated);
    EXPECT_EQ(r.ntStatus, 0u);
    EXPECT_EQ(r.out.find("parse returned"), std::string::npos);
  }
}

}  // namespace
