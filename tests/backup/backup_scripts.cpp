/*
 * Builds the bytes of a backup script by appending one element after another to a single vector.
 * The library's opcode, options and drive writers make the frame, and the file entries nested
 * inside a logical drive are put together here from tags and attributes. Nothing is reordered or
 * checked afterwards, so the order of the calls is the order of the script, and each begin call
 * needs its end call at the same depth.
 */
#include "tests/backup/backup_scripts.h"

#include <stdexcept>

#include "script/script.h"
#include "tests/app/script_fragments.h"

namespace backuptest {
namespace {

using scripttest::Append;
using scripttest::Str;

// The file-backup elements have no writers of their own: they are the library's tags and
// attributes put together as the format lays them out.
void AppendTag(std::vector<uint8_t>& s, const std::u16string& name, bool closing) {
  ScrTag tag = {Str(name), closing ? 1u : 0u};
  Append(s, [&](uint8_t* b, uint32_t* n) { return ScrWriteTag(b, &tag, n); });
}
void AppendAttribute(std::vector<uint8_t>& s, const std::u16string& name, const std::u16string& value) {
  ScrAttribute attribute = {Str(name), Str(value)};
  Append(s, [&](uint8_t* b, uint32_t* n) { return ScrWriteAttribute(b, &attribute, n); });
}
void AppendTagEnd(std::vector<uint8_t>& s) {
  Append(s, [&](uint8_t* b, uint32_t* n) { return ScrWriteTagEnd(b, n); });
}

// Writes depth first: the opening tag with its attributes, the children, then the closing tag. Dir
// "C:\" holding File "a.txt" gives Directory, File, closing File, closing Directory. A node
// without children still gets a separate closing tag.
void AppendNode(std::vector<uint8_t>& s, const FsNode& node) {
  const std::u16string tag = node.kind == FsNode::Directory ? u"Directory" : node.kind == FsNode::Link ? u"Link" : u"File";
  AppendTag(s, tag, false);
  AppendAttribute(s, u"Name", node.name);
  // FsNode has no field for a target, so links all point to the same fixed root.
  if (node.kind == FsNode::Link) AppendAttribute(s, u"Target", u"C:\\");
  AppendTagEnd(s);
  for (const FsNode& child : node.children) AppendNode(s, child);
  AppendTag(s, tag, true);
  AppendTagEnd(s);
}

}  // namespace

FsNode File(const std::u16string& name) { return FsNode{FsNode::File, name, {}}; }
FsNode Dir(const std::u16string& name, std::vector<FsNode> children) {
  return FsNode{FsNode::Directory, name, std::move(children)};
}

std::vector<uint8_t> WriteBackupScript(const BackupJob& job) {
  std::vector<uint8_t> s;
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrWriteOpcode(b, job.opcode.c_str(), n); });
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginParameters(b, n); });
  BkScrOptions options = {};
  options.DriveLetter = Str(job.destination);
  // The flag follows from the recorder string: a nonempty one requests the disc, so the two can't
  // disagree.
  options.CreateResque = job.rescueRecorder.empty() ? 0 : 1;
  options.ResqueDriveLetter = Str(job.rescueRecorder);
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrWriteOptions(b, &options, n); });
  if (job.storage) {
    Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginStorage(b, &s, n); });
    const bool whole = job.opcode == u"PhysDriveBackup";
    for (size_t i = 0; i < job.drives.size(); ++i) {
      if (whole) {
        BkScrPhysDrive drive = {Str(job.drives[i])};
        Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginPhysDrive(b, &drive, n); });
        Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndPhysDrive(b, n); });
        // Whole drives take no file tree; entries in job.trees are ignored for them.
        continue;
      }
      BkScrLogicalDrive drive = {Str(job.drives[i]), 0};
      Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrBeginLogicalDrive(b, &drive, n); });
      // Trees pair with drives by index. A drive beyond the end of job.trees gets an element with
      // no Directory, as partition backups need.
      if (i < job.trees.size()) AppendNode(s, Dir(job.drives[i], job.trees[i]));
      Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndLogicalDrive(b, n); });
    }
    Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndStorage(b, n); });
  }
  Append(s, [&](uint8_t* b, uint32_t* n) { return BkScrEndParameters(b, n); });
  return s;
}

}  // namespace backuptest
