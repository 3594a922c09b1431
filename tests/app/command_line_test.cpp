/*
 * Splits command lines with SplitCommandLine and checks both the arguments and the limits at which
 * a line is refused. The tests go through Split, which copies the arguments, frees the vector and
 * reports a refusal by a flag of its own, since a refused line and an empty one both come back
 * without arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/app/command_line.h"
#include "native/env/env.h"
#include "tests/support/attached_machine.h"
#include "tests/support/machine_logs.h"

namespace {

using zeltest::AttachedMachineTest;
using zeltest::ScreenMark;
using zeltest::ScreenSince;

std::vector<std::u16string> Split(const std::u16string& line, bool* refused = nullptr) {
  // The impossible value lets the check below see that a refusal left count untouched.
  int32_t count = -1;
  WCHAR** vector = SplitCommandLine(line.c_str(), &count);
  if (refused != nullptr) *refused = vector == nullptr;
  std::vector<std::u16string> args;
  if (vector == nullptr) {
    EXPECT_EQ(count, -1) << "refused for its length, not for memory";
    return args;
  }
  for (int32_t i = 0; i < count; ++i) args.emplace_back(vector[i]);
  EXPECT_EQ(vector[count], nullptr) << "the vector ends in a null pointer";
  EnvMemFree(ENV_HEAP_DEFAULT, vector);
  return args;
}

// Quotes are dropped without ending a word, so a"b c"d becomes the one argument ab cd.
struct SplitCase {
  std::u16string line;
  std::vector<std::u16string> args;
};

class SplitCommandLineTest : public AttachedMachineTest {};

TEST_F(SplitCommandLineTest, SplitsAsTheSessionManagerEntryIsWritten) {
  const SplitCase cases[] = {
      {u"sorquent --qb --write_files=\"C:\\backup_script.xml\" E:",
       {u"sorquent", u"--qb", u"--write_files=C:\\backup_script.xml", u"E:"}},
      {u"sorquent --write_files=\"C:\\a b.xml\"", {u"sorquent", u"--write_files=C:\\a b.xml"}},
      {u"a\"b c\"d", {u"ab cd"}},
      {u"x \"\" y", {u"x", u"", u"y"}},
      {u"\"\"", {u""}},
      {u"  \t\r\n a \t\t b \r\n", {u"a", u"b"}},
      {u"\"in\tquotes\nkept\"", {u"in\tquotes\nkept"}},
      {u"open\"quote to the end", {u"openquote to the end"}},
      {u"", {}},
      {u"   ", {}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(Split(c.line), c.args) << std::string(c.line.begin(), c.line.end());
  }
}

TEST_F(SplitCommandLineTest, KeepsWithinTheArgumentBlock) {
  // 129 one-letter arguments take 258 characters with their terminators: both limits hold.
  std::u16string line;
  for (int i = 0; i < 129; ++i) line += u"a ";
  // Starting from true proves that Split really reported success.
  bool refused = true;
  EXPECT_EQ(Split(line, &refused).size(), 129u);
  EXPECT_FALSE(refused);

  // With 130 arguments the text takes exactly 260 characters and would still fit, so the number of
  // slots alone causes this refusal.
  Split(line + u"a", &refused);
  EXPECT_TRUE(refused) << "a 130th argument has no slot";

  // One argument of 259 characters and its terminator fill the text exactly.
  std::u16string full(259, u'x');
  EXPECT_EQ(Split(full, &refused).size(), 1u);
  EXPECT_FALSE(refused);
  Split(full + u"x", &refused);
  EXPECT_TRUE(refused) << "261 characters with the terminator do not fit";
  // Here 2 and 259 characters, terminators included, make 261, one too many.
  Split(u"a " + std::u16string(258, u'x'), &refused);
  EXPECT_TRUE(refused) << "the terminators count too";
}

}  // namespace
