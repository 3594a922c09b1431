// The program's configuration files on a simulated machine: what is written reads back, and
// what cannot be opened is an error with the path in its text.
#include <gtest/gtest.h>

#include "frontend/win32_config_files.h"
#include "platform/vcl/sysutils.h"
#include "tests/win32/win32_machine.h"

namespace {

TEST(Win32ConfigFiles, WritesReadsAndTellsWhatIsMissing) {
  win32test::Win32Machine m;
  TWin32ConfigFiles files;
  struct Case {
    std::string bytes;
  };
  const Case cases[] = {{""}, {"SelectedLanguage\t0\r\n"}, {std::string(10000, 'x')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    files.Write("C:\\general.cfg", c.bytes);
    EXPECT_TRUE(files.Exists("c:\\GENERAL.cfg"));
    EXPECT_EQ(files.Read("C:\\general.cfg"), c.bytes);
  }
  EXPECT_FALSE(files.Exists("C:\\missing.cfg"));
  try {
    files.Read("C:\\missing.cfg");
    ADD_FAILURE() << "a missing file was read";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("\"C:\\missing.cfg\""), std::string::npos) << error.what();
  }
  EXPECT_THROW(files.Write("Q:\\general.cfg", "x"), Exception);
}

}  // namespace
