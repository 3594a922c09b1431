// The unit cdrw_ntl: which CD/DVD drives can record. A drive is decided once per run: by its
// WMI caption when it is a known model, else by a detection thread that the window thread polls
// every 100 ms behind the wait window, until the thread answers, the user presses Stop or
// Escape, or the run's budget of polls is spent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/detect_host.h"
#include "frontend/detect_thread.h"

struct TCDRom {
  std::string Caption;  // "null" when WMI has no value
  std::string Drive;    // "E:"
};

class TRecorderDetection {
 public:
  explicit TRecorderDetection(TDetectionHost& host) : host_(host) {}

  // 1 recorder, 0 not a recorder, 65535 undecided; RecorderName is then the drive's name.
  uint32_t DetectRecorder(const std::string& drive);

  uint32_t RecorderType = kRecorderUndecided;
  std::string RecorderName;
  uint32_t DetectTicks = 0;  // polls of the whole run; never reset
  std::vector<TCDRom> CDRoms;
  int32_t CDRomCount = -1;  // -1 until the one WMI query of the run

  static constexpr uint32_t kPollBudget = 7500;
  static constexpr uint32_t kPollMilliseconds = 100;

 private:
  struct CacheEntry {
    std::string drive;
    uint32_t type;
    std::string name;
  };

  bool ReadCDRoms();
  bool KnownModel(const std::string& drive);
  void Probe(const std::string& drive);
  void Poll(const TDetectAnswer& answer);
  void Remember(const std::string& drive);

  TDetectionHost& host_;
  std::vector<CacheEntry> cache_;
  bool detecting_ = false;
};
