/*
 * Gives the recorder detection its working surroundings: a worker thread, the VCL message pump,
 * the wait window and a WMI query for optical drives. Window calls go through one adapter without
 * state, which looks up the global WaitForm on every call and so follows whichever form is
 * current. The stop flag also lives outside the class, which reads and clears it but never sets
 * it.
 */
#include "frontend/vcl_detect_host.h"

#include <memory>

#include "frontend/wait.h"
#include "platform/vcl/thread.h"
#include "platform/wmi/wbem.h"
#include "platform/win32/win32.h"

namespace {

class TBodyThread : public TThread {
 public:
  // Created suspended, so body_ is in place before Execute can run; StartThread then releases it.
  // The thread deletes itself at its end, so nobody may keep the pointer.
  explicit TBodyThread(std::function<void()> body) : TThread(true), body_(std::move(body)) {
    FreeOnTerminate = true;
  }

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};

// The one wait window seen through what the detection touches.
class TWaitFormWindow : public TWaitWindow {
 public:
  void SetProgress(int32_t position) override { WaitForm->ProgressBar1->SetPosition(position); }
  bool AlphaBlend() const override { return WaitForm->AlphaBlend(); }
  void SetAlphaBlend(bool on) override { WaitForm->SetAlphaBlend(on); }
  uint8_t AlphaBlendValue() const override { return WaitForm->AlphaBlendValue(); }
  void SetAlphaBlendValue(uint8_t value) override { WaitForm->SetAlphaBlendValue(value); }
};

TWaitFormWindow waitWindow;

}  // namespace

// Without the leading :: this would call itself.
void TVclDetectionHost::Sleep(uint32_t milliseconds) { ::Sleep(milliseconds); }

void TVclDetectionHost::ProcessMessages() { Application->ProcessMessages(); }

void TVclDetectionHost::StartThread(std::function<void()> body) { (new TBodyThread(std::move(body)))->Start(); }

// The adapter's methods use WaitForm unchecked, so null has to be respected, and the pointer must
// not be used once the form is destroyed.
TWaitWindow* TVclDetectionHost::WaitWindow() { return WaitForm ? &waitWindow : nullptr; }

void TVclDetectionHost::CreateWaitWindow() {
  DestroyWaitForm();
  WaitForm = new TWaitForm(Application);
  WaitForm->SetAlphaBlend(true);
  // Zero before Show makes the window appear fully transparent until the value is raised.
  WaitForm->SetAlphaBlendValue(0);
  WaitForm->Show();
}

void TVclDetectionHost::DestroyWaitWindow() { DestroyWaitForm(); }

bool TVclDetectionHost::StopDetection() const { return ::StopDetection; }

void TVclDetectionHost::ClearStopDetection() { ::StopDetection = false; }

bool TVclDetectionHost::CDRomDriveInstances(std::vector<TWmiInstance>& instances) {
  try {
    TSWbemLocator locator(nullptr);
    const SWbemServices services = locator.ConnectServer(".", "root\\CIMV2", "", "", "", "", 0);
    // From here on a failure can leave the list empty or partly filled, so its content counts only
    // when the result is true.
    instances.clear();
    for (const SWbemObject& drive : services.Get("Win32_CDROMDrive", wbemFlagUseAmendedQualifiers)
                                        .Instances_(wbemFlagUseAmendedQualifiers)) {
      TWmiInstance instance;
      for (const SWbemProperty& property : drive.Properties_()) instance.push_back({property.Name, property.Value});
      instances.push_back(std::move(instance));
    }
    return true;
  } catch (const EOleException&) {
    return false;
  }
}
