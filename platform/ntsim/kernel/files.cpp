// Opening, reading, writing and deleting files and folders of the volumes,
// and the system calls that dispatch on a handle's object.
#include "platform/ntsim/kernel/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ntsim/kernel/keyboard_internal.h"
#include "platform/ntsim/kernel/path.h"
#include "platform/ntsim/machine/disc_content.h"
#include "platform/ntsim/machine/host_io.h"

namespace ntsim::kernel {
namespace {

// Carries out native file calls on host files and keeps the facts, sharing claims and space
// accounting that the host lacks. Create and open requests meet in CreateOrOpen, which parses the
// name, opens a volume file or a device, logs the outcome and hands out a handle. Reads and writes
// look the handle up and dispatch on the object's kind. Opens of one host object share a Node,
// whose list of claims decides sharing and whose pending flag delays deletion until the list is
// empty. Closing therefore does real work: the FileObject destructor settles times, leaves the
// node and may remove the host object.
void ReleaseNodeOpen(Node& node, const void* owner) {
  for (auto it = node.opens.begin(); it != node.opens.end(); ++it)
    if (it->first == owner) {
      node.opens.erase(it);
      return;
    }
}

// Builds the metadata path under a lower-case drive folder: letter 'C' with relative "a/b" gives
// "<meta folder>/c/a/b". The unsigned char cast matters because tolower is undefined for negative
// values.
std::string MetaDirOf(char letter, const std::string& relative) {
  Machine* m = M();
  if (!m) return {};
  return m->MetaFolder() + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(letter))) + "/" + relative;
}

}  // namespace

// ---- file objects ---------------------------------------------------------------------

void SettleWrites(FileObject& f) {
  if (!f.wrote) return;
  // Cleared first, so a flush followed by a close settles once; a later write sets it again.
  f.wrote = false;
  FileFacts facts;
  if (!GetFacts(f.letter, f.relative, f.host, facts, true)) return;
  // The time of the last write is used, not the time of settling, so a file held open long after
  // its last write keeps the right stamp.
  if (!f.writeTimeFixed) {
    facts.write = f.lastWrite;
    facts.change = f.lastWrite;
    facts.access = f.lastWrite;
  }
  if (!f.attributesFixed) {
    facts.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    // FILE_ATTRIBUTE_NORMAL means that no other attribute is set, so it has to go once the archive
    // bit is there.
    facts.attributes &= ~FILE_ATTRIBUTE_NORMAL;
  }
  PutFacts(f.letter, f.relative, f.host, facts);
}

FileObject::~FileObject() {
  // Must come before the removal below, or facts would be stored again for a file that is already
  // gone.
  SettleWrites(*this);
  if (fd >= 0) close(fd);
  if (!node) return;
  // The claim is found by this object's address, the same key OpenVolumeFile registered it under.
  ReleaseNodeOpen(*node, this);
  if (deleteOnClose) node->deletePending = true;
  // With two opens of a pending file, the first close leaves it in place and the second removes
  // it.
  if (node->opens.empty() && node->deletePending) {
    // The node may outlive this object through other references, and a flag left set would make
    // later opens fail with STATUS_DELETE_PENDING.
    node->deletePending = false;
    struct stat st {};
    // The size has to be read before the unlink, since it is what gets credited back to the
    // volume. Folders count as 0.
    uint64_t size = (stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ? uint64_t(st.st_size) : 0;
    bool gone = directory ? rmdir(host.c_str()) == 0 : unlink(host.c_str()) == 0;
    if (gone) {
      RemoveFacts(letter, relative);
      if (directory) rmdir(MetaDirOf(letter, relative).c_str());
      ChargeSpace(letter, size, 0);
    }
    LogEvent("delete", ntNameUtf8 + (gone ? "" : " failed"));
  }
}

namespace {

bool Synchronous(ULONG options) { return (options & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT)) != 0; }

// Request checks come first, then fault rules, then name resolution, and only then the branch for
// an existing or a new object. On success `out` holds the object and `information` tells what was
// done; on failure `out` is left alone.
NTSTATUS OpenVolumeFile(const std::u16string& ntName, const NtPath& path, ACCESS_MASK access, ULONG attributes,
                        ULONG share, ULONG disposition, ULONG options, std::shared_ptr<FileObject>& out,
                        ULONG_PTR& information) {
  Machine* m = M();
  if (!m) return STATUS_NO_SUCH_DEVICE;
  const VolumeDesc* vol = m->FindVolume(path.letter);
  if (!vol) return STATUS_OBJECT_PATH_NOT_FOUND;
  if (vol->kind == VolumeKind::CdRom && DiscContentFolder(*m, path.letter).empty()) return STATUS_NO_MEDIA_IN_DEVICE;
  if (disposition > FILE_MAXIMUM_DISPOSITION) return STATUS_INVALID_PARAMETER;
  if ((options & FILE_DIRECTORY_FILE) && (options & FILE_NON_DIRECTORY_FILE)) return STATUS_INVALID_PARAMETER;
  // As the I/O manager: a folder is never superseded or overwritten, and no
  // share bit beyond read, write and delete exists.
  if ((options & FILE_DIRECTORY_FILE) && disposition != FILE_CREATE && disposition != FILE_OPEN &&
      disposition != FILE_OPEN_IF)
    return STATUS_INVALID_PARAMETER;
  if (share & ~FILE_SHARE_VALID_FLAGS) return STATUS_INVALID_PARAMETER;
  // Generic rights are mapped before the tests below, which look for specific bits such as DELETE
  // and FILE_WRITE_DATA.
  access = MapGeneric(access);
  if ((options & FILE_DELETE_ON_CLOSE) && !(access & DELETE)) return STATUS_INVALID_PARAMETER;
  // A recorded disc is read-only.
  constexpr ACCESS_MASK kChanges = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | DELETE |
                                   WRITE_DAC | WRITE_OWNER;
  // Even FILE_OPEN_IF on a file that exists is refused here, because that disposition could
  // create.
  if (vol->kind == VolumeKind::CdRom && ((access & kChanges) != 0 || disposition != FILE_OPEN))
    return STATUS_MEDIA_WRITE_PROTECTED;

  // "open" rules see every open; "create" rules the ones that may create.
  std::string utf8 = Utf8Of(ntName);
  FaultHit hit = m->CheckFault(FaultOp::Open, utf8);
  // A short hit limits a byte count, which an open does not have, so it is passed over.
  if (hit.hit && !hit.isShort) return hit.status;
  // The test goes by disposition alone: FILE_OPEN_IF meets the "create" rules even when the file
  // turns out to exist.
  if (disposition != FILE_OPEN && disposition != FILE_OVERWRITE) {
    hit = m->CheckFault(FaultOp::Create, utf8);
    if (hit.hit && !hit.isShort) return hit.status;
  }

  HostPath hp;
  NTSTATUS st = ResolveHost(path.letter, path.components, hp);
  if (!NT_SUCCESS(st)) return st;
  bool isRoot = path.components.empty();

  // From here on f owns the descriptor, so an early return closes it through the destructor.
  auto f = std::make_shared<FileObject>();
  f->ntName = ntName;
  f->ntNameUtf8 = utf8;
  f->letter = path.letter;
  f->host = hp.host;
  f->relative = hp.relative;
  f->access = access;
  f->synchronous = Synchronous(options);
  f->deleteOnClose = (options & FILE_DELETE_ON_CLOSE) != 0;
  ShareClaim claim = ClaimOf(access, share);

  if (hp.exists) {
    FileFacts facts;
    if (!GetFacts(path.letter, hp.relative, hp.host, facts)) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (disposition == FILE_CREATE) return STATUS_OBJECT_NAME_COLLISION;
    // The node is keyed by host path, which brings separate opens of the same file to one claim
    // list.
    f->node = NodeFor(hp.host);
    if (f->node->deletePending) return STATUS_DELETE_PENDING;
    bool replace = disposition == FILE_SUPERSEDE || disposition == FILE_OVERWRITE || disposition == FILE_OVERWRITE_IF;
    if (facts.directory) {
      if (options & FILE_NON_DIRECTORY_FILE) return STATUS_FILE_IS_A_DIRECTORY;
      // Reached when the caller did not ask for a folder but the name turned out to be one; the
      // earlier option check cannot know that.
      if (replace) return STATUS_FILE_IS_A_DIRECTORY;
      if (isRoot && f->deleteOnClose) return STATUS_CANNOT_DELETE;
    } else {
      if (options & FILE_DIRECTORY_FILE) return STATUS_NOT_A_DIRECTORY;
      // A file's name never ends in a backslash: the name itself is wrong.
      if (path.trailingSlash) return STATUS_OBJECT_NAME_INVALID;
    }
    bool readOnly = (facts.attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Read-only stops new contents, not every change: an open for FILE_WRITE_ATTRIBUTES passes, so
    // the attribute can still be taken off. Folders are exempt.
    if (readOnly && !facts.directory &&
        (replace || (access & (FILE_WRITE_DATA | FILE_APPEND_DATA))))
      return STATUS_ACCESS_DENIED;
    if (readOnly && f->deleteOnClose) return STATUS_CANNOT_DELETE;
    // Sharing is settled before the host file is opened or truncated, so a conflicting overwrite
    // leaves the contents alone.
    st = CheckSharing(*f->node, claim);
    if (!NT_SUCCESS(st)) return st;
    f->directory = facts.directory;
    if (!f->directory) {
      // The host mode does not follow the requested access; FileRead and FileWrite check f.access
      // on each call. Read-only is the fallback for files the host will not open for writing.
      f->fd = open(hp.host.c_str(), O_RDWR | O_CLOEXEC);
      if (f->fd < 0) f->fd = open(hp.host.c_str(), O_RDONLY | O_CLOEXEC);
      if (f->fd < 0) return STATUS_ACCESS_DENIED;
    }
    information = FILE_OPENED;
    if (replace) {
      // Gives the old contents' space back, as the file shrinks to nothing.
      ChargeSpace(path.letter, facts.size, 0);
      if (ftruncate(f->fd, 0) != 0) return STATUS_ACCESS_DENIED;
      int64_t now = Now();
      // The caller's attributes replace the old ones. FILE_ATTRIBUTE_NORMAL (0x80) becomes archive
      // alone (0x20), and hidden (0x02) becomes 0x22.
      facts.attributes = ((attributes & FILE_ATTRIBUTE_VALID_SET_FLAGS) | FILE_ATTRIBUTE_ARCHIVE) & ~FILE_ATTRIBUTE_NORMAL;
      facts.write = facts.change = facts.access = now;
      // Superseding counts as a new file and restarts the creation time; overwriting keeps the old
      // one.
      if (disposition == FILE_SUPERSEDE) facts.creation = now;
      PutFacts(path.letter, hp.relative, hp.host, facts);
      information = disposition == FILE_SUPERSEDE ? FILE_SUPERSEDED : FILE_OVERWRITTEN;
    }
  } else {
    if (disposition == FILE_OPEN || disposition == FILE_OVERWRITE) return STATUS_OBJECT_NAME_NOT_FOUND;
    if (path.trailingSlash && !(options & FILE_DIRECTORY_FILE)) return STATUS_OBJECT_NAME_INVALID;
    f->node = NodeFor(hp.host);
    // The option alone decides what is created; without FILE_DIRECTORY_FILE the result is a plain
    // file.
    f->directory = (options & FILE_DIRECTORY_FILE) != 0;
    FileFacts facts;
    int64_t now = Now();
    facts.creation = facts.access = facts.write = facts.change = now;
    if (f->directory) {
      if (mkdir(hp.host.c_str(), 0755) != 0) return STATUS_ACCESS_DENIED;
      facts.attributes = (attributes & FILE_ATTRIBUTE_VALID_SET_FLAGS) & ~FILE_ATTRIBUTE_NORMAL;
    } else {
      // O_EXCL makes this fail if the host file appeared after the name was resolved, instead of
      // taking it over.
      f->fd = open(hp.host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (f->fd < 0) return STATUS_ACCESS_DENIED;
      facts.attributes = ((attributes & FILE_ATTRIBUTE_VALID_SET_FLAGS) | FILE_ATTRIBUTE_ARCHIVE) & ~FILE_ATTRIBUTE_NORMAL;
    }
    // Stored after the host object exists, so a failed creation leaves no facts behind.
    PutFacts(path.letter, hp.relative, hp.host, facts);
    information = FILE_CREATED;
  }
  // The claim is added last, when nothing can fail any more, so a refused open never blocks
  // others. The destructor takes it out again.
  f->node->opens.emplace_back(f.get(), claim);
  out = f;
  return STATUS_SUCCESS;
}

std::string OpenDetails(const std::string& name, ACCESS_MASK access, ULONG share, ULONG disposition, ULONG options,
                        NTSTATUS status) {
  return name + " access=" + Hex32(access) + " share=" + HexN(share) + " disp=" + std::to_string(disposition) +
         " options=" + Hex32(options) + " status=" + Hex32(static_cast<uint32_t>(status));
}

// Gives devices the same "open" fault rules as volume files; a short hit counts as no fault.
NTSTATUS DeviceOpenFault(const std::u16string& name) {
  if (!M()) return STATUS_NO_SUCH_DEVICE;
  FaultHit hit = M()->CheckFault(FaultOp::Open, Utf8Of(name));
  return hit.hit && !hit.isShort ? hit.status : STATUS_SUCCESS;
}

// Null arguments and unusable attributes return before anything is logged or written. Later
// failures are logged and set the handle to INVALID_HANDLE_VALUE, while the status block is filled
// only on success.
NTSTATUS CreateOrOpen(PHANDLE handle, ACCESS_MASK access, POBJECT_ATTRIBUTES oa, PIO_STATUS_BLOCK iosb,
                      ULONG attributes, ULONG share, ULONG disposition, ULONG options) {
  if (!handle || !oa) return STATUS_INVALID_PARAMETER;
  std::u16string name;
  NTSTATUS st = NameOf(oa, name);
  if (!NT_SUCCESS(st)) return st;
  NtPath path;
  st = ParseNtPath(name, path);
  ULONG_PTR information = 0;
  std::shared_ptr<Object> object;
  if (NT_SUCCESS(st)) {
    switch (path.kind) {
      case PathKind::VolumeFile: {
        std::shared_ptr<FileObject> f;
        st = OpenVolumeFile(name, path, access, attributes, share, disposition, options, f, information);
        object = f;
        break;
      }
      case PathKind::RawVolume:
      case PathKind::RawDrive: {
        std::shared_ptr<RawDeviceObject> dev;
        // A device cannot be created or overwritten, so only the two dispositions that can open
        // something existing get through.
        if (disposition != FILE_OPEN && disposition != FILE_OPEN_IF) st = STATUS_ACCESS_DENIED;
        else st = OpenRawDevice(name, path, access, share, options, dev);
        object = dev;
        information = FILE_OPENED;
        break;
      }
      case PathKind::Keyboard:
        st = DeviceOpenFault(name);
        if (NT_SUCCESS(st)) object = OpenKeyboard(static_cast<uint16_t>(path.number), name);
        information = FILE_OPENED;
        break;
      case PathKind::Conio:
        // Outside rescue mode the device does not exist as far as callers can tell.
        st = S().rescue ? DeviceOpenFault(name) : STATUS_OBJECT_NAME_NOT_FOUND;
        if (NT_SUCCESS(st)) object = std::make_shared<ConioObject>();
        information = FILE_OPENED;
        break;
    }
  }
  // Logged before the status is tested, so refused opens show up too.
  LogEvent("open", OpenDetails(Utf8Of(name), access, share, disposition, options, st));
  if (!NT_SUCCESS(st)) {
    *handle = INVALID_HANDLE_VALUE;
    return st;
  }
  *handle = AddHandle(object);
  SetIosb(iosb, STATUS_SUCCESS, information);
  return STATUS_SUCCESS;
}

// True for no offset or for -2 in 64 bits. Callers must ask this before rejecting negative
// offsets, since -2 is one.
bool FilePointerOffset(PLARGE_INTEGER offset) {
  // FILE_USE_FILE_POINTER_POSITION: both halves as the platform spells it.
  return !offset || (offset->HighPart == -1 && offset->LowPart == 0xFFFFFFFEu);
}

NTSTATUS FileRead(FileObject& f, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset) {
  if (f.directory) return STATUS_INVALID_DEVICE_REQUEST;
  if (!(f.access & FILE_READ_DATA)) return STATUS_ACCESS_DENIED;
  if (FilePointerOffset(offset) && !f.synchronous) return STATUS_INVALID_PARAMETER;
  uint64_t at = FilePointerOffset(offset) ? f.position : static_cast<uint64_t>(offset->QuadPart);
  if (!FilePointerOffset(offset) && offset->QuadPart < 0) return STATUS_INVALID_PARAMETER;
  FaultHit hit = M() ? M()->CheckFault(FaultOp::Read, f.ntNameUtf8, at, length) : FaultHit{};
  if (hit.hit && !hit.isShort) return hit.status;
  // A short fault is a successful partial read: 4096 bytes asked with a short count of 512 returns
  // 512.
  ULONG want = hit.hit ? std::min(length, hit.shortCount) : length;
  ssize_t n = 0;
  // A zero-length request skips the host call, and a read interrupted by a signal is repeated.
  do n = want ? pread(f.fd, buffer, want, static_cast<off_t>(at)) : 0;
  while (n < 0 && errno == EINTR);
  if (n < 0) {
    LogEvent("read", f.ntNameUtf8 + " error=" + std::strerror(errno));
    return STATUS_IO_DEVICE_ERROR;
  }
  // Nothing read counts as end of file only if bytes were asked for; an empty read succeeds.
  if (n == 0 && length > 0) {
    SetIosb(iosb, STATUS_END_OF_FILE, 0);
    return STATUS_END_OF_FILE;
  }
  // An explicit offset moves the position as well: 20 bytes read at 100 leave it at 120.
  if (f.synchronous) f.position = at + static_cast<uint64_t>(n);
  SetIosb(iosb, STATUS_SUCCESS, static_cast<ULONG_PTR>(n));
  return STATUS_SUCCESS;
}

NTSTATUS FileWrite(FileObject& f, PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length, PLARGE_INTEGER offset) {
  if (f.directory) return STATUS_INVALID_DEVICE_REQUEST;
  if (!(f.access & (FILE_WRITE_DATA | FILE_APPEND_DATA))) return STATUS_ACCESS_DENIED;
  struct stat st {};
  // The size is asked afresh on each write, because another handle may have changed it.
  if (fstat(f.fd, &st) != 0) {
    LogEvent("write", f.ntNameUtf8 + " error=" + std::strerror(errno));
    return STATUS_IO_DEVICE_ERROR;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  uint64_t at;
  // This is -1 in 64 bits. It works on asynchronous handles too, unlike the file pointer, since it
  // needs no stored position.
  if (offset && offset->HighPart == -1 && offset->LowPart == 0xFFFFFFFFu) {
    at = size;  // FILE_WRITE_TO_END_OF_FILE
  } else if (FilePointerOffset(offset)) {
    if (!f.synchronous) return STATUS_INVALID_PARAMETER;
    at = f.position;
  } else {
    if (offset->QuadPart < 0) return STATUS_INVALID_PARAMETER;
    at = static_cast<uint64_t>(offset->QuadPart);
  }
  FaultHit hit = M() ? M()->CheckFault(FaultOp::Write, f.ntNameUtf8, at, length) : FaultHit{};
  if (hit.hit && !hit.isShort) return hit.status;
  ULONG want = hit.hit ? std::min(length, hit.shortCount) : length;
  uint64_t end = at + want;
  // Room is claimed before writing and only for growth, so a full volume fails with the file
  // untouched.
  if (want && end > size && !ChargeSpace(f.letter, size, end)) return STATUS_DISK_FULL;
  const HostMoved moved = HostPWrite(f.fd, buffer, want, at);
  const size_t done = moved.done;
  if (done < want) {
    LogEvent("write", f.ntNameUtf8 + " error=" + (moved.cause ? std::strerror(moved.cause) : "nothing written"));
    // Corrects the claim to what was really written. With size 100 and 50 bytes at 90, 140 was
    // claimed; if 20 arrived, it drops to 110, and if 4 arrived, back to 100.
    ChargeSpace(f.letter, end > size ? end : size, std::max<uint64_t>(size, at + done));
    return STATUS_IO_DEVICE_ERROR;
  }
  f.wrote = true;
  // Only remembered here; SettleWrites carries it into the stored facts at flush or close.
  f.lastWrite = Now();
  if (f.synchronous) f.position = end;
  SetIosb(iosb, STATUS_SUCCESS, want);
  return STATUS_SUCCESS;
}


}  // namespace
}  // namespace ntsim::kernel

using namespace ntsim::kernel;

NTSTATUS NTAPI NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                            PIO_STATUS_BLOCK IoStatusBlock, PLARGE_INTEGER, ULONG FileAttributes, ULONG ShareAccess,
                            ULONG CreateDisposition, ULONG CreateOptions, PVOID, ULONG) {
  return CreateOrOpen(FileHandle, DesiredAccess, ObjectAttributes, IoStatusBlock, FileAttributes, ShareAccess,
                      CreateDisposition, CreateOptions);
}

// Passing FILE_OPEN means this call can neither create nor replace a file.
NTSTATUS NTAPI NtOpenFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                          PIO_STATUS_BLOCK IoStatusBlock, ULONG ShareAccess, ULONG OpenOptions) {
  return CreateOrOpen(FileHandle, DesiredAccess, ObjectAttributes, IoStatusBlock, 0, ShareAccess, FILE_OPEN,
                      OpenOptions);
}

// Drops the table's reference; an object's closing work runs in its destructor once the last
// reference is gone.
NTSTATUS NTAPI NtClose(HANDLE Handle) { return RemoveHandle(Handle) ? STATUS_SUCCESS : STATUS_INVALID_HANDLE; }

NTSTATUS NTAPI NtReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                          PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset, PULONG) {
  // The shared pointer keeps the object alive for the whole call, even if its handle is closed
  // meanwhile.
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (!Buffer && Length) return STATUS_INVALID_PARAMETER;
  switch (object->kind) {
    case ObjKind::File:
      return FileRead(static_cast<FileObject&>(*object), IoStatusBlock, Buffer, Length, ByteOffset);
    case ObjKind::RawDevice:
      return RawRead(static_cast<RawDeviceObject&>(*object), IoStatusBlock, Buffer, Length, ByteOffset);
    case ObjKind::Keyboard:
      // Only the keyboard gets the event; file and raw reads are not given it.
      return KeyboardRead(static_cast<KeyboardObject&>(*object), Event, IoStatusBlock, Buffer, Length);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

NTSTATUS NTAPI NtWriteFile(HANDLE FileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                           PVOID Buffer, ULONG Length, PLARGE_INTEGER ByteOffset, PULONG) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (!Buffer && Length) return STATUS_INVALID_PARAMETER;
  switch (object->kind) {
    case ObjKind::File:
      return FileWrite(static_cast<FileObject&>(*object), IoStatusBlock, Buffer, Length, ByteOffset);
    case ObjKind::RawDevice:
      return RawWrite(static_cast<RawDeviceObject&>(*object), IoStatusBlock, Buffer, Length, ByteOffset);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
}

// Brings a file's times and archive bit up to date without waiting for the close. Other kinds of
// object simply report success.
NTSTATUS NTAPI NtFlushBuffersFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (object->kind == ObjKind::File) SettleWrites(static_cast<FileObject&>(*object));
  SetIosb(IoStatusBlock, STATUS_SUCCESS, 0);
  return STATUS_SUCCESS;
}

// File reads and writes are finished when their call returns, so only the keyboard can have
// something to cancel.
NTSTATUS NTAPI NtCancelIoFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock) {
  auto object = FindHandle(FileHandle);
  if (!object) return STATUS_INVALID_HANDLE;
  if (object->kind == ObjKind::Keyboard)
    return KeyboardCancel(static_cast<KeyboardObject&>(*object), IoStatusBlock);
  SetIosb(IoStatusBlock, STATUS_SUCCESS, 0);
  return STATUS_SUCCESS;
}

// Deletes by opening, marking and closing. It shares everything, so its own claim shuts nobody
// out, and a file that is open elsewhere stays until its last close.
NTSTATUS NTAPI NtDeleteFile(POBJECT_ATTRIBUTES ObjectAttributes) {
  HANDLE h = nullptr;
  IO_STATUS_BLOCK iosb{};
  NTSTATUS st = NtOpenFile(&h, DELETE, ObjectAttributes, &iosb, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           FILE_OPEN_FOR_BACKUP_INTENT);
  if (!NT_SUCCESS(st)) return st;
  FILE_DISPOSITION_INFORMATION d{TRUE};
  st = NtSetInformationFile(h, &iosb, &d, sizeof d, FileDispositionInformation);
  NtClose(h);
  return st;
}

NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE FileHandle, HANDLE, PIO_APC_ROUTINE, PVOID, PIO_STATUS_BLOCK IoStatusBlock,
                                    PVOID FileInformation, ULONG Length, FILE_INFORMATION_CLASS FileInformationClass,
                                    BOOLEAN ReturnSingleEntry, PUNICODE_STRING FileName, BOOLEAN RestartScan) {
  auto f = FindAs<FileObject>(FileHandle, ObjKind::File);
  // Tells a live handle of the wrong kind from one that does not exist.
  if (!f) return FindHandle(FileHandle) ? STATUS_INVALID_PARAMETER : STATUS_INVALID_HANDLE;
  if (!f->directory) return STATUS_INVALID_PARAMETER;
  return QueryDirectory(*f, IoStatusBlock, FileInformation, Length, FileInformationClass, ReturnSingleEntry != 0,
                        FileName, RestartScan != 0);
}
