// Delays, events and waits. The process is single-threaded: a wait can only
// end through time passing or a pending keyboard read completing.
#include "platform/ntsim/kernel/keyboard_internal.h"
#include "platform/ntsim/kernel/kernel.h"

using namespace ntsim::kernel;

// Implements the native delay, event and wait calls on simulated time. Events are handle-table
// objects with a signalled flag: set, reset and clear go through SetState, while
// NtWaitForSingleObject tests the flag, lets the keyboard try to end the wait, and otherwise lets
// the span pass or ends the process. Delays and timed-out waits move time forward through
// PassTime, and NtQuerySystemTime reports Now.
NTSTATUS NTAPI NtDelayExecution(BOOLEAN, PLARGE_INTEGER DelayInterval) {
  if (!DelayInterval) return STATUS_INVALID_PARAMETER;
  NoteDelayWithoutKeys();
  PassTime(RelativeSpan(*DelayInterval));
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtCreateEvent(PHANDLE EventHandle, ACCESS_MASK, POBJECT_ATTRIBUTES, EVENT_TYPE EventType,
                             BOOLEAN InitialState) {
  if (!EventHandle) return STATUS_INVALID_PARAMETER;
  if (EventType != NotificationEvent && EventType != SynchronizationEvent) return STATUS_INVALID_PARAMETER;
  auto ev = std::make_shared<EventObject>();
  ev->signaled = InitialState != FALSE;
  ev->autoReset = EventType == SynchronizationEvent;
  *EventHandle = AddHandle(ev);
  return STATUS_SUCCESS;
}

// The old state is read before the flag is overwritten, and is handed back only when the caller
// gave a place for it.
static NTSTATUS SetState(HANDLE h, bool state, PLONG previous) {
  auto ev = FindAs<EventObject>(h, ObjKind::Event);
  if (!ev) return STATUS_INVALID_HANDLE;
  if (previous) *previous = ev->signaled ? 1 : 0;
  ev->signaled = state;
  return STATUS_SUCCESS;
}

NTSTATUS NTAPI NtSetEvent(HANDLE EventHandle, PLONG PreviousState) {
  return SetState(EventHandle, true, PreviousState);
}
NTSTATUS NTAPI NtResetEvent(HANDLE EventHandle, PLONG PreviousState) {
  return SetState(EventHandle, false, PreviousState);
}
NTSTATUS NTAPI NtClearEvent(HANDLE EventHandle) { return SetState(EventHandle, false, nullptr); }

NTSTATUS NTAPI NtWaitForSingleObject(HANDLE Handle, BOOLEAN, PLARGE_INTEGER Timeout) {
  // A missing timeout becomes -1, which the event branch takes as a wait without end.
  int64_t span = Timeout ? RelativeSpan(*Timeout) : -1;
  auto object = FindHandle(Handle);
  if (!object) return STATUS_INVALID_HANDLE;
  switch (object->kind) {
    case ObjKind::Event: {
      auto ev = std::static_pointer_cast<EventObject>(object);
      if (!ev->signaled) {
        NTSTATUS result;
        // True means the keyboard settled the wait, with the outcome in result; success goes on to
        // the auto-reset step below.
        if (WaitEventThroughKeyboard(Handle, span, result)) {
          if (result != STATUS_SUCCESS) return result;
        } else if (span < 0) {
          EndProcess(ntsim::kExitFault, "ntsim: the native program waits for ever on an event that nothing sets");
        } else {
          PassTime(span);
          return STATUS_TIMEOUT;
        }
      }
      // A synchronization event is used up by the wait it satisfies; a notification event stays
      // signalled for later waits.
      if (ev->autoReset) ev->signaled = false;
      return STATUS_SUCCESS;
    }
    case ObjKind::Keyboard:
      return KeyboardWait(*std::static_pointer_cast<KeyboardObject>(object), span);
    case ObjKind::File:
    case ObjKind::RawDevice:
    case ObjKind::Conio:
      // Their I/O completes at once: the object is signalled.
      return STATUS_SUCCESS;
    default:
      return STATUS_OBJECT_TYPE_MISMATCH;
  }
}

NTSTATUS NTAPI NtQuerySystemTime(PLARGE_INTEGER SystemTime) {
  if (!SystemTime) return STATUS_ACCESS_VIOLATION;
  SystemTime->QuadPart = Now();
  return STATUS_SUCCESS;
}
