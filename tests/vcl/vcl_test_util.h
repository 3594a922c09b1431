// Helpers of the window tests: a form that frees itself, pictures kept as artifacts, and a
// recorder of the application's error event.
#pragma once

#include <QElapsedTimer>
#include <QImage>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/forms.h"

// The form shown; freed at the end of the test.
inline std::unique_ptr<TForm> ShownForm(int width = 300, int height = 200) {
  auto form = std::make_unique<TForm>(nullptr);
  form->SetBounds(0, 0, width, height);
  form->Show();
  Application->ProcessMessages();
  return form;
}

// Handles messages until the condition holds or the time is up; the condition's last value. The
// toolkit delivers some events (a window's activation) only after a message or two.
inline bool ProcessUntil(const std::function<bool()>& condition, int milliseconds = 5000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > milliseconds) return false;
    Application->ProcessMessages();
  }
  return true;
}

// Keeps a picture of a window as a test artifact; false when it cannot be written.
inline bool SaveArtifact(const QImage& picture, const std::string& name) {
  std::filesystem::create_directories(ZEL_TEST_ARTIFACTS);
  return picture.save(QString::fromStdString(std::string(ZEL_TEST_ARTIFACTS) + "/" + name));
}

// Collects what reaches the application's error event while it lives.
class ErrorLog {
 public:
  ErrorLog() {
    Application->OnException = [this](TObject* sender, const std::exception& e) {
      senders.push_back(sender);
      messages.push_back(e.what());
    };
  }
  ~ErrorLog() { Application->OnException = nullptr; }
  std::vector<TObject*> senders;
  std::vector<std::string> messages;
};
