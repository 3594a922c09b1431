/*
 * Checks the script readers against texts whose result is known. Most tests lay a text in a block
 * of exactly its size, let ReadScript walk it into plain lines and compare those with the expected
 * lines; the walk goes from the opcode to the Parameters, then to options, storage and drives, or
 * to header and mappings. The texts come from the writers, by way of RoundTripJobs, or from small
 * tag builders that are joined by hand to get orders and names the writers would not give. The
 * remaining tests call single readers to check positions, numbers, cut elements and refused
 * arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "tests/script/script_test_util.h"

using scrtest::Bytes;
using scrtest::ExactText;
using scrtest::FsNode;
using scrtest::Job;
using scrtest::ReadScript;
using zeltest::Utf16Bytes;
using scrtest::Z;

namespace {

// Turns each '~' into a NUL unit and walks the result. The temporary block lives until the end of
// the full expression, so the span stays valid during the walk, and the returned string owns its
// characters.
std::string Read(const std::u16string& text) { return ReadScript(ExactText(Utf16Bytes(Z(text))).Span()); }

// Pieces of hand-made scripts ('~' is a NUL unit).
std::u16string Op(const std::u16string& kind) { return u"<Opcode Opcode = \"" + kind + u"\" >\n~</Opcode >\n~"; }
// The start and end tags are separate pieces, so that a row can leave the element open, put
// children in it or close it under another name.
const std::u16string P0 = u"<Parameters >\n~";
const std::u16string P1 = u"</Parameters >\n~";
// Here the element name and the attribute names carry a NUL inside the tag, and so do the number
// values. The readers insist on it for this element: the rows with a plain Options or DriveLetter
// expect a failure, while Opcode is accepted with or without its NUL.
const std::u16string kOptions =
    u"<Options~ DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" CreateResque~ = \"0~\" >\n~</Options~ >\n~";
// Callers end the attributes with a blank, which becomes the blank before '>'.
std::u16string Options(const std::u16string& attributes) {
  return u"<Options~ " + attributes + u">\n~</Options~ >\n~";
}
const std::u16string S0 = u"<Storage >\n~";
const std::u16string S1 = u"</Storage >\n~";
// Children go between the two tags. With a Directory child the walk prints 1 after the drive
// letter, without children 0.
std::u16string Logdrive(const std::u16string& letter, const std::u16string& children = u"") {
  return u"<Logdrive DriveLetter = \"" + letter + u"\" >\n~" + children + u"</Logdrive >\n~";
}
// The element name is a parameter, its '~' included, so that rows can vary the case and drop the
// NUL. The same spelling goes into the end tag.
std::u16string Phys(const std::u16string& element, const std::u16string& name) {
  return u"<" + element + u" Name~ = \"" + name + u"\" >\n~</" + element + u" >\n~";
}
std::u16string Header(const std::u16string& attributes) { return u"<Header " + attributes + u">\n~</Header >\n~"; }
// PartitionRestore reads back as type 2, which is the number at the end of the header lines
// expected below.
const std::u16string kHeader = Header(u"Path = \"E:\\b.xbk\" Type = \"PartitionRestore\" ");
std::u16string Mapping(const std::u16string& from, const std::u16string& to) {
  return u"<LogDriveMapping BackupDriveName = \"" + from + u"\" DriveName = \"" + to + u"\" >\n~</LogDriveMapping >\n~";
}
// Leaves Parameters open: a row adds its Storage and closes with P1. It is built from P0 and
// kOptions and has to stay below them, because the globals of one file are initialised in the
// order of their definitions.
const std::u16string kPartitionStart = Op(u"PartitionBackup") + P0 + kOptions;
// What the walk prints for kPartitionStart: opcode 2, then drive, erase flag, backup name, rescue
// flag and rescue drive. The two absent strings show as ''.
const std::string kOptionsRead = "opcode 2\noptions 'E:\\' 0 '' 0 ''\n";

// Jobs for the writers, covering the four opcodes. One Job is changed and pushed again, and
// push_back copies it, so a field that is not reset carries over to the next entry. Other tests
// pick entries 0 and 2 by index, so new jobs belong at the end.
std::vector<Job> RoundTripJobs() {
  std::vector<Job> jobs;
  Job partition;
  partition.opcode = u"PartitionBackup";
  partition.drive = u"E:\\";
  partition.rescue = 1;
  partition.rescueDrive = u"F:\\";
  partition.logicalDrives = {u"C:\\", u"D:\\"};
  jobs.push_back(partition);

  // A flag other than 0 or 1: the expected text has 1 here, since Describe reduces a nonzero erase
  // to 1. The rescue of -1 further down is treated the same way.
  partition.erase = 7;
  partition.backupName = u"Weekly backup";
  partition.rescue = 0;
  partition.rescueDrive.clear();
  partition.logicalDrives = {u"C:\\"};
  jobs.push_back(partition);

  partition.backupName = u"Sicherung \u00C4\u00D6\u00DC";
  partition.rescue = -1;
  partition.rescueDrive = Z(u"G:\\~~");  // counted past its text: read back with the padding
  jobs.push_back(partition);

  Job whole;
  whole.opcode = u"PhysDriveBackup";
  whole.drive = u"E:\\";
  // The second name is the beginning of the third, so a name cut short by one unit would still
  // look valid and only the comparison of the whole text shows it.
  whole.physDrives = {u"Hard Disk 0", u"Hard Disk 1", u"Hard Disk 12"};
  jobs.push_back(whole);

  Job files;
  files.opcode = u"FileBackup";
  files.drive = u"E:\\";
  files.backupName = u"docs";
  files.logicalDrives = {u"C:\\", u"D:\\", u"F:\\"};
  const FsNode link{BkScrFSObjectLink, u"current", u"C:\\Users\\me\\v2", {}};
  const FsNode inner{BkScrFSObjectDirectory, u"v2", u"", {{BkScrFSObjectFile, u"a b.txt", u"", {}}}};
  const FsNode emptyDir{BkScrFSObjectDirectory, u"empty", u"", {}};
  files.roots = {
      {BkScrFSObjectDirectory, u"C:\\", u"", {{BkScrFSObjectDirectory, u"Users", u"", {inner, link, emptyDir}},
                                              {BkScrFSObjectFile, u"boot.ini", u"", {}}}},
      {BkScrFSObjectDirectory, u"D:\\", u"", {}},
  };
  jobs.push_back(files);

  Job restore;
  restore.opcode = u"Restore";
  restore.path = u"E:\\BackupData.001.xbk";
  restore.type = 2;
  restore.mappings = {{u"C:\\", u"D:\\"}};
  jobs.push_back(restore);
  restore.type = 1;
  // A backup name may be mapped to itself, and physical disk names are mapped in the same way as
  // drive letters.
  restore.mappings = {{u"C:\\", u"D:\\"}, {u"Hard Disk 0", u"Hard Disk 1"}, {u"E:\\", u"E:\\"}};
  jobs.push_back(restore);
  // Type 3 is expected back as 2, and without mappings the header line is the last one.
  restore.type = 3;
  restore.mappings.clear();
  jobs.push_back(restore);
  return jobs;
}

// The expected text comes from the Job itself and not from the written bytes, so an error in a
// writer shows up as well as one in a reader.
TEST(ScriptRead, EveryWrittenScriptReadsBack) {
  for (const Job& job : RoundTripJobs()) {
    const std::string expected = scrtest::Describe(job);
    SCOPED_TRACE(expected);
    const ExactText text(scrtest::WriteJob(job));
    EXPECT_EQ(ReadScript(text.Span()), expected);
  }
}

// Strings handed back point into the caller's text; nothing is copied.
TEST(ScriptRead, StringsPointIntoTheText) {
  // The tests below count units by hand from this text, so a change to the tag builders moves the
  // offsets.
  const std::u16string script = Z(kPartitionStart + S0 + Logdrive(u"C:\\") + S1 + P1);
  const ExactText text(Utf16Bytes(script));
  const ScrSpan span = text.Span();
  const char16_t *parameters, *options, *storage, *drive, *value;
  uint32_t bytes;
  ASSERT_TRUE(BkScrGetOpcode(span, &value, &bytes));
  // The 18 units of <Opcode Opcode = " come before the value. Its size is given in bytes, 15
  // letters making 30, whereas the Count of a ScrString is in units.
  EXPECT_EQ(value, span.Start + 18);
  EXPECT_EQ(bytes, 30u);
  ASSERT_TRUE(BkScrGetParameters(span, &parameters));
  // 18 + 15 units to the end of the value, 5 for the quote, blank, '>', line feed and NUL, and 12
  // for the end tag with its line feed and NUL make 50.
  EXPECT_EQ(parameters, span.Start + 50);
  ASSERT_TRUE(BkScrGetOptionsTag(span, parameters, &options));
  // The Parameters start tag takes 15 units with its line feed and NUL: 50 + 15 = 65.
  EXPECT_EQ(options, span.Start + 65);
  BkScrOptions o{};
  ASSERT_TRUE(BkScrGetOptions(span, options, &o));
  // The start tag up to the opening quote is 26 units, counting the NULs after Options and
  // DriveLetter.
  EXPECT_EQ(o.DriveLetter.Buffer, span.Start + 65 + 26);
  EXPECT_EQ(o.DriveLetter.Count, 3u);
  ASSERT_TRUE(BkScrGetStorage(span, parameters, &storage));
  ASSERT_TRUE(BkScrGetFirstLogicalDrive(span, storage, &drive));
  EXPECT_EQ(*drive, u'<');
  // The same variable is input and output, as in the loops of the walk. The script has a single
  // drive, so the search ends at the Storage end tag.
  EXPECT_FALSE(BkScrGetNextLogicalDrive(span, drive, &drive));
}

// One hand-made script: what names it in a failure message, text is the script with '~' for NUL,
// and read is the complete output of the walk.
struct Row {
  const char* what;
  std::u16string text;
  std::string read;
};

// Pins down how strictly each reader matches. A shortened Op passes as Opcode but the longer
// Opcodes does not, whereas Parameters2 and Storage2 pass in spite of the extra character. An end
// tag may differ from its start tag in case but not in letters or length. The attributes of
// Options, Header and the mappings are expected in a fixed order.
TEST(ScriptRead, EdgeCases) {
  // The lines read before a failure stay in the output, so a row also fixes which reader stops the
  // walk. A missing Storage gives "no storage" and not a failure, and a sibling of another kind
  // ends a list silently: after a PhysDrive, the second Logdrive is no longer reported.
  const Row rows[] = {
      // Opcode element and value.
      {"first tag Op passes as Opcode", u"<Op Opcode = \"Restore\" >\n~</Op >\n~" + P0 + kHeader + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      {"attribute Op passes as Opcode", u"<Opcode Op = \"Restore\" >\n~</Opcode >\n~" + P0 + kHeader + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      {"Opcode name with its NUL", u"<Opcode~ Opcode~ = \"Restore\" >\n~</Opcode~ >\n~" + P0 + kHeader + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      {"longer element name", u"<Opcodes Opcode = \"Restore\" >\n~</Opcodes >\n~" + P0 + P1, "fail BkScrGetOpcode\n"},
      {"Opcode without attribute", u"<Opcode >\n~</Opcode >\n~" + P0 + P1, "fail BkScrGetOpcode\n"},
      {"Opcode without end tag", u"<Opcode Opcode = \"Restore\" >\n~" + P0 + kHeader + P1, "fail BkScrGetOpcode\n"},
      {"value P", Op(u"P") + P0 + kOptions + P1, kOptionsRead + "no storage\n"},
      {"value ph", Op(u"ph") + P0 + kOptions + S0 + Phys(u"PhysDrive~", u"Hard Disk 0") + S1 + P1,
       "opcode 3\noptions 'E:\\' 0 '' 0 ''\nphysdrive 'Hard Disk 0'\n"},
      {"empty value", Op(u"") + P0 + kOptions + P1, "opcode 1\noptions 'E:\\' 0 '' 0 ''\nno storage\n"},
      {"value Restores", Op(u"Restores") + P0 + kHeader + P1, "opcode -1\n"},
      {"unterminated value", u"<Opcode Opcode = \"Restore", "fail BkScrGetOpcode\n"},
      {"not a script", u"just some text, no tags at all", "fail BkScrGetOpcode\n"},
      {"empty text", u"", "fail BkScrGetOpcode\n"},
      // Parameters.
      {"no Parameters", Op(u"Restore"), "opcode 4\nfail BkScrGetParameters\n"},
      {"Parameters first", P0 + Op(u"Restore") + kHeader + P1, "fail BkScrGetOpcode\n"},
      {"Parameters without end tag", Op(u"Restore") + P0 + kHeader, "opcode 4\nfail BkScrGetParameters\n"},
      {"Parameters2 passes", Op(u"Restore") + u"<Parameters2 >\n~" + kHeader + u"</Parameters2 >\n~",
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      {"no NUL after the last tag end", Op(u"Restore") + P0 + kHeader + u"</Parameters >",
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      // Options.
      {"Storage before Options", Op(u"PartitionBackup") + P0 + S0 + S1 + kOptions + P1,
       "opcode 2\nfail BkScrGetOptionsTag\n"},
      {"Options without its NUL",
       Op(u"PartitionBackup") + P0 + u"<Options DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" >\n~</Options >\n~" + P1,
       "opcode 2\nfail BkScrGetOptionsTag\n"},
      {"only DriveLetter and EraseMedia",
       Op(u"PartitionBackup") + P0 + Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"1~\" ") + P1,
       "opcode 2\noptions 'E:\\' 1 '' 0 ''\nno storage\n"},
      {"DriveLetter without its NUL",
       Op(u"PartitionBackup") + P0 + Options(u"DriveLetter = \"E:\\\" EraseMedia~ = \"1~\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      {"EraseMedia missing",
       Op(u"PartitionBackup") + P0 + Options(u"DriveLetter~ = \"E:\\\" CreateResque~ = \"1~\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      {"EraseMedia and DriveLetter swapped",
       Op(u"PartitionBackup") + P0 + Options(u"EraseMedia~ = \"1~\" DriveLetter~ = \"E:\\\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      {"BackupName not followed by CreateResque",
       Op(u"PartitionBackup") + P0 + Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" BackupName~ = \"x\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      {"BackupName and CreateResque",
       Op(u"PartitionBackup") + P0 +
           Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" BackupName~ = \"Mon\" CreateResque~ = \"1~\" ") + P1,
       "opcode 2\noptions 'E:\\' 0 'Mon' 1 ''\nno storage\n"},
      {"third attribute neither BackupName nor CreateResque",
       Op(u"PartitionBackup") + P0 + Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" Other~ = \"1\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      {"attribute after CreateResque is not ResqueDriveLetter",
       Op(u"PartitionBackup") + P0 +
           Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" CreateResque~ = \"1~\" Resque~ = \"F:\\\" ") + P1,
       "opcode 2\noptions 'E:\\' 0 '' 1 ''\nno storage\n"},
      {"ResqueDriveLetter without CreateResque",
       Op(u"PartitionBackup") + P0 +
           Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" ResqueDriveLetter~ = \"F:\\\" ") + P1,
       "opcode 2\nfail BkScrGetOptions\n"},
      // Storage and drives.
      {"no Storage", kPartitionStart + P1, kOptionsRead + "no storage\n"},
      {"Storage2 passes as Storage", kPartitionStart + u"<Storage2 >\n~" + Logdrive(u"C:\\") + u"</Storage2 >\n~" + P1,
       kOptionsRead + "logdrive 'C:\\' 0\n"},
      {"Storage closed by Storagx", kPartitionStart + S0 + Logdrive(u"C:\\") + u"</Storagx >\n~" + P1,
       kOptionsRead + "no storage\n"},
      {"Storage closed by Storages", kPartitionStart + S0 + Logdrive(u"C:\\") + u"</Storages >\n~" + P1,
       kOptionsRead + "no storage\n"},
      {"end tag in another case", kPartitionStart + S0 + Logdrive(u"C:\\") + u"</STORAGE >\n~" + P1,
       kOptionsRead + "logdrive 'C:\\' 0\n"},
      {"Logdrive closed by another name",
       kPartitionStart + S0 + u"<Logdrive DriveLetter = \"C:\\\" >\n~</Logdrivx >\n~" + S1 + P1, kOptionsRead},
      {"Logdrive attribute of another name",
       kPartitionStart + S0 + u"<Logdrive Drive = \"C:\\\" >\n~</Logdrive >\n~" + S1 + P1,
       kOptionsRead + "fail BkScrParseLogicalDrive\n"},
      {"a Storage child of another kind ends the list",
       kPartitionStart + S0 + Logdrive(u"C:\\") + Phys(u"PhysDrive~", u"x") + Logdrive(u"D:\\") + S1 + P1,
       kOptionsRead + "logdrive 'C:\\' 0\n"},
      {"first PhysDrive in lower case is not found",
       Op(u"PhysDriveBackup") + P0 + kOptions + S0 + Phys(u"physdrive~", u"Hard Disk 0") + S1 + P1,
       "opcode 3\noptions 'E:\\' 0 '' 0 ''\n"},
      {"later PhysDrive in any case",
       Op(u"PhysDriveBackup") + P0 + kOptions + S0 + Phys(u"PhysDrive~", u"Hard Disk 0") +
           Phys(u"PHYSDRIVE~", u"Hard Disk 1") + Phys(u"physDrive~", u"Hard Disk 2") + S1 + P1,
       "opcode 3\noptions 'E:\\' 0 '' 0 ''\nphysdrive 'Hard Disk 0'\nphysdrive 'Hard Disk 1'\nphysdrive 'Hard Disk 2'\n"},
      {"PhysDrive without its NUL", Op(u"PhysDriveBackup") + P0 + kOptions + S0 + Phys(u"PhysDrive", u"x") + S1 + P1,
       "opcode 3\noptions 'E:\\' 0 '' 0 ''\n"},
      {"PhysDrive Name without its NUL",
       Op(u"PhysDriveBackup") + P0 + kOptions + S0 + u"<PhysDrive~ Name = \"x\" >\n~</PhysDrive~ >\n~" + S1 + P1,
       "opcode 3\noptions 'E:\\' 0 '' 0 ''\nfail BkScrParsePhysDrive\n"},
      // File objects.
      {"Logdrive with a Directory child",
       Op(u"FileBackup") + P0 + kOptions + S0 +
           Logdrive(u"C:\\", u"<Directory Name = \"C:\\\" >\n~<File Name = \"a\" >\n~</File >\n~</Directory >\n~") + S1 +
           P1,
       "opcode 1\noptions 'E:\\' 0 '' 0 ''\nlogdrive 'C:\\' 1\n  obj 1 'a'\n"},
      {"Link without Target",
       Op(u"FileBackup") + P0 + kOptions + S0 +
           Logdrive(u"C:\\", u"<Directory Name = \"C:\\\" >\n~<Link Name = \"a\" >\n~</Link >\n~</Directory >\n~") + S1 +
           P1,
       "opcode 1\noptions 'E:\\' 0 '' 0 ''\nlogdrive 'C:\\' 1\nfail BkScrParseFSObject\n"},
      {"File with a second attribute",
       Op(u"FileBackup") + P0 + kOptions + S0 +
           Logdrive(u"C:\\", u"<Directory Name = \"C:\\\" >\n~<File Name = \"a\" Target = \"b\" >\n~</File >\n~"
                             u"</Directory >\n~") +
           S1 + P1,
       "opcode 1\noptions 'E:\\' 0 '' 0 ''\nlogdrive 'C:\\' 1\n  obj 1 'a'\n"},
      {"object of another kind ends the list",
       Op(u"FileBackup") + P0 + kOptions + S0 +
           Logdrive(u"C:\\", u"<Directory Name = \"C:\\\" >\n~<File Name = \"a\" >\n~</File >\n~"
                             u"<Device Name = \"b\" >\n~</Device >\n~<File Name = \"c\" >\n~</File >\n~</Directory >\n~") +
           S1 + P1,
       "opcode 1\noptions 'E:\\' 0 '' 0 ''\nlogdrive 'C:\\' 1\n  obj 1 'a'\n"},
      // Restore.
      {"FileRestore", Op(u"Restore") + P0 + Header(u"Path = \"E:\\b.xbk\" Type = \"FileRestore\" ") + P1,
       "opcode 4\nheader 'E:\\b.xbk' 1\n"},
      {"Type in another case", Op(u"Restore") + P0 + Header(u"Path = \"E:\\b.xbk\" Type = \"filerestore\" ") + P1,
       "opcode 4\nheader 'E:\\b.xbk' 1\n"},
      {"Type that begins with PartitionRestore",
       Op(u"Restore") + P0 + Header(u"Path = \"E:\\b.xbk\" Type = \"PartitionRestore2\" ") + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
      {"Type of another value", Op(u"Restore") + P0 + Header(u"Path = \"E:\\b.xbk\" Type = \"Partition\" ") + P1,
       "opcode 4\nfail RsScrParseHeader\n"},
      {"Type before Path", Op(u"Restore") + P0 + Header(u"Type = \"FileRestore\" Path = \"E:\\b.xbk\" ") + P1,
       "opcode 4\nfail RsScrParseHeader\n"},
      {"Header without Type", Op(u"Restore") + P0 + Header(u"Path = \"E:\\b.xbk\" ") + P1,
       "opcode 4\nfail RsScrParseHeader\n"},
      {"Header after a mapping", Op(u"Restore") + P0 + Mapping(u"C:\\", u"D:\\") + kHeader + P1,
       "opcode 4\nfail RsScrGetHeader\n"},
      {"mapping attributes swapped",
       Op(u"Restore") + P0 + kHeader +
           u"<LogDriveMapping DriveName = \"D:\\\" BackupDriveName = \"C:\\\" >\n~</LogDriveMapping >\n~" + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\nfail RsScrParseMapping\n"},
      {"mapping with an empty value", Op(u"Restore") + P0 + kHeader + Mapping(u"C:\\", u"") + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\nmap 'C:\\' ''\n"},
      {"written by hand: tabs, CR LF, no blanks, no NUL units",
       u"<Opcode\tOpcode=\"Restore\">\r\n</Opcode>\r\n<Parameters>\r\n"
       u"<Header Path=\"E:\\b.xbk\"\tType=\"FileRestore\"></Header>\r\n"
       u"<LogDriveMapping BackupDriveName=\"C:\\\" DriveName=\"D:\\\"></LogDriveMapping>\r\n</Parameters>\r\n",
       "opcode 4\nheader 'E:\\b.xbk' 1\nmap 'C:\\' 'D:\\'\n"},
      {"white space around = and after <",
       u"< Opcode Opcode \t=\r\n \"Restore\" >\n~</ Opcode >\n~" + P0 + kHeader + P1,
       "opcode 4\nheader 'E:\\b.xbk' 2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Read(row.text), row.read);
  }
}

// Both attributes follow the same rule: leading white space is skipped, a sign may come directly
// before the digits, and reading stops at the first other unit. So "\t42 1" gives 42, "- 5" gives
// 0 because of the blank after the sign, and eleven digits end at the limit of int32_t instead of
// wrapping.
TEST(ScriptRead, EraseMediaAndCreateResqueTakeTheLeadingNumber) {
  const struct {
    std::u16string value;
    int32_t number;
  } cases[] = {
      {Z(u"1~"), 1},   {u"12", 12},          {u"x", 0},          {u"", 0},
      {u" -7", -7},    {u"+3abc", 3},        {u"\t42 1", 42},    {u"99999999999", INT32_MAX},
      {u"-99999999999", INT32_MIN},          {u"- 5", 0},
  };
  for (const auto& c : cases) {
    // Cuts kOptions off kPartitionStart again, leaving the opcode and the open Parameters tag, so
    // that the Options with the value under test can take its place.
    const std::u16string text =
        Z(kPartitionStart.substr(0, Op(u"PartitionBackup").size() + P0.size()) +
          Options(u"DriveLetter~ = \"E:\\\" EraseMedia~ = \"" + c.value + u"\" CreateResque~ = \"" + c.value + u"\" ") +
          P1);
    const ExactText exact(Utf16Bytes(text));
    const char16_t *parameters, *options;
    BkScrOptions o{};
    ASSERT_TRUE(BkScrGetParameters(exact.Span(), &parameters));
    ASSERT_TRUE(BkScrGetOptionsTag(exact.Span(), parameters, &options));
    ASSERT_TRUE(BkScrGetOptions(exact.Span(), options, &o));
    EXPECT_EQ(o.EraseMedia, c.number) << scrtest::Show(scrtest::Str(c.value));
    EXPECT_EQ(o.CreateResque, c.number);
  }
}

// Case does not matter, and a value that is only the beginning of a name is enough: P fits two
// names and gives PartitionBackup, ph can only be PhysDriveBackup, and the empty value gives
// FileBackup. A name counted with its NUL still matches, but Restores is too long and Backup
// begins no name.
TEST(ScriptRead, OpcodeFromName) {
  const struct {
    std::u16string value;
    BkScrOpcode kind;
  } cases[] = {
      {u"FileBackup", BkScrOpcodeFileBackup},
      {u"PartitionBackup", BkScrOpcodePartitionBackup},
      {u"physdrivebackup", BkScrOpcodePhysDriveBackup},
      {u"RESTORE", BkScrOpcodeRestore},
      {Z(u"Restore~"), BkScrOpcodeRestore},
      {u"P", BkScrOpcodePartitionBackup},
      {u"ph", BkScrOpcodePhysDriveBackup},
      {u"", BkScrOpcodeFileBackup},
      {u"Restores", BkScrOpcodeUnknown},
      {u"Backup", BkScrOpcodeUnknown},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BkScrOpcodeFromName(c.value.data(), static_cast<uint32_t>(c.value.size())), c.kind)
        << scrtest::Show(scrtest::Str(c.value));
  // A null pointer is accepted as the empty name only when the count is 0 as well.
  EXPECT_EQ(BkScrOpcodeFromName(nullptr, 0), BkScrOpcodeFileBackup);
  EXPECT_EQ(BkScrOpcodeFromName(nullptr, 3), BkScrOpcodeUnknown);
}

// Cut anywhere before the last tag end, a script names no job: the element that the cut
// falls into is not found, and no record of a cut script is handed back.
TEST(ScriptRead, TruncatedScriptsAreNotRead) {
  for (const Job& job : RoundTripJobs()) {
    const Bytes bytes = scrtest::WriteJob(job);
    const std::string full = scrtest::Describe(job);
    // The last '>' is 6 bytes from the end; cutting after it loses only the line feed and NUL.
    const size_t whole = bytes.size() - 4;
    // Goes byte by byte, so half of the cuts split a unit. At whole - 1 only the first byte of the
    // last '>' is left, and the tag counts as open.
    for (size_t length = 0; length <= bytes.size(); ++length) {
      const std::string read = ReadScript(ExactText(bytes, length).Span());
      if (length >= whole) {
        EXPECT_EQ(read, full) << length;
      } else {
        // Only two outcomes are possible. Either the Opcode element is cut, or the opcode was read
        // and the end tag of Parameters is gone; since Parameters encloses the rest, no options or
        // header line can appear.
        EXPECT_TRUE(read == "fail BkScrGetOpcode\n" || read.ends_with("\nfail BkScrGetParameters\n"))
            << length << "\n" << read;
      }
    }
  }
}

// The element readers called directly on an element that the span cuts off fail too.
TEST(ScriptRead, ParseReadersRefuseACutElement) {
  // Relies on the order in RoundTripJobs: entry 2 has a backup name, a rescue flag and a rescue
  // drive, and its one drive is C:\.
  Job job = RoundTripJobs()[2];  // options with every attribute
  const Bytes bytes = scrtest::WriteJob(job);
  const ExactText full(bytes);
  const char16_t *parameters, *options, *storage, *drive;
  ASSERT_TRUE(BkScrGetParameters(full.Span(), &parameters));
  ASSERT_TRUE(BkScrGetOptionsTag(full.Span(), parameters, &options));
  ASSERT_TRUE(BkScrGetStorage(full.Span(), parameters, &storage));
  ASSERT_TRUE(BkScrGetFirstLogicalDrive(full.Span(), storage, &drive));
  // Offsets in bytes, twice the distance in units, because the lengths of the cuts are in bytes.
  const size_t optionsAt = 2 * (options - full.Span().Start), storageAt = 2 * (storage - full.Span().Start);
  const size_t driveAt = 2 * (drive - full.Span().Start);
  // Starts with just the '<' in the span. Storage follows directly on the Options end tag, whose
  // '>' lies 6 bytes before it, so the '>' is complete from storageAt - 4 on and the loop stops
  // short of that.
  for (size_t length = optionsAt + 2; length < storageAt - 4; ++length) {
    // Same bytes, same offsets, cut at length.
    const ExactText cut(bytes, length);
    // The position is worked out again in each cut copy; one taken from the full text would point
    // into another block and be refused for that reason alone.
    const char16_t* at = cut.Span().Start + (optionsAt / 2);
    BkScrOptions o{};
    EXPECT_FALSE(BkScrGetOptions(cut.Span(), at, &o)) << length;
  }
  for (size_t length = driveAt + 2; length < driveAt + 66 + 28 - 4; ++length) {
    const ExactText cut(bytes, length);
    BkScrLogicalDrive d{};
    EXPECT_FALSE(BkScrParseLogicalDrive(cut.Span(), cut.Span().Start + driveAt / 2, &d)) << length;
  }
}

// The readers report a bad argument by returning false. The cases are null outputs, a null span
// with a length, null positions, a position off the unit grid and positions outside the span.
TEST(ScriptRead, NullArgumentsAndForeignPositionsFail) {
  const ExactText text(scrtest::WriteJob(RoundTripJobs()[0]));
  const ScrSpan span = text.Span();
  const char16_t *parameters, *options, *out;
  uint32_t bytes, flag;
  ASSERT_TRUE(BkScrGetParameters(span, &parameters));
  ASSERT_TRUE(BkScrGetOptionsTag(span, parameters, &options));
  // Looks like a tag but lives in an array of its own, so what is refused is the place, whatever
  // the content.
  const char16_t other[] = u"<Options~ >";
  // One byte into the Parameters tag: inside the span, but not a whole number of units from its
  // start.
  const char16_t* odd = reinterpret_cast<const char16_t*>(reinterpret_cast<const uint8_t*>(parameters) + 1);
  BkScrOptions o;
  EXPECT_FALSE(BkScrGetOpcode(span, nullptr, &bytes));
  EXPECT_FALSE(BkScrGetOpcode(span, &out, nullptr));
  EXPECT_FALSE(BkScrGetOpcode({nullptr, 100}, &out, &bytes));
  EXPECT_FALSE(BkScrGetParameters(span, nullptr));
  EXPECT_FALSE(BkScrGetOptionsTag(span, nullptr, &out));
  EXPECT_FALSE(BkScrGetOptionsTag(span, parameters, nullptr));
  EXPECT_FALSE(BkScrGetOptionsTag(span, odd, &out));
  EXPECT_FALSE(BkScrGetOptionsTag(span, other, &out));
  EXPECT_FALSE(BkScrGetOptions(span, options, nullptr));
  EXPECT_FALSE(BkScrGetOptions(span, other, &o));
  EXPECT_FALSE(BkScrGetOptions(span, span.Start + span.Length / 2, &o));  // one past the end
  EXPECT_FALSE(BkScrGetFirstFSObject(span, parameters, &out, nullptr));
  EXPECT_FALSE(BkScrGetNextFSObject(span, parameters, nullptr, &flag));
  EXPECT_FALSE(RsScrParseHeader(span, parameters, nullptr));
  EXPECT_FALSE(RsScrGetFirstMapping(span, nullptr, &out));
}

}  // namespace
