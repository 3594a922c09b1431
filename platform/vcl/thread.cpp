#include "platform/vcl/thread.h"

#include <exception>
#include <thread>

#include "platform/vcl/sysutils.h"

TThread::TThread(bool createSuspended) {
  // A thread started here would run Execute before the derived object exists.
  if (!createSuspended) throw Exception("A thread is created suspended and started with Start");
}

TThread::~TThread() {
  if (started_ && !FreeOnTerminate) {
    Terminate();
    WaitFor();
  }
}

void TThread::Start() {
  if (started_.exchange(true)) return;
  std::thread([this] { Run(); }).detach();
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    // An error inside a thread ends the thread only, as the VCL keeps it in FatalException.
  }
  if (FreeOnTerminate) {
    delete this;
    return;
  }
  finished_ = true;
  finished_.notify_all();
}

void TThread::WaitFor() {
  if (!started_) return;
  finished_.wait(false);
}
