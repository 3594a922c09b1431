// Threads as the VCL has them: created suspended, started once, asked to stop through
// Terminated, never waited for unless the owner asks. With FreeOnTerminate the thread frees
// its object itself after Execute returns, so nobody waits for it.
#pragma once

#include <atomic>

#include "platform/vcl/classes.h"

class TThread : public TObject {
 public:
  explicit TThread(bool createSuspended);
  // Waits for a running thread that does not free itself, as the VCL's destructor does.
  ~TThread() override;

  void Start();
  void Resume() { Start(); }
  void Terminate() { terminated_ = true; }
  void WaitFor();
  bool Finished() const { return finished_; }

  bool FreeOnTerminate = false;

 protected:
  virtual void Execute() = 0;
  bool Terminated() const { return terminated_; }

 private:
  void Run();

  std::atomic<bool> started_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
};
