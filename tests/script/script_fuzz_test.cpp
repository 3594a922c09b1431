// Random and mutated scripts fed to every reader: no read outside the span (the sanitizer
// build sees any, since each text sits in a block of exactly its size) and every position
// or string handed back lies inside it. Seeds are fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/script.h"
#include "tests/script/script_test_util.h"

using scrtest::Bytes;
using scrtest::ExactText;
using scrtest::InsideSpan;
using scrtest::Job;

namespace {

// Runs the splitmix64 steps on 64 bits of state, so a seed gives the same sequence on every
// platform. Each text depends on the draws before it: adding or removing one draw changes the
// texts that follow, and with them what a failing index refers to.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. For n = 0 it returns 0 without a division and without a draw, which happens
  // when a text has shrunk to one byte and so holds 0 whole units.
  size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }

 private:
  uint64_t state_;
};

// One script for each of the four backup and restore opcodes, with a rescue drive, lists of two
// entries, a nested directory and a link, so mutations have these elements to damage.
std::vector<Bytes> Corpus() {
  Job partition;
  partition.opcode = u"PartitionBackup";
  partition.drive = u"E:\\";
  partition.backupName = u"name";
  partition.rescue = 1;
  partition.rescueDrive = u"F:\\";
  partition.logicalDrives = {u"C:\\", u"D:\\"};
  Job whole;
  whole.opcode = u"PhysDriveBackup";
  whole.drive = u"E:\\";
  whole.physDrives = {u"Hard Disk 0", u"Hard Disk 1"};
  Job files;
  files.opcode = u"FileBackup";
  files.drive = u"E:\\";
  files.logicalDrives = {u"C:\\"};
  files.roots = {{BkScrFSObjectDirectory, u"C:\\", u"", {{BkScrFSObjectDirectory, u"d", u"",
      {{BkScrFSObjectFile, u"f", u"", {}}, {BkScrFSObjectLink, u"l", u"t", {}}}}}}};
  Job restore;
  restore.opcode = u"Restore";
  restore.path = u"E:\\BackupData.001.xbk";
  restore.type = 2;
  restore.mappings = {{u"C:\\", u"D:\\"}, {u"E:\\", u"F:\\"}};
  return {scrtest::WriteJob(partition), scrtest::WriteJob(whole), scrtest::WriteJob(files),
          scrtest::WriteJob(restore)};
}

const char16_t kSpecials[] = {u'<', u'>', u'"', u'/', u'=', u' ', u'\0', u'\n', u'\t', u'a', 0x00A0, 0xFFFF};
const char16_t* const kWords[] = {u"<Opcode ", u"</", u"<Parameters ", u"<Options", u"Storage", u"Logdrive",
                                  u"PhysDrive", u"Directory", u"Link", u"Header", u"LogDriveMapping", u"Type",
                                  u" = \"", u"\" ", u">\n"};

// Stores one unit, low byte first. A unit whose second byte would fall past the end is skipped:
// with one byte in b, unit 0 gives 1 >= 1 and nothing is written.
void PutUnit(Bytes* b, size_t unit, char16_t value) {
  if (2 * unit + 1 >= b->size()) return;
  (*b)[2 * unit] = static_cast<uint8_t>(value & 0xFF);
  (*b)[2 * unit + 1] = static_cast<uint8_t>(value >> 8);
}

// Applies one to six changes in a row to a copy of base. Each round counts the units again because
// the one before may have changed the length, and the loop ends once nothing is left, since the
// cases index into b.
Bytes Mutate(const Bytes& base, const Bytes& other, Random* r) {
  Bytes b = base;
  const size_t rounds = 1 + r->Below(6);
  for (size_t i = 0; i < rounds && !b.empty(); ++i) {
    const size_t units = b.size() / 2;
    switch (r->Below(7)) {
      case 0:
        // Flips a single bit of a single byte, so either half of a unit can change.
        b[r->Below(b.size())] ^= static_cast<uint8_t>(1u << r->Below(8));
        break;
      case 1:
        PutUnit(&b, r->Below(units), kSpecials[r->Below(std::size(kSpecials))]);
        break;
      case 2: {  // cut out a run
        // Positions and lengths are doubled to stay on unit boundaries; the run is 1 to 16 units
        // and is clamped to the end of the text.
        const size_t at = 2 * r->Below(units), n = 2 * (1 + r->Below(16));
        b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + n));
        break;
      }
      case 3: {  // repeat a run
        const size_t at = 2 * r->Below(units), n = std::min(b.size() - at, 2 * (1 + r->Below(40)));
        // The run is copied out first because a vector may not insert a range of its own elements.
        // In a text of odd size the run can be odd too, which shifts what follows the insertion by
        // one byte.
        const Bytes run(b.begin() + at, b.begin() + at + n);
        b.insert(b.begin() + 2 * r->Below(units), run.begin(), run.end());
        break;
      }
      case 4:  // truncate, to an odd length too
        b.resize(r->Below(b.size() + 1));
        break;
      case 5: {  // splice the tail of another script
        const size_t from = 2 * r->Below(other.size() / 2);
        // Keeps a whole number of units, so the tail of the other script lands on a unit boundary.
        b.resize(2 * r->Below(units));
        b.insert(b.end(), other.begin() + from, other.end());
        break;
      }
      case 6: {  // insert a word of the format
        const Bytes word = zeltest::Utf16Bytes(kWords[r->Below(std::size(kWords))]);
        // The position may equal the unit count, which puts the word behind the last whole unit.
        b.insert(b.begin() + 2 * r->Below(units + 1), word.begin(), word.end());
        break;
      }
    }
  }
  return b;
}

// Strings together up to 59 pieces, each by an even draw a word of the format or one special unit.
// These texts have tag-like parts but seldom a closed element, unlike the mutated scripts.
Bytes RandomText(Random* r) {
  Bytes b;
  const size_t pieces = r->Below(60);
  for (size_t i = 0; i < pieces; ++i) {
    const Bytes word = r->Below(2) ? zeltest::Utf16Bytes(kWords[r->Below(std::size(kWords))])
                                   : zeltest::Utf16Bytes(std::u16string(1, kSpecials[r->Below(std::size(kSpecials))]));
    b.insert(b.end(), word.begin(), word.end());
  }
  if (r->Below(4) == 0 && !b.empty()) b.pop_back();  // odd length
  return b;
}

// Every reader that starts from a position, started at p.
void ReadFrom(ScrSpan span, const char16_t* p) {
  using Move = uint32_t (*)(ScrSpan, const char16_t*, const char16_t**);
  // These readers share one signature, so a table can drive them. A reader may refuse the
  // position; only a position it reports as found has to lie in the span.
  static const Move kMoves[] = {
      ScrFindTagClose,       ScrGetNextTag,         ScrGetFirstChild,         ScrFindEndTag,
      ScrGetNextSibling,     ScrGetFirstAttribute,  ScrGetNextAttribute,      BkScrGetOptionsTag,
      BkScrGetStorage,       BkScrGetFirstLogicalDrive, BkScrGetNextLogicalDrive, BkScrGetFirstPhysDrive,
      BkScrGetNextPhysDrive, BkScrGetRootDirectory, RsScrGetHeader,           RsScrGetFirstMapping,
      RsScrGetNextMapping,
  };
  for (Move move : kMoves) {
    const char16_t* to = nullptr;
    EXPECT_TRUE(!move(span, p, &to) || InsideSpan(span, to));
  }
  const char16_t* to = nullptr;
  uint32_t flag = 0;
  EXPECT_TRUE(!(BkScrGetFirstFSObject(span, p, &to, &flag)) || (InsideSpan(span, to)));
  EXPECT_TRUE(!(BkScrGetNextFSObject(span, p, &to, &flag)) || (InsideSpan(span, to)));
  // The records below may stay unset when a reader refuses, so their fields are looked at only
  // after success: the || skips the check otherwise.
  ScrTag tag;
  EXPECT_TRUE(!(ScrParseTag(span, p, &tag)) || (InsideSpan(span, tag.Name)));
  ScrAttribute a;
  EXPECT_TRUE(!(ScrParseAttribute(span, p, &a)) || (InsideSpan(span, a.Name) && InsideSpan(span, a.Value)));
  BkScrOptions o;
  EXPECT_TRUE(!(BkScrGetOptions(span, p, &o)) || (InsideSpan(span, o.DriveLetter) && InsideSpan(span, o.BackupName) && InsideSpan(span, o.ResqueDriveLetter)));
  BkScrLogicalDrive l;
  EXPECT_TRUE(!(BkScrParseLogicalDrive(span, p, &l)) || (InsideSpan(span, l.DriveLetter)));
  BkScrPhysDrive d;
  EXPECT_TRUE(!(BkScrParsePhysDrive(span, p, &d)) || (InsideSpan(span, d.Name)));
  // Zeroed first, so the check of Target reads a defined value whichever kind of object was found.
  BkScrFSObject f{};
  EXPECT_TRUE(!(BkScrParseFSObject(span, p, &f)) || (InsideSpan(span, f.Name) && InsideSpan(span, f.Target)));
  RsScrHeader h;
  EXPECT_TRUE(!(RsScrParseHeader(span, p, &h)) || (InsideSpan(span, h.Path)));
  RsScrMapping m;
  EXPECT_TRUE(!(RsScrParseMapping(span, p, &m)) || (InsideSpan(span, m.BackupDriveName) && InsideSpan(span, m.DriveName)));
}

// Returns what the walk read, so a caller can see how deep the texts got.
std::string Exercise(const Bytes& bytes, Random* r, bool everyPosition) {
  const ExactText text(bytes);
  const ScrSpan span = text.Span();
  const std::string read = scrtest::ReadScript(span);  // checks what it reads against the span
  const char16_t* first = nullptr;
  EXPECT_TRUE(!(ScrFindFirstTag(span, &first)) || (InsideSpan(span, first)));
  const size_t units = bytes.size() / 2;
  if (everyPosition) {
    // Includes u == units, the position one past the last whole unit, where no complete unit is
    // left to read.
    for (size_t u = 0; u <= units; ++u) ReadFrom(span, span.Start + u);
  } else {
    for (int i = 0; i < 8; ++i) ReadFrom(span, span.Start + r->Below(units + 1));
  }
  return read;
}

TEST(ScriptFuzz, MutatedScriptsStayInsideTheSpan) {
  const std::vector<Bytes> corpus = Corpus();
  Random r(0x5C12);
  int deep = 0;  // texts whose walk got past the Parameters
  for (int i = 0; i < 10000; ++i) {
    const Bytes& base = corpus[r.Below(corpus.size())];
    const Bytes& other = corpus[r.Below(corpus.size())];
    const std::string read = Exercise(Mutate(base, other, &r), &r, i < 500);
    // The walk prints these lines only after the opcode line, hence the leading line feed in the
    // search. More than 1000 of the 10000 texts must get this far, or the test would mostly
    // exercise the refusal of broken opcodes.
    if (read.find("\noptions ") != std::string::npos || read.find("\nheader ") != std::string::npos) ++deep;
    if (HasFailure()) return;
  }
  EXPECT_GT(deep, 1000) << "the mutations hardly reach the element readers";
}

TEST(ScriptFuzz, RandomTextsStayInsideTheSpan) {
  Random r(0xF00D);
  for (int i = 0; i < 10000; ++i) {
    Exercise(RandomText(&r), &r, i < 1000);
    if (HasFailure()) return;
  }
}

// Every cut of every corpus script, read from every position.
TEST(ScriptFuzz, EveryCutStaysInsideTheSpan) {
  Random r(1);
  for (const Bytes& script : Corpus()) {
    // Steps of 3 bytes make even and odd lengths alternate: 0, 3, 6, 9. Every eighth length (0,
    // 24, 48) is read from every position, the others from eight random ones.
    for (size_t length = 0; length <= script.size(); length += 3) {
      Exercise(Bytes(script.begin(), script.begin() + length), &r, length % 24 == 0);
      if (HasFailure()) return;
    }
  }
}

}  // namespace
