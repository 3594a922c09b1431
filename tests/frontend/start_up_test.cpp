// Pelquin's start-up, run as the program on a machine of its own for each case: the boot-option
// check, the registry import, the language selection, the windows in their order, About modal,
// a wizard and back, Exit. What the played user saw is the program's standard output.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>

#include "tests/frontend/pelquin_install.h"
#include "tests/support/machine_logs.h"

namespace {

using namespace frontendtest;

const char kControl[] = "HKLM\\SYSTEM\\CurrentControlSet\\Control";
const char kProductKey[] = "HKLM\\SOFTWARE\\ZELMORAN\\System Backup";

// The \\r in these box texts is a backslash and a letter: the output shows line breaks in escaped
// form, so a whole message can be searched as one string.
const char kNoGuiBootBox[] =
    "message box \"Zelmoran System Backup\" (error icon): Remove boot option /noguiboot from your boot.ini "
    "file.\\rZelmoran System Backup is not compatible with this option.";
const char kConfigurationBadBox[] =
    "message box \"ZELMORAN System Backup\": Configuration is bad: '%SelectedLanguage' is not a valid integer "
    "value\\r\\nReinstall this software.";
const char kStarted[] = "start window active: \"ZELMORAN System Backup\"; wait window gone";
const char kAllWindows[] = "windows: start window, backup wizard, restore wizard, About window";
const char kNoWindow[] = "windows: none";
// A general.cfg without a SelectedLanguage line. The program then takes the text %SelectedLanguage
// itself for the number, which is why the box quotes it as an invalid integer.
const char kGeneralWithoutLanguageNumber[] = "Language\tEnglish (United States)\r\nCDSize\t650\r\n";

// One run of the program: how the machine is prepared, what the played user does, and what must be
// seen afterwards. An empty actions list just starts the program and closes it.
struct StartCase {
  const char* name;
  std::optional<std::string> startOptions;  // SystemStartOptions; none: the value is missing
  bool registryFile;                        // "dev_spec.reg" in the program folder
  // When set, it replaces the whole file, not single lines of it.
  const char* generalCfg;                   // null: the installation's
  std::vector<std::string> actions;
  int exitStatus;
  // Substrings, not whole lines, so an entry may give just the telling part of a longer line.
  std::vector<std::string> says;   // in this order
  std::vector<std::string> never;  // anywhere
  bool imported;                   // the registry file's values in the machine's registry afterwards
};

// The imported flags pin the order of the start-up. With NOGUIBOOT last the start stops before the
// import, so the values are missing although the file is there; with the bad language number they
// are present, so the import comes before that check. NOGUIBOOT counts only as the last option, in
// either case and with or without a slash. The configuration error still returns 0, while the boot
// option returns 1. Exit ends the process without FrontEndMain returning, hence that text among
// the forbidden ones.
const StartCase kCases[] = {
    {"NOGUIBOOT last stops the start", " NOEXECUTE=OPTIN FASTDETECT NOGUIBOOT", true, nullptr, {}, 1,
     {kNoGuiBootBox, "answered OK", "FrontEndMain returned 1; " + std::string(kNoWindow)}, {"start window"}, false},
    {"noguiboot in small letters last stops it too", "fastdetect /noguiboot", true, nullptr, {}, 1,
     {kNoGuiBootBox, kNoWindow}, {"start window"}, false},
    {"NOGUIBOOT followed by another option", " NOGUIBOOT FASTDETECT", true, nullptr, {}, 0,
     {kStarted, "FrontEndMain returned 0; " + std::string(kAllWindows)}, {"message box"}, true},
    {"no boot options at all", std::nullopt, true, nullptr, {}, 0, {kStarted, kAllWindows}, {"message box"}, true},
    {"no dev_spec.reg", " FASTDETECT", false, nullptr, {}, 0, {kStarted, kAllWindows}, {"message box"}, false},
    {"no SelectedLanguage", std::nullopt, true, kGeneralWithoutLanguageNumber, {}, 0,
     {kConfigurationBadBox, "answered OK", "FrontEndMain returned 0; " + std::string(kNoWindow)},
     {"start window", "wait window"}, true},
    {"About closed by Enter", std::nullopt, true, nullptr, {"about-enter"}, 0,
     {kStarted, "About shown modally: \"About ZELMORAN System Backup\", ZELMORAN System Backup v1.0",
      "About closed by Enter; modal result 1", "start window active again", kAllWindows},
     {"message box"}, true},
    {"About closed by Escape", std::nullopt, true, nullptr, {"about-escape"}, 0,
     {kStarted, "About shown modally", "About closed by Escape; modal result 2", "start window active again", kAllWindows},
     {"message box"}, true},
    {"a wizard and back, twice, nothing destroyed twice", std::nullopt, true, nullptr, {"wizard-back", "wizard-back"}, 0,
     {"wait window shown", kStarted,
      "backup wizard shown: \"Backup Drive or Partitions\", start window hidden",
      "back at the start window, wizard hidden; wait window none", "backup wizard shown",
      "back at the start window, wizard hidden; wait window none", "closing the window shown", kAllWindows},
     {"message box"}, true},
    {"the restore wizard and back", std::nullopt, true, nullptr, {"restore-back"}, 0,
     {kStarted, "restore wizard shown: \"Restore Drive or Partitions\", start window hidden",
      "back at the start window, restore wizard hidden", "closing the window shown", kAllWindows},
     {"message box"}, true},
    {"Exit ends at once", std::nullopt, true, nullptr, {"exit"}, 0, {kStarted, "Exit pressed"},
     {"FrontEndMain returned", "closing the window shown"}, true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartUp : public testing::TestWithParam<StartCase> {};

// Prepares the machine, runs the program once and checks four things: the exit status, the
// expected lines in order, the forbidden texts, and whether the registry import took place.
TEST_P(StartUp, RunsInThePartsOrder) {
  const StartCase& c = GetParam();
  win32test::Win32Machine m;
  InstallPelquin(m, c.registryFile);
  // Written before the program runs, as the check happens at its start. With no value in the case,
  // SystemStartOptions is left as the new machine has it.
  if (c.startOptions) m.SetValue(kControl, "SystemStartOptions", "REG_SZ", {*c.startOptions});
  // Has to follow InstallPelquin, which puts its own general.cfg in place and would otherwise
  // overwrite this one.
  if (c.generalCfg) {
    const std::string text = c.generalCfg;
    m.WriteFile('C', std::string(kInstallFolder) + "\\configs\\general.cfg", std::vector<uint8_t>(text.begin(), text.end()));
  }
  zeltest::RunResult r = RunPelquinUser(m, c.actions);
  EXPECT_EQ(r.exitStatus, c.exitStatus) << r.out;
  size_t from = 0;
  // Each search begins behind the previous hit, so a line that appears only earlier counts as
  // missing. That also lets one text be listed twice: the second "backup wizard shown" must be
  // found after the first return to the start window.
  for (const std::string& line : c.says) {
    const size_t at = r.out.find(line, from);
    EXPECT_NE(at, std::string::npos) << "missing, or out of order: " << line << "\n" << r.out;
    // After a miss the position stays where it was, so the remaining lines are still checked and
    // one gap does not make them all fail.
    if (at != std::string::npos) from = at + line.size();
  }
  // Searched from the beginning of the output, since these texts must not appear at any point.
  for (const std::string& text : c.never) EXPECT_EQ(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  ntsim::RegValue version;
  // GetValue tells whether the value exists, and Version is there only if the registry file was
  // imported; its content does not matter here.
  EXPECT_EQ(m.GetValue(kProductKey, "Version", version), c.imported);
}

// GoogleTest accepts no spaces or punctuation in parameter names, so "Exit ends at once" becomes
// Exit_ends_at_once. The results must be unique, so two cases may not differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Cases, StartUp, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // The cast is needed because isalnum is undefined for negative char values.
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
});

// The registry editor is run by its full path in the Windows folder, with the quoted path of the
// program folder's file, and imports it: what the machine's log shows of it.
TEST(StartUpImport, RunsTheWindowsFoldersEditorOnTheProgramFoldersFile) {
  win32test::Win32Machine m;
  InstallPelquin(m);
  zeltest::RunResult r = RunPelquinUser(m, {});
  ASSERT_EQ(r.exitStatus, 0) << r.out;
  const std::vector<std::string> events = zeltest::MachineEvents(m.Dir());
  EXPECT_GE(zeltest::FindEvent(events, {"win32", "shell", "regedit"}), 0);
  // The colon right after the file name makes sure that the path ends there, and the count shows
  // that the editor read both values.
  EXPECT_GE(zeltest::FindEvent(events, {"regedit", "imported", "C:\\ZELMORAN\\dev_spec.reg:", "2 values"}), 0);
  ntsim::RegValue name;
  ASSERT_TRUE(m.GetValue(kProductKey, "ProductName", name));
  // Checks that the value arrived as a string type and not merely that it exists.
  EXPECT_EQ(name.type, ntsim::kRegSz);
}

}  // namespace
