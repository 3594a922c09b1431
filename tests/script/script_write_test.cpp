/*
 * Checks the script writers byte for byte, from single tags and attributes up to three whole
 * scripts. Most tests wrap a writer in a lambda and hand it to WriteTwice, which calls it once for
 * the size and once for the bytes; the expected text is written with '~' for NUL and converted to
 * UTF-16 bytes. Other tests call the writer directly, to see the size and buffer after a refusal
 * or to size fragments too large to allocate. Strings passed through Str are only pointed to, so
 * they are declared as locals that outlive the calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "script/script.h"
#include "tests/script/script_test_util.h"

using scrtest::Bytes;
using scrtest::Job;
using scrtest::Str;
using zeltest::Utf16Bytes;
using scrtest::WriteTwice;
using scrtest::Z;

namespace {

using WriteFn = std::function<uint32_t(uint8_t*, uint32_t*)>;

// Its address is the non-null argument for BkScrBeginStorage, which yields a fixed 24 bytes for it
// and refuses a null pointer.
const int kAnything = 0;

// The three whole scripts of the format's description, with their fragment sizes.
struct WholeScript {
  const char* what;
  Job job;
  // Bytes per fragment, in writing order; they add up to the script's total.
  std::vector<uint32_t> sizes;
  std::u16string text;  // '~' is a NUL unit
};

// A backup script carries Options and a Storage block, while a restore script has a Header and its
// mappings directly under Parameters. Sizes follow from fixed text plus 2 bytes per unit: an
// opcode fragment takes 70 bytes plus its value, so "Restore" with 7 units gives 84 and
// "PartitionBackup" with 15 gives 100.
std::vector<WholeScript> WholeScripts() {
  Job partition;
  partition.opcode = u"PartitionBackup";
  partition.drive = u"E:\\";
  partition.rescue = 1;
  partition.rescueDrive = u"F:\\";
  partition.logicalDrives = {u"C:\\", u"D:\\"};

  Job whole;
  whole.opcode = u"PhysDriveBackup";
  whole.drive = u"E:\\";
  whole.physDrives = {u"Hard Disk 0"};

  Job restore;
  restore.opcode = u"Restore";
  restore.path = u"E:\\BackupData.001.xbk";
  restore.type = 2;
  restore.mappings = {{u"C:\\", u"D:\\"}};

  return {
      {"partition image backup", partition, {100, 30, 230, 24, 66, 28, 66, 28, 26, 32},
       u"<Opcode Opcode = \"PartitionBackup\" >\n~</Opcode >\n~"
       u"<Parameters >\n~"
       u"<Options~ DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" CreateResque~ = \"1~\" "
       u"ResqueDriveLetter~ = \"F:\\\" >\n~</Options~ >\n~"
       u"<Storage >\n~"
       u"<Logdrive DriveLetter = \"C:\\\" >\n~</Logdrive >\n~"
       u"<Logdrive DriveLetter = \"D:\\\" >\n~</Logdrive >\n~"
       u"</Storage >\n~"
       u"</Parameters >\n~"},
      {"whole-drive image backup", whole, {100, 30, 176, 24, 74, 32, 26, 32},
       u"<Opcode Opcode = \"PhysDriveBackup\" >\n~</Opcode >\n~"
       u"<Parameters >\n~"
       u"<Options~ DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" CreateResque~ = \"0~\" >\n~</Options~ >\n~"
       u"<Storage >\n~"
       u"<PhysDrive~ Name~ = \"Hard Disk 0\" >\n~</PhysDrive~ >\n~"
       u"</Storage >\n~"
       u"</Parameters >\n~"},
      {"restore", restore, {84, 30, 160, 166, 32},
       u"<Opcode Opcode = \"Restore\" >\n~</Opcode >\n~"
       u"<Parameters >\n~"
       u"<Header Path = \"E:\\BackupData.001.xbk\" Type = \"PartitionRestore\" >\n~</Header >\n~"
       u"<LogDriveMapping BackupDriveName = \"C:\\\" DriveName = \"D:\\\" >\n~</LogDriveMapping >\n~"
       u"</Parameters >\n~"},
  };
}

TEST(ScriptWrite, WholeScriptsMatchByteForByte) {
  // Paired with WholeScripts by position, so both must keep the same order. The first is 100 + 30
  // + 230 + 24 + 66 + 28 + 66 + 28 + 26 + 32 = 630.
  const uint32_t totals[] = {630, 494, 472};
  size_t i = 0;
  for (const WholeScript& s : WholeScripts()) {
    SCOPED_TRACE(s.what);
    std::vector<uint32_t> sizes;
    const Bytes bytes = scrtest::WriteJob(s.job, &sizes);
    EXPECT_EQ(sizes, s.sizes);
    EXPECT_EQ(bytes.size(), totals[i++]);
    EXPECT_EQ(bytes, Utf16Bytes(Z(s.text)));
  }
}

TEST(ScriptWrite, OptionsFragmentWithRescueDrive) {
  const std::u16string e = u"E:\\", f = u"F:\\";
  // The fields are drive, erase flag, backup name, rescue flag and rescue drive. The absent name
  // adds nothing, so the size is 170 + 6 for the drive and 48 + 6 for the rescue drive, 230 in
  // all.
  const BkScrOptions o{Str(e), 0, {nullptr, 0}, 1, Str(f)};
  const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &o, s); });
  ASSERT_TRUE(frag.ok);
  EXPECT_EQ(frag.bytes.size(), 230u);
  EXPECT_EQ(frag.bytes, Utf16Bytes(Z(u"<Options~ DriveLetter~ = \"E:\\\" EraseMedia~ = \"0~\" CreateResque~ = \"1~\" "
                                  u"ResqueDriveLetter~ = \"F:\\\" >\n~</Options~ >\n~")));
}

TEST(ScriptWrite, LogicalDriveStartFragment) {
  const std::u16string c = u"C:\\";
  const BkScrLogicalDrive d{Str(c), 1};  // HasChildren is not written
  const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, &d, s); });
  ASSERT_TRUE(frag.ok);
  EXPECT_EQ(frag.bytes.size(), 66u);
  EXPECT_EQ(frag.bytes, Utf16Bytes(Z(u"<Logdrive DriveLetter = \"C:\\\" >\n~")));
}

// Every writer, sized and written: both calls agree, repeated calls give the same bytes,
// and nothing is written past the size (the buffer is followed by a guard).
TEST(ScriptWrite, EveryWriterKeepsTheTwoCallProtocol) {
  const std::u16string c = u"C:\\", name = u"Hard Disk 1", path = u"E:\\x.xbk", d = u"D:\\", bn = u"Weekly";
  // Flags 5 and -1 are each written as the single digit 1, so they do not change the size. The
  // total is 170 + 6 for the drive, 34 + 12 for the six-unit name and 48 + 6 for the rescue drive,
  // 276.
  const BkScrOptions options{Str(c), 5, Str(bn), -1, Str(d)};
  const BkScrLogicalDrive logical{Str(c), 0};
  const BkScrPhysDrive phys{Str(name)};
  const RsScrHeader header{Str(path), 1};
  const RsScrMapping mapping{Str(c), Str(d)};
  const ScrTag tag{Str(name), 0};
  const ScrAttribute attribute{Str(c), Str(d)};
  const struct {
    const char* what;
    WriteFn write;
    uint32_t size;
  } cases[] = {
      {"opcode", [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, u"FileBackup", s); }, 90},
      {"begin parameters", BkScrBeginParameters, 30},
      {"end parameters", BkScrEndParameters, 32},
      {"options", [&](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &options, s); }, 170 + 6 + 34 + 12 + 48 + 6},
      {"begin storage", [](uint8_t* b, uint32_t* s) { return BkScrBeginStorage(b, &kAnything, s); }, 24},
      {"end storage", BkScrEndStorage, 26},
      {"begin logdrive", [&](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, &logical, s); }, 66},
      {"end logdrive", BkScrEndLogicalDrive, 28},
      {"begin physdrive", [&](uint8_t* b, uint32_t* s) { return BkScrBeginPhysDrive(b, &phys, s); }, 74},
      {"end physdrive", BkScrEndPhysDrive, 32},
      {"header", [&](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, &header, s); }, 108 + 16},
      {"mapping", [&](uint8_t* b, uint32_t* s) { return RsScrWriteMapping(b, &mapping, s); }, 166},
      {"tag", [&](uint8_t* b, uint32_t* s) { return ScrWriteTag(b, &tag, s); }, 26},
      {"attribute", [&](uint8_t* b, uint32_t* s) { return ScrWriteAttribute(b, &attribute, s); }, 24},
      {"tag end", ScrWriteTagEnd, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto first = WriteTwice(c.write);
    const auto second = WriteTwice(c.write);
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(first.bytes.size(), c.size);
    EXPECT_EQ(first.bytes, second.bytes);
    std::vector<uint8_t> guarded(c.size + 16, 0xA5);
    // The count is purely a result: the writer succeeds although it is 0 on entry, so it does not
    // act as the buffer's capacity. The caller must provide the size reported by the sizing call.
    uint32_t size = 0;
    ASSERT_TRUE(c.write(guarded.data(), &size));
    for (size_t i = c.size; i < guarded.size(); ++i) ASSERT_EQ(guarded[i], 0xA5) << "written past the fragment";
    // A null count pointer fails every writer.
    EXPECT_EQ(c.write(nullptr, nullptr), 0u);
    EXPECT_EQ(c.write(guarded.data(), nullptr), 0u);
  }
}

// Only IsClosing 1 makes an end tag; every other value writes a start tag.
TEST(ScriptWrite, TagKindFollowsIsClosingOne) {
  const std::u16string name = u"Storage";
  const struct {
    uint32_t isClosing;
    // The text stops after the blank, with no '>': attributes may follow, and ScrWriteTagEnd
    // closes the tag.
    std::u16string expected;
  } cases[] = {
      {0, u"<Storage "},
      {1, u"</Storage "},
      {2, u"<Storage "},
      {UINT32_MAX, u"<Storage "},
  };
  for (const auto& c : cases) {
    const ScrTag tag{Str(name), c.isClosing};
    const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return ScrWriteTag(b, &tag, s); });
    ASSERT_TRUE(frag.ok) << c.isClosing;
    EXPECT_EQ(frag.bytes, Utf16Bytes(c.expected)) << c.isClosing;
  }
}

// Refused fragments: 0, no size, and not a byte written.
TEST(ScriptWrite, RefusedValuesWriteNothing) {
  const std::u16string c = u"C:\\", d = u"D:\\";
  // The first value would end its own quotes early and read back as a value plus a second
  // attribute. The other two hold '>' and '<', which the writers refuse even inside quotes,
  // although ScrParseAttribute accepts a '>' there.
  const std::u16string quoted = u"C:\\\" DriveName = \"X:\\", tagEnd = u"C:>", tagStart = u"a</Storage";
  const ScrString none{nullptr, 0}, pointerOnly{c.data(), 0}, countOnly{nullptr, 3};
  auto options = [](ScrString drive, ScrString name, ScrString rescue) {
    return BkScrOptions{drive, 0, name, 1, rescue};
  };
  // The drive is required, so a missing pointer or count refuses the fragment. Name and rescue
  // drive may be absent, but once present they are checked like the drive.
  const BkScrOptions optionsCases[] = {
      options(none, none, none),         options(pointerOnly, none, none),   options(countOnly, none, none),
      options(Str(quoted), none, none),  options(Str(c), Str(quoted), none), options(Str(c), none, Str(tagEnd)),
      options(Str(c), Str(tagStart), none),
  };
  // Types 1 to 3 are valid; 0 and 4 are the nearest values outside that range.
  const RsScrHeader headerCases[] = {
      {Str(c), 0}, {Str(c), 4}, {none, 2}, {pointerOnly, 1}, {Str(quoted), 2}, {Str(tagEnd), 3},
  };
  const RsScrMapping mappingCases[] = {
      {none, Str(d)},        {Str(c), none},        {pointerOnly, Str(d)}, {Str(c), countOnly},
      {Str(quoted), Str(d)}, {Str(c), Str(quoted)}, {Str(c), Str(tagEnd)}, {Str(tagStart), Str(d)},
  };
  const BkScrLogicalDrive logicalCases[] = {{none, 0}, {pointerOnly, 0}, {Str(quoted), 0}, {Str(tagEnd), 0}};
  const BkScrPhysDrive physCases[] = {{none}, {countOnly}, {Str(quoted)}, {Str(tagStart)}};
  const ScrTag emptyTag{none, 0};
  // The writer is stricter than the reader here: ScrParseAttribute accepts an empty name or value,
  // while the writer refuses both.
  const ScrAttribute attributeCases[] = {{none, Str(c)}, {Str(c), none}, {Str(c), Str(quoted)}};

  std::vector<std::pair<std::string, WriteFn>> cases = {
      {"opcode null", [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, nullptr, s); }},
      {"opcode empty", [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, u"", s); }},
      {"opcode quoted", [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, u"Restore\" x=\"", s); }},
      {"opcode tag end", [](uint8_t* b, uint32_t* s) { return BkScrWriteOpcode(b, u"Re>store", s); }},
      {"options null", [](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, nullptr, s); }},
      {"storage null", [](uint8_t* b, uint32_t* s) { return BkScrBeginStorage(b, nullptr, s); }},
      {"logdrive null", [](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, nullptr, s); }},
      {"physdrive null", [](uint8_t* b, uint32_t* s) { return BkScrBeginPhysDrive(b, nullptr, s); }},
      {"header null", [](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, nullptr, s); }},
      {"mapping null", [](uint8_t* b, uint32_t* s) { return RsScrWriteMapping(b, nullptr, s); }},
      {"tag null", [](uint8_t* b, uint32_t* s) { return ScrWriteTag(b, nullptr, s); }},
      {"tag empty", [&](uint8_t* b, uint32_t* s) { return ScrWriteTag(b, &emptyTag, s); }},
      {"attribute null", [](uint8_t* b, uint32_t* s) { return ScrWriteAttribute(b, nullptr, s); }},
  };
  // The lambdas run after these loops have ended, so each must refer to the array element itself.
  // Looping by value would leave them with a dangling reference to the loop's copy.
  for (const auto& o : optionsCases)
    cases.push_back({"options", [&o](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &o, s); }});
  for (const auto& h : headerCases)
    cases.push_back({"header", [&h](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, &h, s); }});
  for (const auto& m : mappingCases)
    cases.push_back({"mapping", [&m](uint8_t* b, uint32_t* s) { return RsScrWriteMapping(b, &m, s); }});
  for (const auto& l : logicalCases)
    cases.push_back({"logdrive", [&l](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, &l, s); }});
  for (const auto& p : physCases)
    cases.push_back({"physdrive", [&p](uint8_t* b, uint32_t* s) { return BkScrBeginPhysDrive(b, &p, s); }});
  for (const auto& a : attributeCases)
    cases.push_back({"attribute", [&a](uint8_t* b, uint32_t* s) { return ScrWriteAttribute(b, &a, s); }});

  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first + " #" + std::to_string(i));
    // Starting from 77 shows that a refusal stores 0 instead of leaving the count alone.
    uint32_t size = 77;
    EXPECT_EQ(cases[i].second(nullptr, &size), 0u);
    EXPECT_EQ(size, 0u);
    // Comparing the whole buffer means all values have to be checked before the first byte is
    // written: a mapping with a good first drive and a bad second one must not leave half a
    // fragment behind.
    std::vector<uint8_t> buffer(1024, 0x5A);
    size = 77;
    EXPECT_EQ(cases[i].second(buffer.data(), &size), 0u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(1024, 0x5A)) << "a refused fragment wrote bytes";
  }
}

// An optional attribute is left out without an error when its pointer or its count is missing; a
// required drive in that state refuses the whole fragment. The rescue flag is 0 in each row, yet a
// rescue drive is still written when given, so the flag and the drive are independent.
TEST(ScriptWrite, OptionalAttributesNeedPointerAndCount) {
  const std::u16string e = u"E:\\", name = u"Monday";
  const struct {
    ScrString backupName, rescueDrive;
    uint32_t size;
  } cases[] = {
      {{name.data(), 0}, {e.data(), 0}, 176},
      {{nullptr, 6}, {nullptr, 3}, 176},
      {Str(name), {nullptr, 0}, 176 + 34 + 12},
      {{nullptr, 0}, Str(e), 176 + 48 + 6},
      {Str(name), Str(e), 176 + 34 + 12 + 48 + 6},
  };
  for (const auto& c : cases) {
    const BkScrOptions o{Str(e), 0, c.backupName, 0, c.rescueDrive};
    const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &o, s); });
    ASSERT_TRUE(frag.ok);
    EXPECT_EQ(frag.bytes.size(), c.size);
  }
}

TEST(ScriptWrite, AnyNonzeroFlagIsWrittenAsOne) {
  const std::u16string e = u"E:\\";
  const Bytes expectedOn = Utf16Bytes(Z(u"<Options~ DriveLetter~ = \"E:\\\" EraseMedia~ = \"1~\" CreateResque~ = \"1~\" "
                                     u">\n~</Options~ >\n~"));
  // The negative values would fail a test for greater than zero, and INT32_MIN has just its top
  // bit set, so a flag cut down to fewer bits would read as 0.
  for (int32_t flag : {1, 2, -1, INT32_MIN}) {
    const BkScrOptions o{Str(e), flag, {nullptr, 0}, flag, {nullptr, 0}};
    const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return BkScrWriteOptions(b, &o, s); });
    EXPECT_EQ(frag.bytes, expectedOn) << flag;
  }
}

// Types 2 and 3 produce the same text, so the script does not tell them apart. "PartitionRestore"
// is 5 units longer than "FileRestore", hence 118 fixed bytes against 108.
TEST(ScriptWrite, HeaderTypesAndTheirTexts) {
  const std::u16string p = u"E:\\a.xbk";
  auto write = [&](uint32_t type) {
    const RsScrHeader h{Str(p), type};
    return WriteTwice([&](uint8_t* b, uint32_t* s) { return RsScrWriteHeader(b, &h, s); });
  };
  EXPECT_EQ(write(1).bytes, Utf16Bytes(Z(u"<Header Path = \"E:\\a.xbk\" Type = \"FileRestore\" >\n~</Header >\n~")));
  EXPECT_EQ(write(2).bytes, Utf16Bytes(Z(u"<Header Path = \"E:\\a.xbk\" Type = \"PartitionRestore\" >\n~</Header >\n~")));
  EXPECT_EQ(write(3).bytes, write(2).bytes);
  EXPECT_EQ(write(1).bytes.size(), 108u + 2 * p.size());
  EXPECT_EQ(write(2).bytes.size(), 118u + 2 * p.size());
}

// The count decides the length: a source shorter than its count is padded with NUL units,
// and what follows the source's terminator is neither copied nor checked.
TEST(ScriptWrite, CountedCopyPadsWithNul) {
  // With count 5 the three units are followed by two NULs, 60 + 10 = 70 bytes. With count 6 the
  // copy stops at the embedded NUL, so the quote and '>' behind it, otherwise refused, become
  // padding. A count beyond the text relies on the source's terminator, which c_str() provides.
  const std::u16string shortText = u"C:\\";
  const std::u16string afterNul = Z(u"C:\\~\">");
  const struct {
    ScrString letter;
    std::u16string expected;
  } cases[] = {
      {{shortText.c_str(), 5}, Z(u"<Logdrive DriveLetter = \"C:\\~~\" >\n~")},
      {{afterNul.c_str(), 6}, Z(u"<Logdrive DriveLetter = \"C:\\~~~\" >\n~")},
      {{shortText.c_str(), 2}, Z(u"<Logdrive DriveLetter = \"C:\" >\n~")},
  };
  for (const auto& c : cases) {
    const BkScrLogicalDrive d{c.letter, 0};
    const auto frag = WriteTwice([&](uint8_t* b, uint32_t* s) { return BkScrBeginLogicalDrive(b, &d, s); });
    ASSERT_TRUE(frag.ok);
    EXPECT_EQ(frag.bytes, Utf16Bytes(c.expected));
    EXPECT_EQ(frag.bytes.size(), 60u + 2 * c.letter.Count);
  }
}

// Sizes are computed so that they cannot wrap: the largest fragment that fits 32 bits is
// sized (with a null buffer, nothing is read past the source's terminator), one unit more is refused.
TEST(ScriptWrite, FragmentsBeyondThirtyTwoBitsAreRefused) {
  const std::u16string c = u"C:\\", d = u"D:\\";
  // That is 2147483567 units. One more brings the sum to exactly 4294967296, which would wrap to 0
  // in 32 bits, and a count of UINT32_MAX would wrap to 158, so the sum must be checked before it
  // is narrowed.
  const uint32_t fits = (UINT32_MAX - 1 - 154 - 6) / 2;  // 154 + 2*3 + 2*fits = UINT32_MAX - 1
  const struct {
    uint32_t count;
    uint32_t ok;
    uint32_t size;
  } cases[] = {
      {fits, 1, UINT32_MAX - 1},
      {fits + 1, 0, 0},
      {UINT32_MAX, 0, 0},
  };
  for (const auto& k : cases) {
    const RsScrMapping m{{c.c_str(), k.count}, Str(d)};
    uint32_t size = 5;
    EXPECT_EQ(RsScrWriteMapping(nullptr, &m, &size), k.ok) << k.count;
    EXPECT_EQ(size, k.size);
  }
  // Two large values, each below the limit on its own.
  const RsScrMapping both{{c.c_str(), 0x40000000}, {d.c_str(), 0x40000000}};
  // Each value takes 2147483648 bytes, so together with the 154 fixed bytes the sum would wrap to
  // 154. Checking the values one at a time would miss this.
  uint32_t size = 5;
  EXPECT_EQ(RsScrWriteMapping(nullptr, &both, &size), 0u);
}

}  // namespace
