// Threads are created suspended, run once started, and one that frees itself is never waited
// for.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>

#include "platform/vcl/sysutils.h"
#include "platform/vcl/thread.h"

namespace {

// Checks a thread's life from creation to its end, once for an object that frees itself and once
// for one its owner waits for. In the first case a latch holds the thread inside its body while
// the test asks it to end, and two promises report back what it saw and that it was destroyed.
class Probe : public TThread {
 public:
  Probe(std::latch& release, std::promise<bool>& ran, std::promise<void>& freed)
      : TThread(true), release_(release), ran_(ran), freed_(freed) {}
  ~Probe() override { freed_.set_value(); }

 protected:
  void Execute() override {
    // Held until the test has called Terminate, so the flag read next is certain to be set.
    release_.wait();
    ran_.set_value(Terminated());
  }

 private:
  std::latch& release_;
  std::promise<bool>& ran_;
  std::promise<void>& freed_;
};

TEST(Thread, CreatedSuspendedStartedOnceAndFreedByItselfWithoutAWait) {
  std::latch release(1);
  std::promise<bool> ran;
  std::promise<void> freed;
  // After the latch opens, the thread may delete itself at any moment, so this pointer must not be
  // used from then on.
  auto* thread = new Probe(release, ran, freed);
  thread->FreeOnTerminate = true;
  auto ranResult = ran.get_future();
  EXPECT_EQ(ranResult.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // suspended
  thread->Start();
  thread->Terminate();  // asks; the caller goes on at once
  release.count_down();
  EXPECT_TRUE(ranResult.get());
  freed.get_future().wait();
}

class Counter : public TThread {
 public:
  Counter() : TThread(true) {}
  std::atomic<int> runs{0};

 protected:
  void Execute() override {
    ++runs;
    throw Exception("an error inside a thread ends only the thread");
  }
};

TEST(Thread, AThreadThatDoesNotFreeItselfIsWaitedForByItsOwner) {
  Counter counter;
  counter.Start();
  counter.Start();
  counter.WaitFor();
  EXPECT_TRUE(counter.Finished());
  // Neither the second Start nor the exception leads to another run.
  EXPECT_EQ(counter.runs, 1);
  EXPECT_THROW(
      {
        struct Running : TThread {
          // False asks for a thread that is not created suspended; the constructor refuses with an
          // exception.
          Running() : TThread(false) {}
          void Execute() override {}
        } running;
      },
      Exception);
}

}  // namespace
