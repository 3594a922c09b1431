// Renaming an open file within its volume (FileRenameInformation).
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ntsim/kernel/files.h"
#include "platform/ntsim/kernel/path.h"

namespace ntsim::kernel {
namespace {

NTSTATUS TargetOf(const FileObject& f, const FILE_RENAME_INFORMATION& info, ULONG length, std::u16string& name,
                  NtPath& path) {
  if (info.FileNameLength == 0 || info.FileNameLength % 2 != 0 ||
      length < offsetof(FILE_RENAME_INFORMATION, FileName) + info.FileNameLength)
    return STATUS_INVALID_PARAMETER;
  // Names relative to a folder handle are not used by anything on this machine.
  if (info.RootDirectory) return STATUS_INVALID_PARAMETER;
  name.assign(info.FileName, info.FileNameLength / 2);
  NTSTATUS st = ParseNtPath(name, path);
  if (!NT_SUCCESS(st)) return st;
  if (path.kind != PathKind::VolumeFile || path.components.empty()) return STATUS_OBJECT_NAME_INVALID;
  if (path.trailingSlash) return STATUS_OBJECT_NAME_INVALID;
  if (path.letter != f.letter) return STATUS_NOT_SAME_DEVICE;
  return STATUS_SUCCESS;
}

// An existing target may be replaced only when it is a closed file that is not read-only.
NTSTATUS CheckReplace(const FileObject& f, const HostPath& target, bool replace) {
  if (!target.exists || target.host == f.host) return STATUS_SUCCESS;
  if (!replace) return STATUS_OBJECT_NAME_COLLISION;
  FileFacts facts;
  if (!GetFacts(f.letter, target.relative, target.host, facts)) return STATUS_OBJECT_NAME_COLLISION;
  if (facts.directory || (facts.attributes & FILE_ATTRIBUTE_READONLY)) return STATUS_ACCESS_DENIED;
  if (!NodeFor(target.host)->opens.empty()) return STATUS_ACCESS_DENIED;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS RenameFile(FileObject& f, PIO_STATUS_BLOCK iosb, const FILE_RENAME_INFORMATION& info, ULONG length) {
  if (!(f.access & DELETE)) return STATUS_ACCESS_DENIED;
  // Folders are never renamed here, and the other opens of a file would keep its old name.
  if (f.directory || f.relative.empty()) return STATUS_ACCESS_DENIED;
  if (f.node->opens.size() > 1 || f.node->deletePending) return STATUS_ACCESS_DENIED;
  const std::string from = f.ntNameUtf8;
  std::u16string name;
  NtPath path;
  NTSTATUS st = TargetOf(f, info, length, name, path);
  HostPath target;
  std::string hostError;  // why the host refused the rename
  if (NT_SUCCESS(st)) st = ResolveHost(path.letter, path.components, target);
  if (NT_SUCCESS(st)) st = CheckReplace(f, target, info.ReplaceIfExists != 0);
  if (NT_SUCCESS(st)) {
    SettleWrites(f);
    FileFacts facts, replaced;
    bool known = GetFacts(f.letter, f.relative, f.host, facts, true);
    bool replacing = target.exists && target.host != f.host &&
                     GetFacts(f.letter, target.relative, target.host, replaced);
    if (std::rename(f.host.c_str(), target.host.c_str()) != 0) {
      hostError = std::strerror(errno);
      st = STATUS_ACCESS_DENIED;
    } else {
      if (replacing) ChargeSpace(f.letter, replaced.size, 0);
      RemoveFacts(f.letter, f.relative);
      if (known) PutFacts(f.letter, target.relative, target.host, facts);
      f.host = target.host;
      f.relative = target.relative;
      f.ntName = name;
      f.ntNameUtf8 = Utf8Of(name);
      RekeyNode(f.node, f.host);
    }
  }
  LogEvent("rename", from + " to " + Utf8Of(name) + " status=" + Hex32(static_cast<uint32_t>(st)) +
                        (hostError.empty() ? "" : " host: " + hostError));
  if (NT_SUCCESS(st)) SetIosb(iosb, STATUS_SUCCESS, 0);
  return st;
}

}  // namespace ntsim::kernel
