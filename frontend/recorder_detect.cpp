#include "frontend/recorder_detect.h"

#include <memory>

#include "frontend/text_match.h"

namespace {

// Models that record but answer the library badly; their caption decides.
const char* const kKnownRecorders[] = {
    "*HL-DT-ST DVDRRW GSA-2166D USB Device*",
    "*LITE-ON LTR-48246S*",
};

constexpr int32_t kProgressSteps = 10;
constexpr uint8_t kOpaqueFrom = 240;

}  // namespace

uint32_t TRecorderDetection::DetectRecorder(const std::string& drive) {
  // A message pumped while a drive is probed cannot start another detection.
  if (detecting_) return kRecorderUndecided;
  RecorderType = kRecorderUndecided;
  for (const CacheEntry& e : cache_) {
    if (!SameTextNoCase(e.drive, drive)) continue;
    RecorderName = e.name;
    return e.type;
  }
  detecting_ = true;
  RecorderName.clear();
  // A failed WMI query (or any other error) ends this detection with 0; the cache keeps the
  // drive undecided.
  uint32_t result = 0;
  try {
    if (!host_.WaitWindow()) host_.CreateWaitWindow();
    if (CDRomCount >= 0 || ReadCDRoms()) {
      if (!KnownModel(drive)) Probe(drive);
      result = RecorderType;
    }
  } catch (...) {
  }
  Remember(drive);
  detecting_ = false;
  return result;
}

bool TRecorderDetection::ReadCDRoms() {
  CDRomCount = 0;
  CDRoms.clear();
  std::vector<TWmiInstance> instances;
  if (!host_.CDRomDriveInstances(instances)) return false;
  for (const TWmiInstance& instance : instances) {
    host_.ProcessMessages();
    TCDRom cdrom;
    for (const TWmiProperty& p : instance) {
      std::string text = p.Value ? *p.Value : "null";
      if (p.Name == "Drive") cdrom.Drive = text;
      else if (p.Name == "Caption") cdrom.Caption = text;
    }
    CDRoms.push_back(cdrom);
    ++CDRomCount;
  }
  return true;
}

bool TRecorderDetection::KnownModel(const std::string& drive) {
  for (const TCDRom& cdrom : CDRoms) {
    if (cdrom.Drive != drive) continue;
    for (const char* mask : kKnownRecorders) {
      if (!MatchesWildcard(cdrom.Caption, mask)) continue;
      RecorderType = 1;
      RecorderName = cdrom.Caption;
      return true;
    }
  }
  return false;
}

void TRecorderDetection::Probe(const std::string& drive) {
  auto answer = std::make_shared<TDetectAnswer>();
  auto thread = std::make_shared<TDetectThread>(answer);
  thread->Drive = drive;
  host_.StartThread([thread] { thread->Execute(); });
  host_.ClearStopDetection();
  Poll(*answer);
  if (host_.StopDetection()) host_.DestroyWaitWindow();
  // Only this detection's own record counts; a late answer stays in it.
  if (answer->Answered()) {
    RecorderType = answer->Type();
    RecorderName = answer->Name();
  }
  thread->Terminate();
}

void TRecorderDetection::Poll(const TDetectAnswer& answer) {
  int32_t step = 0;
  for (;;) {
    ++DetectTicks;
    ++step;
    host_.Sleep(kPollMilliseconds);
    host_.ProcessMessages();
    // The pump may have destroyed the window: it is looked up again.
    if (TWaitWindow* window = host_.WaitWindow()) {
      window->SetProgress(step);
      if (window->AlphaBlend() && window->AlphaBlendValue() > kOpaqueFrom) window->SetAlphaBlend(false);
      if (window->AlphaBlend()) window->SetAlphaBlendValue(static_cast<uint8_t>((DetectTicks * 10) % 256));
    }
    if (step > kProgressSteps) step = 0;
    if (answer.Answered() || host_.StopDetection() || DetectTicks > kPollBudget) return;
    // A thread that ended without an answer gives none: nothing is left to wait for.
    if (answer.Finished()) return;
  }
}

void TRecorderDetection::Remember(const std::string& drive) {
  cache_.push_back({drive, RecorderType, RecorderName});
}
