// The disc operations of the recorder library over the simulated machine's trays and discs
// (platform/ntsim/machine/disc.h): what a disc holds is its image file, written sector by
// sector in ascending order after a preparation, read back only where it was written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "platform/cdrw/cdrw.h"
#include "platform/ntsim/cdrw/cdrw_handles.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/machine/disc.h"
#include "platform/ntsim/machine/host_io.h"
#include "platform/ntsim/ntsim.h"

namespace {

using ntsim::Disc;
using ntsim::DiscState;
using ntsim::kDiscSectorSize;

// What a handle keeps between a preparation and the end of the writing.
struct Session {
  // Set by NtCdRec_PrepareForStreaming and cleared by EndWriting; NtCdRec_Write refuses to run
  // without it.
  bool prepared = false;
  uint64_t nextLba = 0;   // writes go on here (sequential discs) or at or after it (in place)
  bool inPlace = false;
  // In sectors, copied from the disc at the preparation, so that a write needs no tray load to
  // check its end.
  uint32_t capacity = 0;
  // The disc's image, owned by the session from the preparation until EndWriting closes it; -1
  // when none is open.
  int fd = -1;
  // Independent of the writing: EndWriting leaves it set, and it goes away with the session when
  // the handle is closed.
  bool locked = false;
};

// Indexing with a handle not seen before makes a default session, which is unprepared and
// unlocked. Map nodes do not move, so a pointer to a session stays valid until CdRecForgetSession
// erases it.
std::map<HANDLE, Session>& Sessions() {
  static std::map<HANDLE, Session> sessions;
  return sessions;
}

// May be called when nothing is being written: the descriptor is closed once and then reads -1.
// Further writes need a new preparation.
void EndWriting(Session& s) {
  if (s.fd >= 0) close(s.fd);
  s.fd = -1;
  s.prepared = false;
}

std::string Hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
  return text;
}

// A recorder event: its line starts with the drive letter.
void RecorderEvent(ntsim::Machine* machine, char letter, const std::string& what) {
  machine->AppendEvent("recorder", std::string(1, letter) + ": " + what);
}

// The recorder of a handle with its tray loaded: the context of every disc operation.
struct Drive {
  ntsim::Machine* machine = nullptr;
  char letter = 0;
  ntsim::Tray tray;
  Session* session = nullptr;

  // Loads the tray anew for each operation. Changes to it stay in this object until Save writes
  // them out, so an operation that returns early leaves the stored tray as it was.
  NTSTATUS Open(HANDLE device) {
    letter = CdRecHandleLetter(device);
    machine = ntsim::AttachedMachine();
    if (letter == 0 || machine == nullptr) return STATUS_INVALID_HANDLE;
    std::string error;
    // The letter and machine are already set here because Event needs both to report the failure.
    if (!ntsim::LoadTray(*machine, letter, tray, error)) {
      Event("error " + error);
      return STATUS_IO_DEVICE_ERROR;
    }
    session = &Sessions()[device];
    return STATUS_SUCCESS;
  }
  void Event(const std::string& what) { RecorderEvent(machine, letter, what); }
  bool Save() {
    std::string error;
    if (ntsim::SaveTray(*machine, tray, error)) return true;
    Event("error " + error);
    return false;
  }
  // The handle's recorder and the disc in it.
  NTSTATUS OpenDisc(HANDLE device, Disc*& disc) {
    NTSTATUS status = Open(device);
    if (status != STATUS_SUCCESS) return status;
    disc = Media();
    return disc == nullptr ? STATUS_NO_MEDIA_IN_DEVICE : STATUS_SUCCESS;
  }
  // A drive asked for its disc pulls an open tray in.
  Disc* Media() {
    // Even a query has this side effect: the closed state is saved and logged before the disc is
    // looked up. Callers that must leave an open tray open have to use Open without Media.
    if (tray.open) {
      tray.open = false;
      Save();
      Event("tray closed");
    }
    return tray.Current();
  }
  const ntsim::MediaKind* Kind(const Disc& d) const { return ntsim::FindMediaKind(d.kind); }
  uint32_t Recorded(const Disc& d) const { return ntsim::RecordedSectors(*machine, letter, d.number); }
  std::string Path() const { return std::string("\\Recorder\\") + letter + ":"; }
  // A host call on the disc's image failed: the event names the call's errno.
  NTSTATUS HostError(const char* operation, const std::string& image, int cause) {
    Event(std::string("error ") + operation + " " + image + ": " + std::strerror(cause));
    return STATUS_IO_DEVICE_ERROR;
  }
  // An ioctl rule on the operation's own path (\Recorder\F:\CloseTrack) fails it; the disc
  // stays as it was.
  NTSTATUS CloseFault(const char* operation) {
    // Called before the close operations change the disc or end the writing, so after a fault the
    // caller can try again. A short hit counts as no fault.
    ntsim::FaultHit hit = machine->CheckFault(ntsim::FaultOp::Ioctl, Path() + "\\" + operation);
    if (!hit.hit || hit.isShort) return STATUS_SUCCESS;
    Event(std::string(operation) + " fault status=" + Hex(static_cast<uint32_t>(hit.status)));
    return hit.status;
  }
};

// Stores the lowest byte first whatever the host's byte order: 0x00012345 becomes 45 23 01 00.
void Put32(UCHAR* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<UCHAR>(v >> (8 * i));
}

// A size of zero passes, as it is a multiple of the sector size.
bool WholeSectors(uint64_t offset, uint64_t size) {
  return offset % kDiscSectorSize == 0 && size % kDiscSectorSize == 0;
}

}  // namespace

// Closes the image before the entry is erased, since Session has no destructor that would do it. A
// handle that never ran a disc operation has no entry, and that is no error.
void CdRecForgetSession(HANDLE device) {
  auto it = Sessions().find(device);
  if (it == Sessions().end()) return;
  EndWriting(it->second);
  Sessions().erase(it);
}

extern "C" {

NTSTATUS NtCdRec_DeviceControl(HANDLE device, ULONG code, PVOID input, ULONG, PVOID output, ULONG outputSize,
                               PULONG returned) {
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // Cleared before the code is checked, so a refused request reports zero bytes.
  if (returned) *returned = 0;
  if (code != NTCDREC_CHECK_VERIFY) return STATUS_INVALID_DEVICE_REQUEST;
  UCHAR answer[24] = {};
  // The answer holds the number of discs in the tray in its first four bytes, then one byte that
  // tells whether a disc is present.
  Put32(answer, static_cast<uint32_t>(d.tray.discs.size()));
  answer[4] = d.Media() != nullptr ? 1 : 0;
  (void)input;
  if (output != nullptr) {
    // A small buffer gets the start of the answer and still succeeds: with 4 bytes the caller
    // receives just the count. A null output succeeds too, with *returned left at 0.
    ULONG n = outputSize < sizeof answer ? outputSize : static_cast<ULONG>(sizeof answer);
    std::memcpy(output, answer, n);
    if (returned) *returned = n;
  }
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_GetMediaType(HANDLE device, PUCHAR media) {
  if (media == nullptr) return STATUS_INVALID_PARAMETER;
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // Cleared before the disc is looked for, so the present byte reads 0 when the call ends with
  // STATUS_NO_MEDIA_IN_DEVICE.
  std::memset(media, 0, NTCDREC_MEDIA_SIZE);
  Disc* disc = d.Media();
  if (disc == nullptr) return STATUS_NO_MEDIA_IN_DEVICE;
  const ntsim::MediaKind* kind = d.Kind(*disc);
  const bool inPlace = (kind->flags & ntsim::kMediaOverwritable) != 0;
  media[NTCDREC_MEDIA_PRESENT] = 1;
  media[NTCDREC_MEDIA_KIND] = kind->code;
  // The 16-bit profile is split over two bytes, low byte first.
  media[NTCDREC_MEDIA_PROFILE] = static_cast<UCHAR>(kind->profile);
  media[NTCDREC_MEDIA_PROFILE + 1] = static_cast<UCHAR>(kind->profile >> 8);
  media[NTCDREC_MEDIA_IN_PLACE] = inPlace ? 1 : 0;
  // Only kinds that are overwritten in place can be reported as unformatted; for the others the
  // disc's formatted flag is not looked at.
  media[NTCDREC_MEDIA_UNFORMATTED] = inPlace && !disc->formatted ? 1 : 0;
  media[NTCDREC_MEDIA_FLAGS] = kind->flags;
  Put32(media + NTCDREC_MEDIA_CAPACITY, disc->sectors);
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_GetMediaTypeStrW(HANDLE device, const UCHAR* media, PWSTR text, ULONG capacity) {
  if (media == nullptr || text == nullptr || capacity == 0) return STATUS_INVALID_PARAMETER;
  if (CdRecHandleLetter(device) == 0) return STATUS_INVALID_HANDLE;
  // Ends the text before the lookup, so a caller that ignores STATUS_UNRECOGNIZED_MEDIA reads an
  // empty string.
  text[0] = 0;
  const ntsim::MediaKind* kind = media[NTCDREC_MEDIA_PRESENT] ? ntsim::MediaKindOfCode(media[NTCDREC_MEDIA_KIND]) : nullptr;
  if (kind == nullptr) return STATUS_UNRECOGNIZED_MEDIA;
  ULONG i = 0;
  // One place is kept for the terminator: a capacity of 5 takes at most four characters. A longer
  // name is cut without an error.
  for (; kind->name[i] != 0 && i + 1 < capacity; ++i) text[i] = static_cast<WCHAR>(kind->name[i]);
  text[i] = 0;
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_GetDiskLayout(HANDLE device, PUCHAR layout, const UCHAR*, ULONG size) {
  if (layout == nullptr || size < NTCDREC_LAYOUT_SIZE) return STATUS_INVALID_PARAMETER;
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  std::memset(layout, 0, NTCDREC_LAYOUT_SIZE);
  Disc* disc = d.Media();
  // Unlike NtCdRec_GetMediaType, an empty drive is a successful answer here, told by the medium
  // byte.
  if (disc == nullptr) {
    layout[NTCDREC_LAYOUT_MEDIUM] = NTCDREC_LAYOUT_NO_DISC;
    return STATUS_SUCCESS;
  }
  Put32(layout + NTCDREC_LAYOUT_CAPACITY, disc->sectors);
  Put32(layout + NTCDREC_LAYOUT_RECORDED, d.Recorded(*disc));
  // Blank gives 0, Written 1 and the remaining state, Closed, 2.
  layout[NTCDREC_LAYOUT_STATUS] = disc->state == DiscState::Blank ? 0 : disc->state == DiscState::Written ? 1 : 2;
  layout[NTCDREC_LAYOUT_KIND] = d.Kind(*disc)->code;
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_Erase(HANDLE device, ULONG mode, ULONG) {
  Drive d;
  Disc* disc = nullptr;
  if (NTSTATUS status = d.OpenDisc(device, disc); status != STATUS_SUCCESS) return status;
  if ((d.Kind(*disc)->flags & ntsim::kMediaRewritable) == 0) {
    d.Event("erase refused: disc " + std::to_string(disc->number) + " is not rewritable");
    return STATUS_MEDIA_WRITE_PROTECTED;
  }
  // Ends a running write first: its descriptor and nextLba would otherwise outlive the contents
  // and let writing resume in the middle of an emptied image.
  EndWriting(*d.session);
  std::string image = ntsim::DiscImagePath(*d.machine, d.letter, disc->number);
  // An image that does not exist yet already holds nothing, so ENOENT counts as erased. The image
  // is emptied before the state is saved: a failure here leaves the disc's record unchanged.
  if (truncate(image.c_str(), 0) != 0 && errno != ENOENT) return d.HostError("erase", image, errno);
  disc->state = DiscState::Blank;
  disc->formatted = true;
  if (!d.Save()) return STATUS_IO_DEVICE_ERROR;
  d.Event("erase disc " + std::to_string(disc->number) + " mode=" + std::to_string(mode));
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_PrepareForStreaming(HANDLE device, ULONG, ULONG, ULONG) {
  Drive d;
  Disc* disc = nullptr;
  if (NTSTATUS status = d.OpenDisc(device, disc); status != STATUS_SUCCESS) return status;
  const ntsim::MediaKind* kind = d.Kind(*disc);
  const bool inPlace = (kind->flags & ntsim::kMediaOverwritable) != 0;
  // The kind must be write-once or rewritable. A closed disc takes no more data unless it is
  // rewritten in place, where the preparation starts it over anyway.
  if ((kind->flags & (ntsim::kMediaWriteOnce | ntsim::kMediaRewritable)) == 0 ||
      (disc->state == DiscState::Closed && !inPlace)) {
    d.Event("prepare refused: disc " + std::to_string(disc->number) + " takes no writes");
    return STATUS_MEDIA_WRITE_PROTECTED;
  }
  Session& s = *d.session;
  // A repeated preparation closes the earlier descriptor before s.fd is overwritten below; it
  // would leak otherwise.
  EndWriting(s);
  std::string image = ntsim::DiscImagePath(*d.machine, d.letter, disc->number);
  // A disc rewritten in place starts over; the others go on after what they hold.
  s.fd = open(image.c_str(), O_RDWR | O_CREAT | (inPlace ? O_TRUNC : 0), 0644);
  if (s.fd < 0) return d.HostError("prepare", image, errno);
  s.prepared = true;
  s.inPlace = inPlace;
  s.capacity = disc->sectors;
  // With 300 sectors recorded, a sequential disc goes on at sector 300. An in-place disc was
  // truncated by the open above and starts at 0.
  s.nextLba = inPlace ? 0 : d.Recorded(*disc);
  d.Event("prepare disc " + std::to_string(disc->number) + " at sector " + std::to_string(s.nextLba));
  return STATUS_SUCCESS;
}

// Works on the descriptor that NtCdRec_PrepareForStreaming left in the session and does not load
// the tray. Each check comes before the host write, so a refused call changes neither the image
// nor nextLba.
NTSTATUS NtCdRec_Write(HANDLE device, PCVOID buffer, ULONG size, ULONG offsetLow, ULONG offsetHigh, PULONG bytes) {
  if (buffer == nullptr || bytes == nullptr) return STATUS_INVALID_PARAMETER;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  *bytes = 0;
  ntsim::Machine* machine = ntsim::AttachedMachine();
  char letter = CdRecHandleLetter(device);
  if (letter == 0 || machine == nullptr) return STATUS_INVALID_HANDLE;
  Session& s = Sessions()[device];
  if (!s.prepared) return STATUS_INVALID_DEVICE_REQUEST;
  if (!WholeSectors(offset, size)) return STATUS_INVALID_PARAMETER;
  const uint64_t lba = offset / kDiscSectorSize;
  // With nextLba at 100, a sequential disc accepts sector 100 alone. An in-place disc also accepts
  // 120, leaving a gap, but not 99: neither kind goes back within one preparation.
  if (s.inPlace ? lba < s.nextLba : lba != s.nextLba) return STATUS_INVALID_DEVICE_REQUEST;
  // The end may equal the capacity: on a disc of 1000 sectors, 10 sectors at 990 fit and 11 do
  // not.
  if (lba + size / kDiscSectorSize > s.capacity) return STATUS_DISK_FULL;
  ULONG count = size;
  ntsim::FaultHit hit = machine->CheckFault(ntsim::FaultOp::Write, std::string("\\Recorder\\") + letter + ":", offset, size);
  if (hit.hit && !hit.isShort) {
    RecorderEvent(machine, letter, "write fault at " + Hex(offset) + " status=" + Hex(static_cast<uint32_t>(hit.status)));
    return hit.status;
  }
  // A short fault writes whole sectors only: a limit of two and a half sectors writes two, and a
  // limit below one sector writes none. The call still succeeds, and the caller learns of the cut
  // from *bytes.
  if (hit.hit) count = (hit.shortCount < size ? hit.shortCount : size) / kDiscSectorSize * kDiscSectorSize;
  if (count != 0) {
    const ntsim::HostMoved written = ntsim::HostPWrite(s.fd, buffer, count, offset);
    // A partial host write fails the call even without an errno, and the event then gives the byte
    // count instead.
    if (written.done != count) {
      const std::string cause =
          written.cause != 0 ? std::strerror(written.cause) : "wrote " + std::to_string(written.done) + " bytes";
      RecorderEvent(machine, letter, "error write at " + Hex(offset) + ": " + cause);
      return STATUS_IO_DEVICE_ERROR;
    }
  }
  // Moves on by what was written, not by what was asked, so after a short write the caller
  // continues at the first missing sector. The failing returns above skip this, and the same
  // sector can be written again.
  s.nextLba = lba + count / kDiscSectorSize;
  *bytes = count;
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_Read(HANDLE device, PVOID buffer, ULONG size, ULONG offsetLow, ULONG offsetHigh, PULONG bytes) {
  if (buffer == nullptr || bytes == nullptr) return STATUS_INVALID_PARAMETER;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  *bytes = 0;
  Drive d;
  Disc* disc = nullptr;
  if (NTSTATUS status = d.OpenDisc(device, disc); status != STATUS_SUCCESS) return status;
  if (!WholeSectors(offset, size)) return STATUS_INVALID_PARAMETER;
  // One open per read: its size is what the disc holds (an image not yet made holds nothing).
  const std::string image = ntsim::DiscImagePath(*d.machine, d.letter, disc->number);
  // Closes the descriptor on each of the returns below.
  struct Image {
    int fd;
    ~Image() {
      if (fd >= 0) close(fd);
    }
  } file{open(image.c_str(), O_RDONLY | O_CLOEXEC)};
  // Saved at once, because later library calls may overwrite errno before it is reported.
  const int openCause = errno;
  if (file.fd < 0 && openCause != ENOENT) return d.HostError("read", image, openCause);
  struct stat st {};
  if (file.fd >= 0 && fstat(file.fd, &st) != 0) return d.HostError("read", image, errno);
  // A missing image leaves st zeroed and so counts as no sectors. A partial sector at the image's
  // end is not counted either.
  const uint64_t recorded = static_cast<uint64_t>(st.st_size) / kDiscSectorSize;
  if (offset + size > recorded * kDiscSectorSize) return STATUS_NONEXISTENT_SECTOR;
  ULONG count = size;
  ntsim::FaultHit hit = d.machine->CheckFault(ntsim::FaultOp::Read, d.Path(), offset, size);
  if (hit.hit && !hit.isShort) {
    d.Event("read fault at " + Hex(offset) + " status=" + Hex(static_cast<uint32_t>(hit.status)));
    return hit.status;
  }
  // Unlike in NtCdRec_Write, the short count is not rounded down to whole sectors.
  if (hit.hit && hit.shortCount < size) count = hit.shortCount;
  // A read of zero bytes at offset 0 passes the size check even with no image, and must stop here
  // before the descriptor is used.
  if (file.fd < 0) return d.HostError("read", image, openCause);
  const ntsim::HostMoved got = ntsim::HostPRead(file.fd, buffer, count, offset);
  if (got.cause != 0) return d.HostError("read", image, got.cause);
  // Success means that exactly count bytes arrived; a shorter host read is reported as a device
  // error, with *bytes still 0.
  if (got.done != count) {
    d.Event("error read " + image + " at " + Hex(offset) + ": got " + std::to_string(got.done) + " of " +
            std::to_string(count) + " bytes");
    return STATUS_IO_DEVICE_ERROR;
  }
  *bytes = count;
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_CloseLastTrack(HANDLE device) {
  Drive d;
  Disc* disc = nullptr;
  if (NTSTATUS status = d.OpenDisc(device, disc); status != STATUS_SUCCESS) return status;
  const uint32_t recorded = d.Recorded(*disc);
  // With no sectors recorded there is no track to close, and the disc keeps its state.
  if (recorded == 0) return STATUS_INVALID_DEVICE_REQUEST;
  if (NTSTATUS fault = d.CloseFault("CloseTrack"); fault != STATUS_SUCCESS) return fault;
  // Only a blank disc moves on to Written; a closed one is not reopened by this. The session is
  // left alone, so a running write can continue after the track is closed.
  if (disc->state == DiscState::Blank) disc->state = DiscState::Written;
  disc->formatted = true;
  if (!d.Save()) return STATUS_IO_DEVICE_ERROR;
  d.Event("close track disc " + std::to_string(disc->number) + " sectors=" + std::to_string(recorded));
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_CloseLastSession(HANDLE device) {
  Drive d;
  Disc* disc = nullptr;
  if (NTSTATUS status = d.OpenDisc(device, disc); status != STATUS_SUCCESS) return status;
  if (d.Recorded(*disc) == 0) return STATUS_INVALID_DEVICE_REQUEST;
  if (NTSTATUS fault = d.CloseFault("CloseSession"); fault != STATUS_SUCCESS) return fault;
  // Comes after the fault check, so a failed close leaves the preparation usable. Once closed, a
  // disc that is not rewritten in place is refused by NtCdRec_PrepareForStreaming until it is
  // erased.
  EndWriting(*d.session);
  disc->state = DiscState::Closed;
  disc->formatted = true;
  if (!d.Save()) return STATUS_IO_DEVICE_ERROR;
  d.Event("close session disc " + std::to_string(disc->number));
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_TrayLock(HANDLE device, ULONG lock) {
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // The lock is kept in this handle's session, where NtCdRec_Eject looks for it; it is not saved
  // with the tray.
  d.session->locked = lock != 0;
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_ResetDriver(HANDLE device) {
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // Ends the writing but keeps the tray lock and the handle itself.
  EndWriting(*d.session);
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_Eject(HANDLE device) {
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // Tested before the writing is ended, so a refused eject does not disturb a running write.
  if (d.session->locked) return STATUS_DEVICE_BUSY;
  EndWriting(*d.session);
  d.tray.open = true;
  if (!d.Save()) return STATUS_IO_DEVICE_ERROR;
  d.Event("eject");
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_Load(HANDLE device) {
  Drive d;
  NTSTATUS status = d.Open(device);
  if (status != STATUS_SUCCESS) return status;
  // Closes the tray without asking for a disc, so loading an empty drive succeeds. The session is
  // not touched.
  d.tray.open = false;
  if (!d.Save()) return STATUS_IO_DEVICE_ERROR;
  d.Event("load");
  return STATUS_SUCCESS;
}

}  // extern "C"
