// Opening, closing and describing the simulated machine's recorders.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/cdrw/cdrw.h"
#include "platform/ntsim/cdrw/cdrw_handles.h"
#include "platform/ntsim/cdrw/cdrw_hold.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/kernel/kernel.h"
#include "platform/ntsim/machine/recorder.h"
#include "platform/ntsim/ntsim.h"

namespace {

// Recorder handles are small tokens; a program holds one or two at a time.
constexpr size_t kMaxOpen = 16;
// An open handle is this base plus its slot index, so slot 2 reads 0x43520002. RecorderOfHandle
// undoes the sum, and a value outside the kMaxOpen tokens above the base is refused before it can
// index OpenLetters.
constexpr uintptr_t kHandleBase = 0x43520000u;
// Open and NtCdRec_CloseDevice change the slots with LibraryLock() held, so two threads cannot
// claim the same one.
char OpenLetters[kMaxOpen];  // 0 = free slot

// Flags the simulated drives report: they read and write CD-R/RW and DVD±R/RW.
constexpr ULONG kCapabilityFlags = 0x0000003Fu;
constexpr UCHAR kProfileLowByte = 0x01u;

// Returns null for a value out of range, a free slot, no attached machine or a letter the machine
// has no recorder for. In the last case *letterOut has already been set, so callers must test the
// result and not the letter.
const ntsim::RecorderDesc* RecorderOfHandle(HANDLE device, char* letterOut) {
  uintptr_t value = reinterpret_cast<uintptr_t>(device);
  if (value < kHandleBase || value >= kHandleBase + kMaxOpen) return nullptr;
  char letter = OpenLetters[value - kHandleBase];
  ntsim::Machine* machine = ntsim::AttachedMachine();
  if (letter == 0 || machine == nullptr) return nullptr;
  if (letterOut) *letterOut = letter;
  return ntsim::FindRecorder(machine->Desc(), letter);
}

NTSTATUS Open(const std::string& drive, PHANDLE device) {
  // The gate comes before the library lock: an open held here would otherwise keep the lock and
  // stop the calls on other drives.
  ntcdrec::WaitAtOpenGate(drive);
  std::lock_guard<std::mutex> guard(ntcdrec::LibraryLock());
  ntsim::Machine* machine = ntsim::AttachedMachine();
  NTSTATUS status = STATUS_SUCCESS;
  const ntsim::RecorderDesc* recorder = nullptr;
  // The name must be exactly a letter and a colon: "E:" passes, while "E:\" has three characters
  // and names no device.
  if (machine == nullptr || drive.size() != 2 || drive[1] != ':') {
    status = STATUS_NO_SUCH_DEVICE;
  } else {
    recorder = ntsim::FindRecorder(machine->Desc(), drive[0]);
    // The fault rule is asked even when no recorder was found, and its status wins over
    // STATUS_NO_SUCH_DEVICE. A short hit is ignored, as an open moves no bytes to cut.
    ntsim::FaultHit hit = machine->CheckFault(ntsim::FaultOp::Open, "\\Recorder\\" + drive);
    if (hit.hit && !hit.isShort) status = hit.status;
    else if (recorder == nullptr) status = STATUS_NO_SUCH_DEVICE;
  }
  size_t slot = kMaxOpen;
  if (status == STATUS_SUCCESS) {
    // Takes the lowest free slot, so a closed handle's value is soon given out again. The index
    // ends at kMaxOpen when all slots are in use.
    for (slot = 0; slot < kMaxOpen && OpenLetters[slot] != 0; ++slot) {
    }
    if (slot == kMaxOpen) status = STATUS_INSUFFICIENT_RESOURCES;
  }
  if (status == STATUS_SUCCESS) {
    OpenLetters[slot] = recorder->letter;
    *device = reinterpret_cast<HANDLE>(kHandleBase + slot);
  }
  // Failed opens are logged too, with their status; without a machine there is no log to write to.
  if (machine) machine->AppendEvent("recorder", "open " + drive + " status=" + ntsim::kernel::Hex32(static_cast<uint32_t>(status)));
  return status;
}

// Blank-padded inquiry text.
void PutPadded(CHAR* field, size_t width, const std::string& text) {
  // Text longer than the field is cut, and no terminating zero is added: readers must go by the
  // field's width.
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

}  // namespace

char CdRecHandleLetter(HANDLE device) {
  char letter = 0;
  return RecorderOfHandle(device, &letter) ? letter : 0;
}

extern "C" {

NTSTATUS NtCdRec_OpenDeviceW(PCWSTR drive, PHANDLE device) {
  if (drive == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  std::string name;
  // Eight characters are enough to tell a good name from a bad one, since Open refuses a length
  // other than two. Characters beyond ASCII become '?', so they cannot turn into another drive's
  // letter by narrowing.
  for (size_t i = 0; drive[i] != 0 && i < 8; ++i)
    name += drive[i] < 0x80 ? static_cast<char>(drive[i]) : '?';
  return Open(name, device);
}

NTSTATUS NtCdRec_OpenDeviceA(PCSTR drive, PHANDLE device) {
  if (drive == nullptr || device == nullptr) return STATUS_INVALID_PARAMETER;
  return Open(std::string(drive, strnlen(drive, 8)), device);
}

NTSTATUS NtCdRec_CloseDevice(HANDLE device) {
  std::lock_guard<std::mutex> guard(ntcdrec::LibraryLock());
  char letter = 0;
  // A non-null result also proves that the slot index is in range and a machine is attached, which
  // the lines below rely on without testing again.
  if (RecorderOfHandle(device, &letter) == nullptr) return STATUS_INVALID_HANDLE;
  // The session goes before the slot is freed: the next open may get the same handle value and
  // would otherwise inherit this one's preparation and tray lock.
  CdRecForgetSession(device);
  OpenLetters[reinterpret_cast<uintptr_t>(device) - kHandleBase] = 0;
  ntsim::AttachedMachine()->AppendEvent("recorder", std::string("close ") + letter + ":");
  return STATUS_SUCCESS;
}

NTSTATUS NtCdRec_GetDeviceInfo(HANDLE device, PNTCDREC_DEVICE_INFO info) {
  if (info == nullptr) return STATUS_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(ntcdrec::LibraryLock());
  char letter = 0;
  const ntsim::RecorderDesc* recorder = RecorderOfHandle(device, &letter);
  if (recorder == nullptr) return STATUS_INVALID_HANDLE;
  // An ioctl rule on the drive's recorder path fails the query.
  std::string path = std::string("\\Recorder\\") + letter + ":";
  // Asked before the structure is cleared, so a failed query leaves the caller's data untouched.
  ntsim::FaultHit hit = ntsim::AttachedMachine()->CheckFault(ntsim::FaultOp::Ioctl, path);
  if (hit.hit && !hit.isShort) return hit.status;
  // The zeroes also end DeviceName when the name is shorter than the field; a name that fills it
  // has no terminator.
  std::memset(info, 0, sizeof *info);
  std::string name = recorder->vendor + " " + recorder->product;
  std::memcpy(info->DeviceName, name.data(), name.size() < sizeof info->DeviceName ? name.size() : sizeof info->DeviceName);
  // Lowest byte first: 0x0000003F is stored as 3F 00 00 00.
  for (int i = 0; i < 4; ++i) info->CapabilityFlags[i] = static_cast<UCHAR>(kCapabilityFlags >> (8 * i));
  PutPadded(info->InquiryVendor, sizeof info->InquiryVendor, recorder->vendor);
  PutPadded(info->InquiryProduct, sizeof info->InquiryProduct, recorder->product);
  PutPadded(info->InquiryRevision, sizeof info->InquiryRevision, recorder->revision);
  info->ProfileFlags[0] = kProfileLowByte;
  info->ProfileFlags[1] = recorder->deviceClass;
  return STATUS_SUCCESS;
}

}  // extern "C"
