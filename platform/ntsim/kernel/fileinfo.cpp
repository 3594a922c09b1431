// Information of files, folders and raw devices: query and set by handle, and
// attribute queries by name.
#include "platform/ntsim/kernel/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/ntsim/kernel/path.h"

namespace ntsim::kernel {
namespace {

// Answers information queries and changes on open files and raw devices, and attribute queries by
// name. The handle calls choose a routine by object kind, and the information class then decides
// which record is read or written. File metadata travels as one FileFacts value: GetFacts loads
// it, the caller copies or edits fields, and PutFacts stores it. SettleWrites has to run before
// the facts are loaded through a handle, so that writes made through it are accounted for.
// Deletion is only marked here, on the node, and a folder may be marked only when it holds nothing
// but its "." and ".." entries.
bool DirectoryEmpty(const std::string& host) {
  DIR* d = opendir(host.c_str());
  if (!d) return true;
  bool empty = true;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) {
      empty = false;
      break;
    }
  }
  closedir(d);
  return empty;
}

// The common end of the fixed-size queries. The length is tested before the copy, so a short
// buffer receives nothing, and a longer one is filled only up to the record's size.
template <class T>
NTSTATUS PutRecord(PVOID buffer, ULONG length, const T& record, PIO_STATUS_BLOCK iosb) {
  if (!buffer || length < sizeof(T)) return STATUS_INFO_LENGTH_MISMATCH;
  std::memcpy(buffer, &record, sizeof(T));
  SetIosb(iosb, STATUS_SUCCESS, sizeof(T));
  return STATUS_SUCCESS;
}

// Loads the facts before looking at the class, so a file that has gone answers STATUS_FILE_DELETED
// even to a position or name query, or to an unknown class.
NTSTATUS QueryFile(FileObject& f, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, FILE_INFORMATION_CLASS cls) {
  SettleWrites(f);
  FileFacts facts;
  if (!GetFacts(f.letter, f.relative, f.host, facts)) return STATUS_FILE_DELETED;
  switch (cls) {
    case FileBasicInformation: {
      FILE_BASIC_INFORMATION r{};
      r.CreationTime.QuadPart = facts.creation;
      r.LastAccessTime.QuadPart = facts.access;
      r.LastWriteTime.QuadPart = facts.write;
      r.ChangeTime.QuadPart = facts.change;
      r.FileAttributes = facts.attributes;
      return PutRecord(buffer, length, r, iosb);
    }
    case FileStandardInformation: {
      FILE_STANDARD_INFORMATION r{};
      r.AllocationSize.QuadPart = static_cast<LONGLONG>(facts.allocation);
      r.EndOfFile.QuadPart = static_cast<LONGLONG>(facts.size);
      r.NumberOfLinks = 1;
      // The pending mark lives on the node, not on this handle, so a deletion requested through
      // another handle to the same node shows here as well.
      r.DeletePending = (f.node && f.node->deletePending) ? TRUE : FALSE;
      r.Directory = facts.directory ? TRUE : FALSE;
      return PutRecord(buffer, length, r, iosb);
    }
    case FilePositionInformation: {
      FILE_POSITION_INFORMATION r{};
      r.CurrentByteOffset.QuadPart = static_cast<LONGLONG>(f.position);
      return PutRecord(buffer, length, r, iosb);
    }
    case FileNetworkOpenInformation: {
      FILE_NETWORK_OPEN_INFORMATION r{};
      r.CreationTime.QuadPart = facts.creation;
      r.LastAccessTime.QuadPart = facts.access;
      r.LastWriteTime.QuadPart = facts.write;
      r.ChangeTime.QuadPart = facts.change;
      r.AllocationSize.QuadPart = static_cast<LONGLONG>(facts.allocation);
      r.EndOfFile.QuadPart = static_cast<LONGLONG>(facts.size);
      r.FileAttributes = facts.attributes;
      return PutRecord(buffer, length, r, iosb);
    }
    case FileNameInformation: {
      // The name below the volume, as the platform gives it: "\folder\file".
      size_t colon = f.ntName.find(u':');
      std::u16string name = colon == std::u16string::npos ? std::u16string() : f.ntName.substr(colon + 1);
      if (name.empty()) name.push_back(u'\\');
      if (!buffer || length < offsetof(FILE_NAME_INFORMATION, FileName)) return STATUS_INFO_LENGTH_MISMATCH;
      auto* r = static_cast<FILE_NAME_INFORMATION*>(buffer);
      ULONG bytes = static_cast<ULONG>(name.size() * 2);
      // The full length in bytes is stored even when the name does not fit, so the caller can work
      // out the buffer it needs. "\temp\a" is 7 characters, 14 bytes; with room for 8, four
      // characters are copied, the length still says 14 and the status is STATUS_BUFFER_OVERFLOW.
      // No terminating null is added.
      r->FileNameLength = bytes;
      ULONG room = length - offsetof(FILE_NAME_INFORMATION, FileName);
      ULONG copy = std::min(room, bytes);
      std::memcpy(r->FileName, name.data(), copy);
      SetIosb(iosb, copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS,
              offsetof(FILE_NAME_INFORMATION, FileName) + copy);
      return copy < bytes ? STATUS_BUFFER_OVERFLOW : STATUS_SUCCESS;
    }
    default:
      return STATUS_INVALID_INFO_CLASS;
  }
}

// Sets or withdraws the request to delete. Both need DELETE access on the handle, but only setting
// it goes through the fault check and the tests on the file itself.
NTSTATUS SetDisposition(FileObject& f, bool deleteFile) {
  if (!(f.access & DELETE)) return STATUS_ACCESS_DENIED;
  if (!deleteFile) {
    // Withdrawing clears both the node's mark and this handle's own delete-on-close flag; with
    // either left set, a request to delete would still stand.
    f.node->deletePending = false;
    f.deleteOnClose = false;
    return STATUS_SUCCESS;
  }
  if (M()) {
    FaultHit hit = M()->CheckFault(FaultOp::Delete, f.ntNameUtf8);
    if (hit.hit && !hit.isShort) return hit.status;
  }
  FileFacts facts;
  if (!GetFacts(f.letter, f.relative, f.host, facts)) return STATUS_FILE_DELETED;
  // An empty relative path is the top of the volume, which cannot be deleted.
  if (f.relative.empty()) return STATUS_CANNOT_DELETE;
  if (facts.attributes & FILE_ATTRIBUTE_READONLY) return STATUS_CANNOT_DELETE;
  // Checked when the mark is set, so the caller learns of a folder that still has entries from
  // this call and not at close.
  if (facts.directory && !DirectoryEmpty(f.host)) return STATUS_DIRECTORY_NOT_EMPTY;
  // Nothing is removed from the host at this point, and the mark can still be withdrawn.
  f.node->deletePending = true;
  return STATUS_SUCCESS;
}

// Each class checks length first, then access where it needs any, and only then the values, so a
// call with several errors reports them in that order. Changes go to the open file, its node or
// the stored facts, depending on the class.
NTSTATUS SetFile(FileObject& f, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, FILE_INFORMATION_CLASS cls) {
  if (!buffer) return STATUS_INVALID_PARAMETER;
  auto need = [&](size_t size) { return length >= size; };
  switch (cls) {
    case FileBasicInformation: {
      if (!need(sizeof(FILE_BASIC_INFORMATION))) return STATUS_INFO_LENGTH_MISMATCH;
      if (!(f.access & FILE_WRITE_ATTRIBUTES)) return STATUS_ACCESS_DENIED;
      FILE_BASIC_INFORMATION r;
      // Copied to a local record, so the caller's buffer need not be aligned.
      std::memcpy(&r, buffer, sizeof r);
      // Earlier writes are settled first, before the new times are applied on top; the facts
      // loaded next then serve as the base for the fields the caller leaves alone.
      SettleWrites(f);
      FileFacts facts;
      if (!GetFacts(f.letter, f.relative, f.host, facts)) return STATUS_FILE_DELETED;
      // 0 leaves a time as it is; -1 as well (it only stops later updates on the platform).
      auto take = [](LARGE_INTEGER v, int64_t& field) {
        if (v.QuadPart != 0 && v.QuadPart != -1) field = v.QuadPart;
      };
      take(r.CreationTime, facts.creation);
      take(r.LastAccessTime, facts.access);
      take(r.LastWriteTime, facts.write);
      take(r.ChangeTime, facts.change);
      // Here -1 counts, unlike in take: it leaves the stored time alone but still fixes it, which
      // is how later updates are stopped. Only 0 leaves the write time free to change.
      if (r.LastWriteTime.QuadPart != 0) f.writeTimeFixed = true;
      if (r.FileAttributes != 0) {
        f.attributesFixed = true;
        // FILE_ATTRIBUTE_NORMAL means "no other attribute", so it is dropped instead of stored. A
        // value of 0x81 keeps only read-only (0x01), and 0x80 alone clears the settable
        // attributes, whereas 0 skips this block and changes nothing.
        uint32_t a = r.FileAttributes & FILE_ATTRIBUTE_VALID_SET_FLAGS & ~FILE_ATTRIBUTE_NORMAL;
        // The directory bit comes from the file itself, so a caller can neither turn a file into a
        // folder nor the reverse.
        facts.attributes = a | (facts.directory ? FILE_ATTRIBUTE_DIRECTORY : 0);
      }
      PutFacts(f.letter, f.relative, f.host, facts);
      SetIosb(iosb, STATUS_SUCCESS, 0);
      return STATUS_SUCCESS;
    }
    case FilePositionInformation: {
      if (!need(sizeof(FILE_POSITION_INFORMATION))) return STATUS_INFO_LENGTH_MISMATCH;
      FILE_POSITION_INFORMATION r;
      std::memcpy(&r, buffer, sizeof r);
      if (r.CurrentByteOffset.QuadPart < 0) return STATUS_INVALID_PARAMETER;
      // A position beyond the end of the file is accepted and does not make the file longer.
      f.position = static_cast<uint64_t>(r.CurrentByteOffset.QuadPart);
      SetIosb(iosb, STATUS_SUCCESS, 0);
      return STATUS_SUCCESS;
    }
    case FileDispositionInformation: {
      if (!need(sizeof(FILE_DISPOSITION_INFORMATION))) return STATUS_INFO_LENGTH_MISMATCH;
      NTSTATUS st = SetDisposition(f, static_cast<const FILE_DISPOSITION_INFORMATION*>(buffer)->DeleteFile != 0);
      if (NT_SUCCESS(st)) SetIosb(iosb, st, 0);
      return st;
    }
    case FileRenameInformation: {
      if (!need(offsetof(FILE_RENAME_INFORMATION, FileName))) return STATUS_INFO_LENGTH_MISMATCH;
      // Only the fixed part was checked above. The total length goes along because the new name
      // that follows it varies in size.
      return RenameFile(f, iosb, *static_cast<const FILE_RENAME_INFORMATION*>(buffer), length);
    }
    case FileEndOfFileInformation:
    case FileAllocationInformation: {
      if (!need(sizeof(LARGE_INTEGER))) return STATUS_INFO_LENGTH_MISMATCH;
      if (f.directory) return STATUS_INVALID_PARAMETER;
      if (!(f.access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return STATUS_ACCESS_DENIED;
      LARGE_INTEGER v;
      std::memcpy(&v, buffer, sizeof v);
      if (v.QuadPart < 0) return STATUS_INVALID_PARAMETER;
      struct stat st {};
      // The size is taken from the open descriptor, the same one that is cut or extended below.
      if (fstat(f.fd, &st) != 0) return STATUS_IO_DEVICE_ERROR;
      uint64_t size = static_cast<uint64_t>(st.st_size), want = static_cast<uint64_t>(v.QuadPart);
      // An allocation above the end of file reserves nothing here; below it, it cuts the file.
      if (cls == FileAllocationInformation && want >= size) {
        SetIosb(iosb, STATUS_SUCCESS, 0);
        return STATUS_SUCCESS;
      }
      // Growth is charged to the volume before the file changes, so a full volume refuses it with
      // the file untouched. Going from 1000 to 5000 bytes passes exactly those two sizes to
      // ChargeSpace.
      if (want > size && !ChargeSpace(f.letter, size, want)) return STATUS_DISK_FULL;
      // The same call with the smaller size second reports the shrink, and its result is not
      // needed.
      if (want < size) ChargeSpace(f.letter, size, want);
      if (ftruncate(f.fd, static_cast<off_t>(want)) != 0) return STATUS_IO_DEVICE_ERROR;
      // Changing the size counts as a write: the flag and the time are noted on the open file, and
      // the stored facts are not updated here.
      f.wrote = true;
      f.lastWrite = Now();
      SetIosb(iosb, STATUS_SUCCESS, 0);
      return STATUS_SUCCESS;
    }
    default:
      return STATUS_INVALID_INFO_CLASS;
  }
}

// A raw device has no stored facts, so its size is the length of its window, given both as
// allocation and as end of file. Only these two classes are answered.
NTSTATUS QueryRaw(RawDeviceObject& dev, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length,
                  FILE_INFORMATION_CLASS cls) {
  switch (cls) {
    case FileStandardInformation: {
      FILE_STANDARD_INFORMATION r{};
      r.AllocationSize.QuadPart = static_cast<LONGLONG>(dev.length);
      r.EndOfFile.QuadPart = static_cast<LONGLONG>(dev.length);
      r.NumberOfLinks = 1;
      return PutRecord(buffer, length, r, iosb);
    }
    case FilePositionInformation: {
      FILE_POSITION_INFORMATION r{};
      r.CurrentByteOffset.QuadPart = static_cast<LONGLONG>(dev.position);
      return PutRecord(buffer, length, r, iosb);
    }
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

}  // namespace
}  // namespace ntsim::kernel

using namespace ntsim::kernel;

// Only files and raw devices carry this information; other kinds of object are refused whatever
// the class.
NTSTATUS NTAPI NtQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                      ULONG Length, FILE_INFORMATION_CLASS FileInformationClass) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (object->kind == ObjKind::File)
    return QueryFile(static_cast<FileObject&>(*object), IoStatusBlock, FileInformation, Length,
                     FileInformationClass);
  if (object->kind == ObjKind::RawDevice)
    return QueryRaw(static_cast<RawDeviceObject&>(*object), IoStatusBlock, FileInformation, Length,
                    FileInformationClass);
  return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS NTAPI NtSetInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock, PVOID FileInformation,
                                    ULONG Length, FILE_INFORMATION_CLASS FileInformationClass) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (object->kind == ObjKind::File)
    return SetFile(static_cast<FileObject&>(*object), IoStatusBlock, FileInformation, Length, FileInformationClass);
  // The file position is the one thing that can be set on a raw device. Sector alignment is not
  // tested here: an unaligned position is stored, and the next transfer that relies on it fails in
  // Locate.
  if (object->kind == ObjKind::RawDevice && FileInformationClass == FilePositionInformation) {
    if (!FileInformation || Length < sizeof(FILE_POSITION_INFORMATION)) return STATUS_INFO_LENGTH_MISMATCH;
    FILE_POSITION_INFORMATION r;
    std::memcpy(&r, FileInformation, sizeof r);
    if (r.CurrentByteOffset.QuadPart < 0) return STATUS_INVALID_PARAMETER;
    static_cast<RawDeviceObject&>(*object).position = static_cast<uint64_t>(r.CurrentByteOffset.QuadPart);
    SetIosb(IoStatusBlock, STATUS_SUCCESS, 0);
    return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

// Finds the facts of a named file without opening it, so no access or sharing check takes place.
// The steps are name, parse, volume kind, host path and facts, and the first failure ends the
// search.
static NTSTATUS QueryByName(POBJECT_ATTRIBUTES oa, FileFacts& facts) {
  std::u16string name;
  NTSTATUS st = NameOf(oa, name);
  if (!NT_SUCCESS(st)) return st;
  NtPath path;
  st = ParseNtPath(name, path);
  if (!NT_SUCCESS(st)) return st;
  // Devices and volumes themselves answer no attribute query; what lies on a
  // volume does, and so does a drive letter that stands for a folder.
  if (path.kind == PathKind::RawVolume && M()) {
    const ntsim::VolumeDesc* v = M()->FindVolume(path.letter);
    if (!v || v->kind != ntsim::VolumeKind::Subst) return STATUS_INVALID_DEVICE_REQUEST;
    // Treating the substituted letter as a file path lets the ordinary lookup below resolve it to
    // the folder it stands for.
    path.kind = PathKind::VolumeFile;
  }
  if (path.kind != PathKind::VolumeFile) return STATUS_INVALID_DEVICE_REQUEST;
  HostPath hp;
  st = ResolveHost(path.letter, path.components, hp);
  if (!NT_SUCCESS(st)) return st;
  // A path that does not exist and one whose facts cannot be loaded give the same answer.
  if (!hp.exists || !GetFacts(path.letter, hp.relative, hp.host, facts)) return STATUS_OBJECT_NAME_NOT_FOUND;
  return STATUS_SUCCESS;
}

// The caller's record is written only after the whole lookup has succeeded, so it keeps its old
// contents on failure.
NTSTATUS NTAPI NtQueryAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes, PFILE_BASIC_INFORMATION FileInformation) {
  if (!FileInformation) return STATUS_INVALID_PARAMETER;
  FileFacts facts;
  NTSTATUS st = QueryByName(ObjectAttributes, facts);
  if (!NT_SUCCESS(st)) return st;
  FileInformation->CreationTime.QuadPart = facts.creation;
  FileInformation->LastAccessTime.QuadPart = facts.access;
  FileInformation->LastWriteTime.QuadPart = facts.write;
  FileInformation->ChangeTime.QuadPart = facts.change;
  FileInformation->FileAttributes = facts.attributes;
  return STATUS_SUCCESS;
}

// The same lookup as NtQueryAttributesFile, with the allocation and the end of file added from the
// same set of facts, so sizes and times belong together.
NTSTATUS NTAPI NtQueryFullAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes,
                                         PFILE_NETWORK_OPEN_INFORMATION FileInformation) {
  if (!FileInformation) return STATUS_INVALID_PARAMETER;
  FileFacts facts;
  NTSTATUS st = QueryByName(ObjectAttributes, facts);
  if (!NT_SUCCESS(st)) return st;
  FileInformation->CreationTime.QuadPart = facts.creation;
  FileInformation->LastAccessTime.QuadPart = facts.access;
  FileInformation->LastWriteTime.QuadPart = facts.write;
  FileInformation->ChangeTime.QuadPart = facts.change;
  FileInformation->AllocationSize.QuadPart = static_cast<LONGLONG>(facts.allocation);
  FileInformation->EndOfFile.QuadPart = static_cast<LONGLONG>(facts.size);
  FileInformation->FileAttributes = facts.attributes;
  return STATUS_SUCCESS;
}

