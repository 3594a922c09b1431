/*
 * Gives the script tests their texts and their common plain-text form. Describe builds that form
 * from a Job and ReadScript builds it from the bytes of a script, so a round trip comes down to
 * comparing two strings; the line formats of both must therefore change together. On the way the
 * walk checks that each position and string it gets lies inside the span. Problems are reported as
 * gtest expectations, so the helpers carry on and still return a value. Spans are measured in
 * bytes, strings in units of two bytes.
 */
#include "tests/script/script_test_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace scrtest {

// A string built from a plain literal ends at its first NUL, so the tests write '~' and convert it
// here. A text that passes through cannot keep a real '~'.
std::u16string Z(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out)
    if (c == u'~') c = u'\0';
  return out;
}

// Only points into s, so the string must outlive the result. The count is in units and includes
// NULs.
ScrString Str(const std::u16string& s) { return {s.data(), static_cast<uint32_t>(s.size())}; }

// Calls the writer as its users do: once without a buffer to learn the size, then again to write.
// Both calls have to agree on the result and on the size.
Fragment WriteTwice(const std::function<uint32_t(uint8_t*, uint32_t*)>& writer) {
  // Preset to a value no refusal should leave behind, so a writer that refuses without setting the
  // size to 0 is noticed.
  uint32_t size = 0xDEADBEEF;
  const uint32_t sized = writer(nullptr, &size);
  if (!sized) {
    EXPECT_EQ(size, 0u) << "a refused fragment has no size";
    return {0, {}};
  }
  // Exactly the size learned: a write past it is an overrun the sanitizer reports.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[size ? size : 1]);
  // The writer is not told how large the buffer is; it has to keep to the size it gave in the
  // first call.
  uint32_t written = 0;
  const uint32_t ok = writer(buffer.get(), &written);
  EXPECT_EQ(ok, sized);
  EXPECT_EQ(written, size) << "size call and writing call disagree";
  return {ok, Bytes(buffer.get(), buffer.get() + written)};
}

ExactText::ExactText(const Bytes& bytes) : ExactText(bytes, bytes.size()) {}

// Copies the first length bytes, which must not be more than bytes holds. A length of 0 still
// allocates one byte, so there is a block to point at while the span is empty.
ExactText::ExactText(const Bytes& bytes, size_t length)
    : data_(new uint8_t[length ? length : 1]), length_(static_cast<uint32_t>(length)) {
  // Skipped for 0 because the data pointer of an empty vector may be null, which memcpy does not
  // allow even for no bytes.
  if (length) std::memcpy(data_.get(), bytes.data(), length);
}

namespace {

std::string ShowUnits(const std::u16string& s) { return Show(Str(s)); }

// Prints a node and then its children two blanks further in. The line has to match the one
// Walker::Objects prints, including a target for links only.
void DescribeNode(const FsNode& node, int depth, std::string* out) {
  *out += std::string(2 * depth, ' ') + (node.type == BkScrFSObjectDirectory ? "dir " : "obj ") +
          std::to_string(node.type) + " " + ShowUnits(node.name);
  if (node.type == BkScrFSObjectLink) *out += " -> " + ShowUnits(node.target);
  *out += "\n";
  for (const FsNode& child : node.children) DescribeNode(child, depth + 1, out);
}

}  // namespace

// A failed write is reported with the library's message, and whatever out holds by then is
// returned.
Bytes WriteJob(const Job& job, std::vector<uint32_t>* sizes) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(jobscript::WriteJob(job, out, error, sizes)) << error;
  return out;
}

std::string Show(ScrString s) {
  std::string out = "'";
  for (uint32_t i = 0; s.Buffer && i < s.Count; ++i) {
    const char16_t c = s.Buffer[i];
    if (c == 0) {
      out += '~';
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    }
  }
  return out + "'";
}

std::string Describe(const Job& job) {
  std::string out;
  BkScrOpcode kind = BkScrOpcodeFromName(job.opcode.data(), static_cast<uint32_t>(job.opcode.size()));
  out += "opcode " + std::to_string(kind) + "\n";
  if (kind == BkScrOpcodeRestore) {
    // Types 2 and 3 are both expected back as 2.
    out += "header " + ShowUnits(job.path) + " " + std::to_string(job.type == 3 ? 2 : job.type) + "\n";
    for (const auto& [from, to] : job.mappings) out += "map " + ShowUnits(from) + " " + ShowUnits(to) + "\n";
    return out;
  }
  // Flags are expected back as 0 or 1, so an erase of 7 is described as 1.
  out += "options " + ShowUnits(job.drive) + " " + std::to_string(job.erase ? 1 : 0) + " " +
         ShowUnits(job.backupName) + " " + std::to_string(job.rescue ? 1 : 0) + " " + ShowUnits(job.rescueDrive) +
         "\n";
  // A drive has children when a root exists at its index, even an empty one. The root gets no line
  // of its own; its children start at depth 1, as in the walk.
  for (size_t i = 0; i < job.logicalDrives.size(); ++i) {
    out += "logdrive " + ShowUnits(job.logicalDrives[i]) + " " + (i < job.roots.size() ? "1" : "0") + "\n";
    if (i < job.roots.size())
      for (const FsNode& child : job.roots[i].children) DescribeNode(child, 1, &out);
  }
  for (const std::u16string& name : job.physDrives) out += "physdrive " + ShowUnits(name) + "\n";
  return out;
}

// Asks for a whole unit inside the span: with a start of 100 and a length of 7, 104 passes and 106
// does not, as it would end at 108. Addresses are compared as integers because the position may
// belong to another block.
bool InsideSpan(ScrSpan span, const char16_t* position) {
  const uintptr_t start = reinterpret_cast<uintptr_t>(span.Start);
  const uintptr_t at = reinterpret_cast<uintptr_t>(position);
  return at >= start && at + 2 <= start + span.Length;
}

// An empty or null string passes wherever it points, since it gives nothing to read. The product
// is taken in 64 bits; in 32 bits a count of 0x80000000 would wrap to 0 and pass.
bool InsideSpan(ScrSpan span, ScrString s) {
  if (s.Buffer == nullptr || s.Count == 0) return true;
  const uintptr_t start = reinterpret_cast<uintptr_t>(span.Start);
  const uintptr_t at = reinterpret_cast<uintptr_t>(s.Buffer);
  return at >= start && at + 2ull * s.Count <= start + span.Length;
}

namespace {

// The walk: each reader's outputs are checked against the span before they are used.
class Walker {
 public:
  explicit Walker(ScrSpan span) : span_(span) {}

  // The opcode decides which branch follows. Parameters are looked up before an unknown kind ends
  // the walk, so a script that lacks them fails even then. The value's size comes in bytes and is
  // halved for the string.
  std::string Run() {
    const char16_t* value = nullptr;
    uint32_t bytes = 0;
    if (!BkScrGetOpcode(span_, &value, &bytes)) return out_ + "fail BkScrGetOpcode\n";
    Check(ScrString{value, bytes / 2});
    const BkScrOpcode kind = BkScrOpcodeFromName(value, bytes / 2);
    out_ += "opcode " + std::to_string(kind) + "\n";
    const char16_t* parameters = nullptr;
    if (!BkScrGetParameters(span_, &parameters)) return out_ + "fail BkScrGetParameters\n";
    Check(parameters);
    if (kind == BkScrOpcodeRestore) return Restore(parameters);
    if (kind == BkScrOpcodeUnknown) return out_;
    return Backup(parameters, kind);
  }

 private:
  void Check(const char16_t* p) { EXPECT_TRUE(InsideSpan(span_, p)) << "position outside the span"; }
  void Check(ScrString s) { EXPECT_TRUE(InsideSpan(span_, s)) << "string outside the span"; }

  std::string Restore(const char16_t* parameters) {
    const char16_t* header = nullptr;
    RsScrHeader h{};
    if (!RsScrGetHeader(span_, parameters, &header)) return out_ + "fail RsScrGetHeader\n";
    Check(header);
    if (!RsScrParseHeader(span_, header, &h)) return out_ + "fail RsScrParseHeader\n";
    Check(h.Path);
    out_ += "header " + Show(h.Path) + " " + std::to_string(h.Type) + "\n";
    // The search starts again from Parameters and not from the header, and each later step starts
    // from the mapping just read, with the same variable taking the new position.
    const char16_t* mapping = nullptr;
    bool more = RsScrGetFirstMapping(span_, parameters, &mapping);
    while (more) {
      Check(mapping);
      RsScrMapping m{};
      if (!RsScrParseMapping(span_, mapping, &m)) return out_ + "fail RsScrParseMapping\n";
      Check(m.BackupDriveName);
      Check(m.DriveName);
      out_ += "map " + Show(m.BackupDriveName) + " " + Show(m.DriveName) + "\n";
      more = RsScrGetNextMapping(span_, mapping, &mapping);
    }
    return out_;
  }

  std::string Backup(const char16_t* parameters, BkScrOpcode kind) {
    const char16_t* optionsTag = nullptr;
    BkScrOptions o{};
    if (!BkScrGetOptionsTag(span_, parameters, &optionsTag)) return out_ + "fail BkScrGetOptionsTag\n";
    Check(optionsTag);
    if (!BkScrGetOptions(span_, optionsTag, &o)) return out_ + "fail BkScrGetOptions\n";
    Check(o.DriveLetter);
    Check(o.BackupName);
    Check(o.ResqueDriveLetter);
    out_ += "options " + Show(o.DriveLetter) + " " + std::to_string(o.EraseMedia) + " " + Show(o.BackupName) +
            " " + std::to_string(o.CreateResque) + " " + Show(o.ResqueDriveLetter) + "\n";
    const char16_t* storage = nullptr;
    // A backup without Storage is a normal end of the walk, so the line does not begin with
    // "fail".
    if (!BkScrGetStorage(span_, parameters, &storage)) return out_ + "no storage\n";
    Check(storage);
    if (kind == BkScrOpcodePhysDriveBackup) {
      const char16_t* drive = nullptr;
      for (bool more = BkScrGetFirstPhysDrive(span_, storage, &drive); more;
           more = BkScrGetNextPhysDrive(span_, drive, &drive)) {
        Check(drive);
        BkScrPhysDrive d{};
        if (!BkScrParsePhysDrive(span_, drive, &d)) return out_ + "fail BkScrParsePhysDrive\n";
        Check(d.Name);
        out_ += "physdrive " + Show(d.Name) + "\n";
      }
      return out_;
    }
    const char16_t* drive = nullptr;
    for (bool more = BkScrGetFirstLogicalDrive(span_, storage, &drive); more;
         more = BkScrGetNextLogicalDrive(span_, drive, &drive)) {
      Check(drive);
      BkScrLogicalDrive d{};
      if (!BkScrParseLogicalDrive(span_, drive, &d)) return out_ + "fail BkScrParseLogicalDrive\n";
      Check(d.DriveLetter);
      out_ += "logdrive " + Show(d.DriveLetter) + " " + std::to_string(d.HasChildren) + "\n";
      const char16_t* root = nullptr;
      // Only a file backup is searched for objects. A drive without a root directory keeps its own
      // line and the walk goes on to the next drive.
      if (kind == BkScrOpcodeFileBackup && BkScrGetRootDirectory(span_, drive, &root)) {
        Check(root);
        Objects(root, 1);
      }
    }
    return out_;
  }

  void Objects(const char16_t* directory, int depth) {
    // Bounds the recursion for deeply nested input: objects down to level 64 are read, and
    // anything deeper is left out without a line.
    if (depth > 64) return;
    const char16_t* object = nullptr;
    uint32_t isDirectory = 0;
    for (bool more = BkScrGetFirstFSObject(span_, directory, &object, &isDirectory); more;
         more = BkScrGetNextFSObject(span_, object, &object, &isDirectory)) {
      Check(object);
      BkScrFSObject o{};
      // Ends only the current directory: the caller's loop goes on with the next sibling, so more
      // lines can follow this one.
      if (!BkScrParseFSObject(span_, object, &o)) {
        out_ += "fail BkScrParseFSObject\n";
        return;
      }
      Check(o.Name);
      Check(o.Target);
      // The word dir or obj comes from the list reader and the number from the parsed object, so a
      // disagreement between the two shows in the comparison.
      out_ += std::string(2 * depth, ' ') + (isDirectory ? "dir " : "obj ") + std::to_string(o.Type) + " " +
              Show(o.Name);
      if (o.Type == BkScrFSObjectLink) out_ += " -> " + Show(o.Target);
      out_ += "\n";
      if (isDirectory) Objects(object, depth + 1);
    }
  }

  ScrSpan span_;
  // Grows through all levels of the walk; an early return adds its failure line to what was read
  // so far. It is never cleared, so a Walker serves for one Run.
  std::string out_;
};

}  // namespace

std::string ReadScript(ScrSpan span) { return Walker(span).Run(); }

}  // namespace scrtest
