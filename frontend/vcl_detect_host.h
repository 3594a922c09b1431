// The recorder detection's host in the program: the VCL's threads, message pump and wait
// window, and WMI's CD/DVD drives.
#pragma once

#include "frontend/detect_host.h"

class TVclDetectionHost : public TDetectionHost {
 public:
  void Sleep(uint32_t milliseconds) override;
  void ProcessMessages() override;
  void StartThread(std::function<void()> body) override;
  TWaitWindow* WaitWindow() override;
  void CreateWaitWindow() override;
  void DestroyWaitWindow() override;
  bool StopDetection() const override;
  void ClearStopDetection() override;
  bool CDRomDriveInstances(std::vector<TWmiInstance>& instances) override;
};
