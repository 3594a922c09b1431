// The configuration and language files: line, key, value and field rules, the language
// choice at start-up, and the default tree installed with the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "frontend/configs.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/sysutils.h"
#include "tests/frontend/memory_config_files.h"

namespace {

const std::string kApp = "C:\\Program Files\\Pelquin";
const std::string kGeneral = kApp + "\\configs\\general.cfg";
const std::string kEnglish = kApp + "\\configs\\English\\language.cfg";

class ConfigsTest : public testing::Test {
 protected:
  // The settings are globals shared by all tests, so they are reset here to keep one test's
  // language or sizes out of the next. Index 0 with the name "English" makes kEnglish the current
  // language file.
  void SetUp() override {
    AppDir = kApp;
    ConfigsDir = kApp + "\\configs\\";
    Languages = {};
    Languages[0] = "English";
    LanguageIndex = 0;
    CDSize = 650, DVDSize = 1950, DualDVDSize = 3900;
  }
  MemoryConfigFiles files;
};

TEST_F(ConfigsTest, LineKeyAndValueRules) {
  struct Case {
    const char* name;
    std::string file;
    const char* key;
    const char* value;
    std::string after;  // the file after the lookup; empty: unchanged
  };
  // A result of '%' plus the key means that no value was found. The file grows only if no line has
  // the key: "WaitLabel" without a separator does not count as such a line, but "WaitLabel \t= ="
  // does, with an empty value. Inside a value a run of separators shrinks to its first character,
  // so "a == b" gives "a b" and "a==b" gives "a=b"; a run at the end is dropped. The NUL row
  // passes its length because a plain literal would stop at the NUL.
  const Case cases[] = {
      {"runs of blanks collapse", "WaitLabel   Please   wait\r\n", "WaitLabel", "Please wait", ""},
      {"'=' and TAB after the key", "WaitLabel=\tPlease wait\r\n", "WaitLabel", "Please wait", ""},
      {"key in lower case", "waitlabel Text\r\n", "WaitLabel", "Text", ""},
      {"key alone is no line of it", "WaitLabel\r\n", "WaitLabel", "%WaitLabel", "WaitLabel\r\nWaitLabel\t\r\n"},
      {"only separators", "WaitLabel \t= =\r\n", "WaitLabel", "%WaitLabel", ""},
      {"word, blank and '='", "WaitLabel word =\r\n", "WaitLabel", "word", ""},
      {"blank, two '=' and blank", "K a == b\r\n", "K", "a b", ""},
      {"single '=' between words", "K a=b\r\n", "K", "a=b", ""},
      {"two '=' in a row", "K a==b\r\n", "K", "a=b", ""},
      {"single TAB inside", "K a\tb\r\n", "K", "a\tb", ""},
      {"first line wins, also empty", "WaitLabel\t\r\nWaitLabel\tSecond\r\n", "WaitLabel", "%WaitLabel", ""},
      {"longer key is another key", "GoReBoot2 x\r\n", "GoReBoot", "%GoReBoot", "GoReBoot2 x\r\nGoReBoot\t\r\n"},
      {"colon after the key", "WaitLabel: x\r\n", "WaitLabel", "%WaitLabel", "WaitLabel: x\r\nWaitLabel\t\r\n"},
      {"line shorter than 3", "A=\r\n", "A", "%A", ""},
      {"CR and LF end lines", "X\tone\rY\ttwo\nWaitLabel\tthree", "WaitLabel", "three", ""},
      {"NUL ends the text", std::string("X\tone\r\n\0WaitLabel\tthree", 24), "WaitLabel", "%WaitLabel",
       "X\tone\r\nWaitLabel\t\r\n"},
      {"other lines kept", "; note\r\n\r\nOther  x\n", "Key", "%Key", "; note\r\n\r\nOther  x\r\nKey\t\r\n"},
  };
  for (const Case& c : cases) {
    files.Put(kEnglish, c.file);
    EXPECT_EQ(GetLanguageText(c.key), c.value) << c.name;
    // An appended line also brings the rest into shape: a last line ending in a bare LF gets CR
    // LF, and text from a NUL onwards is lost.
    EXPECT_EQ(files.Get(kEnglish), c.after.empty() ? c.file : c.after) << c.name;
  }
}

TEST_F(ConfigsTest, AKeyAppendedOnceShowsAsPercentOnEveryLaterLookup) {
  files.Put(kEnglish, "WaitLabel\r\n");
  EXPECT_EQ(GetLanguageText("WaitLabel"), "%WaitLabel");
  // The count is taken after the first lookup has appended its line. That line has a separator, so
  // the second lookup finds it, empty, and has no reason to write.
  const int writes = files.writes;
  EXPECT_EQ(GetLanguageText("WaitLabel"), "%WaitLabel");
  EXPECT_EQ(files.writes, writes);
  EXPECT_EQ(files.Get(kEnglish), "WaitLabel\r\nWaitLabel\t\r\n");
}

TEST_F(ConfigsTest, WritingReplacesTheFirstLineOrAppendsAndCreatesTheFile) {
  const std::string path = kApp + "\\configs\\x.cfg";
  EXPECT_TRUE(WriteCfgValue(path, "CDSize", "700"));
  EXPECT_EQ(files.Get(path), "CDSize\t700\r\n");
  // The key matches in any case, so "cdsize=650" is the line replaced, and it takes the caller's
  // spelling and a TAB. The later "CDSize 800" stays but is shadowed, as the read below shows. The
  // unended last line gains CR LF.
  files.Put(path, "a 1\r\ncdsize=650\r\nCDSize 800\r\nb 2");
  EXPECT_TRUE(WriteCfgValue(path, "CDSize", "900"));
  EXPECT_EQ(files.Get(path), "a 1\r\nCDSize\t900\r\nCDSize 800\r\nb 2\r\n");
  EXPECT_EQ(ReadCfgValue(path, "CDSize"), "900");
}

TEST_F(ConfigsTest, FieldsAndKeyPositions) {
  struct Field {
    const char* text;
    int n;
    const char* field;
  };
  // Here each single separator ends a field, with no collapsing: "a  b" has an empty field 2
  // between its blanks, and b is field 3. An empty or absent field n reads as "%n".
  const Field fields[] = {
      {"English (United States)", 1, "English"}, {"German:de", 1, "German"}, {"German:de", 2, "de"},
      {"word", 1, "word"},  {"", 1, "%1"},  {"a  b", 2, "%2"},  {"a  b", 3, "b"},  {"a=b\tc", 3, "c"},
      {"a", 2, "%2"},       {":a", 1, "%1"},
  };
  for (const Field& f : fields) EXPECT_EQ(GetCfgField(f.text, f.n), f.field) << f.text << " " << f.n;

  struct Key {
    const char* line;
    int end, start;
  };
  // The end is the position just after the first separator, or the length if there is none: "Key
  // value" gives 4, "Key" gives 3. The start equals it, but is -1 for a line shorter than 3
  // characters. A colon counts as a separator here, though not for IsCfgSeparator below.
  const Key keys[] = {{"Key value", 4, 4}, {"Key:v", 4, 4}, {"Key", 3, 3}, {"Ke", 2, -1}, {"", 0, -1}, {"=ab", 1, 1}};
  for (const Key& k : keys) {
    EXPECT_EQ(GetCfgKeyEnd(k.line), k.end) << k.line;
    EXPECT_EQ(GetCfgValueStart(k.line), k.start) << k.line;
  }
  for (char c : std::string("\t =")) EXPECT_TRUE(IsCfgSeparator(c));
  EXPECT_FALSE(IsCfgSeparator(':'));
  // With nothing but separators to trim, the output argument is left as it was, so a caller must
  // set it beforehand.
  std::string value = "kept";
  TrimCfgValue("", value);
  TrimCfgValue(" \t=", value);
  EXPECT_EQ(value, "kept");
}

// Stands in for the message boxes while it is in scope: it installs itself when built and
// uninstalls itself when destroyed. Texts are collected for the test to check, and each box is
// answered with OK at once.
class ScriptedBoxes : public TDialogs {
 public:
  ScriptedBoxes() { SetDialogs(this); }
  ~ScriptedBoxes() override { SetDialogs(nullptr); }
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    shown.push_back(text);
    EXPECT_EQ(caption, "ZELMORAN System Backup");
    EXPECT_EQ(flags, MB_OK);
    return IDOK;
  }
  bool OpenFile(const std::string&, const std::string&, std::string&) override { return false; }
  std::vector<std::string> shown;
};

TEST_F(ConfigsTest, TheLanguageFolderComesFromGeneralCfg) {
  files.Put(kGeneral, "SelectedLanguage\t1\r\nLanguage\tEnglish (United States)\r\n");
  // The name is cleared so that the "English" seen below can only come from the Language line, cut
  // at its first blank.
  Languages[0].clear();
  SelectLanguage();
  EXPECT_EQ(LanguageIndex, 0);
  EXPECT_EQ(Languages[0], "English");
  EXPECT_EQ(LanguageFilePath(), kEnglish);
  files.Put(kEnglish, "WaitLabel\tPlease wait.\r\n");
  EXPECT_EQ(GetLanguageText("WaitLabel"), "Please wait.");

  files.Put(kGeneral, "SelectedLanguage\t2\r\nLanguage\tGerman:de\r\n");
  SelectLanguage();
  EXPECT_EQ(LanguageFilePath(), kApp + "\\configs\\language.cfg");  // any other number: the empty name

  // The folder name is cut to 20 characters, so A to T remain of the 26 letters.
  files.Put(kGeneral, "SelectedLanguage 1\r\nLanguage ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n");
  SelectLanguage();
  EXPECT_EQ(Languages[0], "ABCDEFGHIJKLMNOPQRST");

  files.Put(kGeneral, "SelectedLanguage 1\r\n");
  SelectLanguage();  // a missing Language names the folder "%Language"
  EXPECT_EQ(LanguageFilePath(), kApp + "\\configs\\%Language\\language.cfg");
  EXPECT_EQ(files.Get(kGeneral), "SelectedLanguage 1\r\nLanguage\t\r\n");
}

TEST_F(ConfigsTest, StartUpFailuresAreConfigurationErrors) {
  struct Case {
    const char* name;
    std::string general;  // empty: no file
    std::string error;
    std::string after;
  };
  // A missing number is reported as '%SelectedLanguage' because the failed lookup returns that
  // text and the conversion to an integer then rejects it. The lookup has already appended the key
  // by then, which is why those rows expect a changed file. The folder rows keep the name from
  // leading out of the configs folder.
  const Case cases[] = {
      {"missing file", "", "'%SelectedLanguage' is not a valid integer value", "SelectedLanguage\t\r\n"},
      {"missing key", "Language\tEnglish\r\n", "'%SelectedLanguage' is not a valid integer value",
       "Language\tEnglish\r\nSelectedLanguage\t\r\n"},
      {"no number", "SelectedLanguage\tone\r\n", "'one' is not a valid integer value", ""},
      {"below the table", "SelectedLanguage\t0\r\n", "SelectedLanguage 0 is not one of 1 to 41", ""},
      {"above the table", "SelectedLanguage\t42\r\n", "SelectedLanguage 42 is not one of 1 to 41", ""},
      {"parent folder", "SelectedLanguage\t1\r\nLanguage\t..\r\n", "Language \"..\" is not a plain folder name", ""},
      {"nested folder", "SelectedLanguage\t1\r\nLanguage\tEn\\..\\..\r\n",
       "Language \"En\\..\\..\" is not a plain folder name", ""},
      {"slash", "SelectedLanguage\t1\r\nLanguage\ta/b\r\n", "Language \"a/b\" is not a plain folder name", ""},
  };
  for (const Case& c : cases) {
    // A new store for each row keeps a line appended by one row out of the next. It hides the
    // fixture's store inside the loop.
    MemoryConfigFiles fresh;
    if (!c.general.empty()) fresh.Put(kGeneral, c.general);
    LanguageIndex = 0;
    Languages[0] = "English";
    ScriptedBoxes boxes;
    EXPECT_FALSE(SelectLanguageAtStartUp()) << c.name;
    // This must stop the test on failure, because the next line indexes the first box.
    ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
    EXPECT_EQ(boxes.shown[0], "Configuration is bad: " + c.error + "\r\nReinstall this software.") << c.name;
    EXPECT_EQ(fresh.Get(kGeneral), c.after.empty() ? c.general : c.after) << c.name;
    EXPECT_EQ(LanguageIndex, 0) << c.name;  // a failed choice changes nothing
    EXPECT_EQ(Languages[0], "English") << c.name;
  }
}

TEST_F(ConfigsTest, FilesThatCannotBeReadOrCreatedFailTheLookup) {
  files.Put(kGeneral, "SelectedLanguage\t1\r\n");
  files.FailReads(kGeneral);
  ScriptedBoxes boxes;
  EXPECT_FALSE(SelectLanguageAtStartUp());
  EXPECT_EQ(boxes.shown.at(0), "Configuration is bad: Access is denied\r\nReinstall this software.");
  // The English file was never put, so the lookup tries to append the key, and it is this write
  // that fails.
  files.FailWrites(kEnglish);  // a language folder that does not exist
  EXPECT_THROW(GetLanguageText("WaitLabel"), Exception);
  // Valid indexes run from 0 to 40, matching the numbers 1 to 41 in general.cfg; one step beyond
  // either end throws.
  LanguageIndex = 41;
  EXPECT_THROW(LanguageFilePath(), Exception);
  LanguageIndex = -1;
  EXPECT_THROW(LanguageFilePath(), Exception);
}

TEST_F(ConfigsTest, MediaSizesKeepTheirValuesFromTheFirstBadOneOn) {
  // Sizes are read and stored one after another: 700 is already in CDSize when "many" throws, and
  // the valid 8000 after it is never stored.
  files.Put(kGeneral, "CDSize\t700\r\nDVDSize\tmany\r\nDualDVDSize\t8000\r\n");
  EXPECT_THROW(ReadMediaSizes(), EConvertError);
  EXPECT_EQ(CDSize, 700);
  EXPECT_EQ(DVDSize, 1950);
  EXPECT_EQ(DualDVDSize, 3900);
  files.Put(kGeneral, "CDSize\t800\r\nDVDSize\t4700\r\nDualDVDSize\t8500\r\n");
  ReadMediaSizes();
  EXPECT_EQ(CDSize, 800);
  EXPECT_EQ(DVDSize, 4700);
  EXPECT_EQ(DualDVDSize, 8500);
}

// Binary mode keeps CR LF as it is on disk, which the line checks below depend on. A file that
// cannot be opened fails the test but still returns an empty string.
std::string HostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

TEST_F(ConfigsTest, TheInstalledTreeHoldsEveryKey) {
  const std::filesystem::path tree = ZEL_DEFAULT_CONFIGS;
  // The installed files are copied into the memory store, so the lookups below work on their real
  // text without touching the disk.
  files.Put(kGeneral, HostFile(tree / "general.cfg"));
  files.Put(kEnglish, HostFile(tree / "English" / "language.cfg"));
  SelectLanguage();
  EXPECT_EQ(LanguageFilePath(), kEnglish);
  ReadMediaSizes();
  EXPECT_EQ(CDSize, 650);
  EXPECT_EQ(DVDSize, 1950);
  EXPECT_EQ(DualDVDSize, 3900);
  for (const std::string& key : LanguageKeys) {
    const std::string text = GetLanguageText(key);
    EXPECT_FALSE(text.empty() || text[0] == '%') << key;
  }
  for (const std::string& key : GeneralKeys) EXPECT_NE(GetGeneralCfgValue(key)[0], '%') << key;
  // This has to come after the lookups above, since a missing key would have been appended and
  // counted as a write.
  EXPECT_EQ(files.writes, 0);  // nothing was missing
  EXPECT_EQ(GetLanguageText("MSRestartFailed"),
            "Windows could not be restarted. The backup will run at the next start of Windows.");
  EXPECT_EQ(GetLanguageText("MSBackupDriveUnknown"),
            "The drive that holds the backup file cannot be told. Do not choose it as a target.");
  EXPECT_EQ(GetLanguageText("MSBadBackupPath"), "The backup file must be given as a full path on a drive.");
  EXPECT_EQ(GetLanguageText("MSRestoreRestartFailed"),
            "Windows could not be restarted. The restore will run at the next start of Windows.");
  // A set drops duplicates, so a key listed twice would bring the size below 55.
  EXPECT_EQ(std::set<std::string>(LanguageKeys.begin(), LanguageKeys.end()).size(), 55u);
  // Every line of the installed files ends with CR LF and names a key the front end reads.
  std::set<std::string> known(LanguageKeys.begin(), LanguageKeys.end());
  std::istringstream lines(HostFile(tree / "English" / "language.cfg"));
  for (std::string line; std::getline(lines, line);) {
    // An empty line must end the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');
    // Stricter than a lookup: the key must match in case and be followed by a TAB. Without a TAB
    // the whole line, with its CR, is looked up and not found.
    EXPECT_TRUE(known.count(line.substr(0, line.find('\t')))) << line;
  }
}

}  // namespace
