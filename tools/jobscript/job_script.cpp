/*
 * Builds a job script in memory from a Job and can write it to a file. The script is a chain of
 * fragments, each produced by a library writer: the opcode first, then, if wanted, the parameters
 * between their begin and end marks, laid out for a restore or a backup. Every fragment passes
 * through one builder, which remembers the first error and ignores what follows, so the layout
 * code needs no checks of its own. The result reaches the caller only when all fragments
 * succeeded.
 */
#include "tools/jobscript/job_script.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace jobscript {
namespace {

// Holds only a pointer into the string and its length without the NUL. The string must outlive the
// result, so a temporary must not be passed if the result is kept.
ScrString Str(const std::u16string& s) { return ScrString{s.c_str(), static_cast<uint32_t>(s.size())}; }

using Writer = std::function<uint32_t(uint8_t*, uint32_t*)>;

// Collects fragments in the caller's vector, to which it keeps a reference; that vector must
// outlive the builder. The first error stays for good.
class Builder {
 public:
  Builder(std::vector<uint8_t>& out, std::vector<uint32_t>* sizes) : out_(out), sizes_(sizes) {}

  // One fragment through the two-call size protocol; after a failure every later call is skipped.
  void Append(const char* name, const Writer& write) {
    if (!error_.empty()) return;
    uint32_t size = 0;
    // A null buffer asks only for the size; the second call then writes the bytes.
    if (!write(nullptr, &size)) {
      error_ = std::string(name) + " refused its fragment";
      return;
    }
    // A fragment of size 0 still gets a block of one byte, so the second call has real storage
    // behind its pointer.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size != 0 ? size : 1]);
    uint32_t written = 0;
    if (!write(block.get(), &written)) {
      error_ = std::string(name) + " failed on its second call";
      return;
    }
    // Both calls must agree on the size. Only then are the bytes added, so the output holds whole
    // fragments at all times.
    if (written != size) {
      error_ = std::string(name) + " wrote " + std::to_string(written) + " bytes after asking for " +
               std::to_string(size);
      return;
    }
    out_.insert(out_.end(), block.get(), block.get() + written);
    if (sizes_ != nullptr) sizes_->push_back(written);
  }

  // File objects have no writers of their own: they are the library's tags and attributes put
  // together as the format lays them out.
  void Node(const FsNode& node) {
    static const std::u16string kKinds[] = {u"?", u"File", u"Directory", u"Link"};
    // The type number is the index into the table: 2 gives "Directory". A number above 3 becomes
    // "?" and does not read past the end.
    const std::u16string& kind = kKinds[node.type <= 3 ? node.type : 0];
    Tag(kind, 0);
    Attribute(u"Name", node.name);
    if (node.type == BkScrFSObjectLink) Attribute(u"Target", node.target);
    Append("ScrWriteTagEnd", ScrWriteTagEnd);
    // Children are written between their parent's opening and closing tags. A directory A with a
    // file b gives: open A, open b, close b, close A. The recursion goes as deep as the tree.
    for (const FsNode& child : node.children) Node(child);
    Tag(kind, 1);
    Append("ScrWriteTagEnd", ScrWriteTagEnd);
  }

  const std::string& Error() const { return error_; }

 private:
  void Tag(const std::u16string& name, uint32_t closing) {
    const ScrTag tag{Str(name), closing};
    // The writer refers to the local tag, which is fine because Append calls it before returning
    // and does not keep it.
    Append("ScrWriteTag", [&](uint8_t* b, uint32_t* n) { return ScrWriteTag(b, &tag, n); });
  }
  void Attribute(const std::u16string& name, const std::u16string& value) {
    const ScrAttribute attribute{Str(name), Str(value)};
    Append("ScrWriteAttribute", [&](uint8_t* b, uint32_t* n) { return ScrWriteAttribute(b, &attribute, n); });
  }

  std::vector<uint8_t>& out_;
  std::vector<uint32_t>* sizes_;
  std::string error_;
};

void WriteRestore(Builder& b, const Job& job) {
  const RsScrHeader header{Str(job.path), job.type};
  b.Append("RsScrWriteHeader", [&](uint8_t* p, uint32_t* n) { return RsScrWriteHeader(p, &header, n); });
  for (const auto& [from, to] : job.mappings) {
    const RsScrMapping mapping{Str(from), Str(to)};
    b.Append("RsScrWriteMapping", [&](uint8_t* p, uint32_t* n) { return RsScrWriteMapping(p, &mapping, n); });
  }
}

// Options and storage are independent: either may be left out, but options come first when both
// are present.
void WriteBackup(Builder& b, const Job& job) {
  if (job.withOptions) {
    const BkScrOptions options{Str(job.drive), job.erase, Str(job.backupName), job.rescue, Str(job.rescueDrive)};
    b.Append("BkScrWriteOptions", [&](uint8_t* p, uint32_t* n) { return BkScrWriteOptions(p, &options, n); });
  }
  if (!job.withStorage) return;
  const int anything = 0;
  b.Append("BkScrBeginStorage", [&](uint8_t* p, uint32_t* n) { return BkScrBeginStorage(p, &anything, n); });
  for (size_t i = 0; i < job.logicalDrives.size(); ++i) {
    const BkScrLogicalDrive drive{Str(job.logicalDrives[i]), 0};
    b.Append("BkScrBeginLogicalDrive", [&](uint8_t* p, uint32_t* n) { return BkScrBeginLogicalDrive(p, &drive, n); });
    // Roots belong to drives by position. With three drives and one root, the second and third
    // drives are written empty; roots beyond the last drive are not written.
    if (i < job.roots.size()) b.Node(job.roots[i]);
    b.Append("BkScrEndLogicalDrive", BkScrEndLogicalDrive);
  }
  for (const std::u16string& name : job.physDrives) {
    const BkScrPhysDrive drive{Str(name)};
    b.Append("BkScrBeginPhysDrive", [&](uint8_t* p, uint32_t* n) { return BkScrBeginPhysDrive(p, &drive, n); });
    b.Append("BkScrEndPhysDrive", BkScrEndPhysDrive);
  }
  b.Append("BkScrEndStorage", BkScrEndStorage);
}

}  // namespace

FsNode File(const std::u16string& name) { return FsNode{BkScrFSObjectFile, name, u"", {}}; }
FsNode Dir(const std::u16string& name, std::vector<FsNode> children) {
  return FsNode{BkScrFSObjectDirectory, name, u"", std::move(children)};
}
FsNode Link(const std::u16string& name, const std::u16string& target) {
  return FsNode{BkScrFSObjectLink, name, target, {}};
}

// On failure the script keeps its old content and error names the writer. The optional sizes are
// appended to as fragments succeed, so after a failure they hold those that came before it.
bool WriteJob(const Job& job, std::vector<uint8_t>& script, std::string& error, std::vector<uint32_t>* sizes) {
  std::vector<uint8_t> out;
  Builder b(out, sizes);
  b.Append("BkScrWriteOpcode", [&](uint8_t* p, uint32_t* n) { return BkScrWriteOpcode(p, job.opcode.c_str(), n); });
  if (job.withParameters) {
    b.Append("BkScrBeginParameters", BkScrBeginParameters);
    // The opcode is compared exactly, letter case included; any other opcode with parameters is
    // laid out as a backup.
    if (job.opcode == u"Restore") {
      WriteRestore(b, job);
    } else {
      WriteBackup(b, job);
    }
    b.Append("BkScrEndParameters", BkScrEndParameters);
  }
  if (!b.Error().empty()) {
    error = b.Error();
    return false;
  }
  script = std::move(out);
  return true;
}

std::u16string WidenArgument(const char* text) {
  std::u16string out;
  // Each byte becomes the unit of the same number. Without the step through unsigned char, a byte
  // such as E9 would turn into FFE9 where char is signed.
  for (const char* p = text; *p != 0; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// Returns 0 or 1, fit for a program's exit code. The script is complete before the file is opened,
// so a job that cannot be built leaves an existing file untouched.
int WriteJobFile(const char* tool, const char* path, const Job& job) {
  std::vector<uint8_t> script;
  std::string error;
  if (!WriteJob(job, script, error)) {
    std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
    return 1;
  }
  // A stream need not set errno when it fails: the cause is taken right after the call that
  // failed, and a failure without one says so in plain words.
  FILE* out = std::fopen(path, "wb");
  int cause = out == nullptr ? errno : 0;
  bool ok = out != nullptr;
  if (ok) {
    errno = 0;
    ok = std::fwrite(script.data(), 1, script.size(), out) == script.size();
    if (!ok) cause = errno;
    errno = 0;
    // Buffered bytes may reach the disk only now, so a full disk can show up first in fclose. An
    // earlier write error keeps its own cause.
    if (std::fclose(out) != 0) {
      if (ok) cause = errno;
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, path,
                 cause != 0 ? std::strerror(cause) : "the file could not be written to the end");
    return 1;
  }
  return 0;
}

}  // namespace jobscript
