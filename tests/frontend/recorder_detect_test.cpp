// Recorder detection over the simulated recorder library, with a window side of the test's own:
// its sleeps are counted, its message pump runs the test's hooks, and its threads are real.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/recorder_detect.h"
#include "platform/ntsim/cdrw/cdrw_hold.h"
#include "platform/ntsim/ntsim.h"
#include "tests/win32/win32_machine.h"

namespace {

using win32test::Win32Machine;

const char kRecordersMachine[] = R"(start 2024-01-15 09:30:00
disk 0 size=64MiB
partition 0 start=2048 size=rest type=0x07 primary active
volume C: disk=0 partition=1 label=SYSTEM
volume F: cdrom
recorder F: vendor=ZELSIM product="DVD-RW SIM" class=5
volume G: cdrom
volume H: cdrom
recorder H: vendor=ZELSIM product="CD READER" class=1
folder C:\WINDOWS
folder C:\WINDOWS\system32
)";

constexpr uint32_t kUndecided = kRecorderUndecided;

class FakeWaitWindow : public TWaitWindow {
 public:
  void SetProgress(int32_t position) override { progress.push_back(position); }
  bool AlphaBlend() const override { return blend; }
  void SetAlphaBlend(bool on) override { blend = on; }
  uint8_t AlphaBlendValue() const override { return opacity; }
  void SetAlphaBlendValue(uint8_t value) override { opacity = value; }

  std::vector<int32_t> progress;
  bool blend = true;
  uint8_t opacity = 0;
};

class FakeHost : public TDetectionHost {
 public:
  ~FakeHost() override {
    ntcdrec::ReleaseOpens();
    for (std::thread& t : threads) t.join();
  }

  void Sleep(uint32_t milliseconds) override {
    slept += milliseconds;
    // An unheld probe has its time to answer within one poll.
    if (letThreadsRun && !done.empty()) done.back().wait_for(std::chrono::seconds(30));
  }
  void ProcessMessages() override {
    ++pumps;
    if (onPump) onPump(pumps);
  }
  void StartThread(std::function<void()> body) override {
    auto task = std::make_shared<std::packaged_task<void()>>(std::move(body));
    done.push_back(task->get_future().share());
    threads.emplace_back([task] { (*task)(); });
  }
  TWaitWindow* WaitWindow() override { return window.get(); }
  void CreateWaitWindow() override {
    window = std::make_unique<FakeWaitWindow>();
    ++windowsCreated;
  }
  void DestroyWaitWindow() override { window.reset(); }
  bool StopDetection() const override { return stop; }
  void ClearStopDetection() override { stop = false; }
  bool CDRomDriveInstances(std::vector<TWmiInstance>& out) override {
    ++wmiQueries;
    out = instances;
    return wmiWorks;
  }

  // Waits until every probe started so far has ended (at most 30 s each).
  void FinishThreads() {
    for (auto& f : done) f.wait_for(std::chrono::seconds(30));
  }

  bool letThreadsRun = true;
  bool stop = false;
  bool wmiWorks = true;
  std::vector<TWmiInstance> instances;
  std::function<void(uint32_t pump)> onPump;
  std::unique_ptr<FakeWaitWindow> window;
  uint32_t slept = 0, pumps = 0, windowsCreated = 0, wmiQueries = 0;
  std::vector<std::shared_future<void>> done;
  std::vector<std::thread> threads;
};

TWmiInstance CdRom(const std::string& drive, const std::optional<std::string>& caption) {
  return {{"Availability", std::nullopt}, {"Caption", caption}, {"Drive", drive}, {"MediaLoaded", "False"}};
}

// The recorder library works on this process's own kernel, attached while the object lives.
struct Attached {
  explicit Attached(const std::string& dir) {
    std::string error;
    if (!ntsim::Attach(dir, error)) throw std::runtime_error(error);
  }
  ~Attached() { ntsim::Detach(); }
};

class DetectionTest : public ::testing::Test {
 protected:
  DetectionTest() : m(kRecordersMachine), attached(m.Dir()) {
    host.instances = {CdRom("F:", "ZELSIM DVD-RW SIM"), CdRom("G:", "CD-ROM Drive"), CdRom("H:", "ZELSIM CD READER")};
  }

  // Destroyed in reverse: the host's threads end before the machine goes.
  Win32Machine m;
  Attached attached;
  FakeHost host;
  TRecorderDetection detection{host};
};

TEST_F(DetectionTest, AnswersByRecorderKindAndLibraryBehaviour) {
  struct Case {
    const char* name;
    const char* drive;
    const char* fault;
    uint32_t answer;
    const char* recorderName;
  };
  const Case cases[] = {
      {"a recorder", "F:", nullptr, 1, "ZELSIM DVD-RW SIM"},
      {"a drive that only reads", "H:", nullptr, 0, "ZELSIM CD READER"},
      {"a CD-ROM drive the library does not know", "G:", nullptr, kUndecided, ""},
      {"an open that fails", "F:", "open \\Recorder\\F: status=0xC0000185", kUndecided, ""},
      {"device information that fails", "F:", "ioctl \\Recorder\\F: status=STATUS_IO_DEVICE_ERROR", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Win32Machine fresh(kRecordersMachine);
    if (c.fault) fresh.AddFault(c.fault);
    Attached freshAttached(fresh.Dir());
    FakeHost h;
    h.instances = host.instances;
    TRecorderDetection d(h);
    EXPECT_EQ(d.DetectRecorder(c.drive), c.answer);
    EXPECT_EQ(d.RecorderName, c.recorderName);
    EXPECT_EQ(h.threads.size(), 1u);
    // A thread that ended without an answer is not waited for any longer.
    EXPECT_EQ(d.DetectTicks, 1u);
    EXPECT_EQ(h.windowsCreated, 1u);
    // The same drive again: from the cache, at once.
    EXPECT_EQ(d.DetectRecorder(c.drive), c.answer);
    EXPECT_EQ(d.RecorderName, c.recorderName);
    EXPECT_EQ(h.threads.size(), 1u);
    EXPECT_EQ(h.wmiQueries, 1u);
  }
}

TEST_F(DetectionTest, KnownModelsAnswerByTheirCaption) {
  struct Case {
    const char* caption;
    const char* captionDrive;
    bool known;
  };
  const Case cases[] = {
      {"LITE-ON LTR-48246S", "F:", true},
      {"lite-on ltr-48246s ATA Device", "F:", true},
      {"HL-DT-ST DVDRRW GSA-2166D USB Device", "F:", true},
      {"Generic HL-DT-ST DVDRRW GSA-2166D USB Device #2", "F:", true},
      {"HL-DT-ST DVDRRW GSA-2166D", "F:", false},
      {"LITE-ON LTR-48246S", "f:", false},  // the drive must match exactly
      {"LITE-ON LTR-48246S", "G:", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.caption) + " at " + c.captionDrive);
    FakeHost h;
    h.instances = {CdRom(c.captionDrive, c.caption), CdRom("F:", "ZELSIM DVD-RW SIM")};
    TRecorderDetection d(h);
    EXPECT_EQ(d.DetectRecorder("F:"), 1u);
    EXPECT_EQ(d.RecorderName, c.known ? c.caption : "ZELSIM DVD-RW SIM");
    EXPECT_EQ(h.threads.size(), c.known ? 0u : 1u);
    EXPECT_EQ(d.CDRomCount, 2);
  }
  // A null property reads "null".
  FakeHost h;
  h.instances = {CdRom("F:", std::nullopt)};
  TRecorderDetection d(h);
  d.DetectRecorder("G:");
  ASSERT_EQ(d.CDRoms.size(), 1u);
  EXPECT_EQ(d.CDRoms[0].Caption, "null");
  EXPECT_EQ(d.CDRoms[0].Drive, "F:");
}

TEST_F(DetectionTest, AHangingLibrarySpendsTheRunsBudgetOnce) {
  ntcdrec::HoldOpens("F:");
  host.letThreadsRun = false;
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);
  EXPECT_EQ(detection.DetectTicks, 7501u);
  EXPECT_EQ(host.slept, 7501u * 100);
  EXPECT_TRUE(ntcdrec::WaitForHeldOpens(1, 30000));  // the probe is still in the library
  EXPECT_EQ(detection.RecorderName, "");
  ASSERT_NE(host.window, nullptr);  // the budget does not close the wait window
  // The bar counts 1 to 11 and starts again; the window fades in and turns opaque.
  const std::vector<int32_t> start(host.window->progress.begin(), host.window->progress.begin() + 13);
  EXPECT_EQ(start, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2}));
  EXPECT_FALSE(host.window->blend);
  EXPECT_EQ(host.window->opacity, 250);

  // Every later undecided drive gets a single poll.
  host.letThreadsRun = true;
  EXPECT_EQ(detection.DetectRecorder("H:"), 0u);
  EXPECT_EQ(detection.DetectTicks, 7502u);
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);

  // The held probe answers at last; its answer stays its own.
  ntcdrec::ReleaseOpens();
  host.FinishThreads();
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);
  EXPECT_EQ(detection.RecorderName, "");
  EXPECT_EQ(detection.DetectRecorder("H:"), 0u);
  EXPECT_EQ(detection.RecorderName, "ZELSIM CD READER");
}

TEST_F(DetectionTest, StopClosesTheWindowAndALateAnswerChangesNoOtherDrive) {
  ntcdrec::HoldOpens("F:");
  host.letThreadsRun = false;
  host.onPump = [&](uint32_t) {
    if (detection.DetectTicks == 5) host.stop = true;
  };
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);
  EXPECT_EQ(detection.DetectTicks, 5u);
  EXPECT_EQ(host.window, nullptr);

  // The given-up probe answers "recorder" while the next drive is asked.
  host.onPump = [&](uint32_t) {
    if (detection.DetectTicks != 6) return;
    ntcdrec::ReleaseOpens();
    host.done.front().wait_for(std::chrono::seconds(30));
    host.letThreadsRun = true;
  };
  EXPECT_EQ(detection.DetectRecorder("H:"), 0u);
  EXPECT_EQ(detection.RecorderName, "ZELSIM CD READER");
  EXPECT_EQ(host.windowsCreated, 2u);  // a new wait window for the next drive
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);
  EXPECT_EQ(detection.RecorderName, "");
}

TEST_F(DetectionTest, AWindowDestroyedWhileMessagesArePumpedIsNotTouched) {
  ntcdrec::HoldOpens("F:");
  host.letThreadsRun = false;
  host.onPump = [&](uint32_t) {
    if (detection.DetectTicks == 3) host.DestroyWaitWindow();  // as the start window's activation does
    if (detection.DetectTicks == 6) {
      ntcdrec::ReleaseOpens();
      host.done.front().wait_for(std::chrono::seconds(30));
    }
  };
  EXPECT_EQ(detection.DetectRecorder("F:"), 1u);
  EXPECT_EQ(detection.RecorderName, "ZELSIM DVD-RW SIM");
  EXPECT_EQ(detection.DetectTicks, 6u);
  EXPECT_EQ(host.window, nullptr);
}

TEST_F(DetectionTest, NoSecondDetectionWhileOneRuns) {
  uint32_t inner = 1;
  ntcdrec::HoldOpens("F:");
  host.letThreadsRun = false;
  host.onPump = [&](uint32_t) {
    if (detection.DetectTicks == 1) inner = detection.DetectRecorder("H:");
    if (detection.DetectTicks == 2) {
      ntcdrec::ReleaseOpens();
      host.done.front().wait_for(std::chrono::seconds(30));
      host.letThreadsRun = true;
    }
  };
  EXPECT_EQ(detection.DetectRecorder("F:"), 1u);
  EXPECT_EQ(inner, kUndecided);
  EXPECT_EQ(host.threads.size(), 1u);
  // H: was not taken into the cache by the refused call.
  EXPECT_EQ(detection.DetectRecorder("H:"), 0u);
  EXPECT_EQ(host.threads.size(), 2u);
}

TEST_F(DetectionTest, AFailedWmiQueryEndsTheFirstDetectionOnly) {
  host.wmiWorks = false;
  EXPECT_EQ(detection.DetectRecorder("F:"), 0u);
  EXPECT_EQ(detection.CDRomCount, 0);
  EXPECT_EQ(host.threads.size(), 0u);
  EXPECT_EQ(detection.DetectRecorder("F:"), kUndecided);  // cached as undecided
  // Later drives skip WMI and ask the library.
  EXPECT_EQ(detection.DetectRecorder("H:"), 0u);
  EXPECT_EQ(host.wmiQueries, 1u);
  EXPECT_EQ(host.threads.size(), 1u);
}

}  // namespace
