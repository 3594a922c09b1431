// What the recorder detection needs of the window side: waiting and pumping messages, a thread
// that nobody waits for, the one wait window with its Stop, and WMI's CD/DVD drives. The program
// gives it the VCL's (TThread, Application.ProcessMessages, TWaitForm, TSWbemLocator); tests
// give their own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class TWaitWindow {
 public:
  virtual ~TWaitWindow() = default;
  virtual void SetProgress(int32_t position) = 0;  // the bar holds at its end of 10
  virtual bool AlphaBlend() const = 0;
  virtual void SetAlphaBlend(bool on) = 0;
  virtual uint8_t AlphaBlendValue() const = 0;
  virtual void SetAlphaBlendValue(uint8_t value) = 0;
};

// One property of a WMI instance; a null value has no text.
struct TWmiProperty {
  std::string Name;
  std::optional<std::string> Value;
};
using TWmiInstance = std::vector<TWmiProperty>;

class TDetectionHost {
 public:
  virtual ~TDetectionHost() = default;
  virtual void Sleep(uint32_t milliseconds) = 0;
  virtual void ProcessMessages() = 0;
  // Runs body on a thread of its own that is never waited for.
  virtual void StartThread(std::function<void()> body) = 0;

  // The one wait window, or null when none exists (a pumped message may have destroyed it).
  virtual TWaitWindow* WaitWindow() = 0;
  // Creates the wait window with alpha blending on at opacity 0 and shows it, not modal.
  virtual void CreateWaitWindow() = 0;
  // Closes and frees the wait window; WaitWindow() is null afterwards.
  virtual void DestroyWaitWindow() = 0;
  // Set by the wait window's Stop button or Escape.
  virtual bool StopDetection() const = 0;
  virtual void ClearStopDetection() = 0;

  // The instances of Win32_CDROMDrive (server ".", namespace "root\CIMV2", amended
  // qualifiers); false when the connection or the query fails.
  virtual bool CDRomDriveInstances(std::vector<TWmiInstance>& instances) = 0;
};
