// The backup wizard created hidden on a machine with every kind of drive (tests/win32), with
// English texts, answered message boxes and a recorder detection whose threads never answer.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/vcl_detect_host.h"
#include "platform/ntsim/ntsim.h"
#include "platform/vcl/dialogs.h"
#include "tests/frontend/memory_config_files.h"
#include "tests/win32/drives_machine.h"
#include "tests/win32/win32_machine.h"

namespace frontendtest {

inline const char kApp[] = "C:\\Program Files\\Pelquin\\";

inline std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::filesystem::path(ZEL_DEFAULT_CONFIGS) / relative, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// No detection thread answers: only a known model is a recorder (F:), G: stays undecided.
class QuietHost : public TDetectionHost {
 public:
  void Sleep(uint32_t) override {}
  void ProcessMessages() override {}
  void StartThread(std::function<void()>) override {}
  TWaitWindow* WaitWindow() override { return nullptr; }
  void CreateWaitWindow() override {}
  void DestroyWaitWindow() override {}
  bool StopDetection() const override { return true; }
  void ClearStopDetection() override {}
  bool CDRomDriveInstances(std::vector<TWmiInstance>& instances) override {
    return program.CDRomDriveInstances(instances);
  }
  TVclDetectionHost program;
};

// WMI and the recorder library work on this process's own kernel, attached while the object lives.
struct Attached {
  explicit Attached(const std::string& dir) {
    std::string error;
    if (!ntsim::Attach(dir, error)) throw std::runtime_error(error);
  }
  ~Attached() { ntsim::Detach(); }
};

class AnsweringBoxes : public TDialogs {
 public:
  AnsweringBoxes() { SetDialogs(this); }
  ~AnsweringBoxes() override { SetDialogs(nullptr); }
  int MessageBox(const std::string& text, const std::string&, unsigned flags) override {
    (flags & MB_YESNOCANCEL ? asked : shown).push_back(text);
    return answer;
  }
  bool OpenFile(const std::string&, const std::string&, std::string&) override { return false; }
  int answer = IDCANCEL;
  std::vector<std::string> asked, shown;
};

// Puts the program folder with its partition-map helper, the English texts and the media sizes
// in place for a wizard on an attached machine.
inline void PrepareProgram(win32test::Win32Machine& m, MemoryConfigFiles& files) {
  const std::string run = "@cscript //nologo getpartitions.vbs > RESULT.TXT\r\n";
  m.WriteFile('C', "Program Files\\Pelquin\\run.cmd", std::vector<uint8_t>(run.begin(), run.end()));
  AppPath = kApp;
  ConfigsDir = std::string(kApp) + "configs\\";
  Languages = {};
  Languages[0] = "English";
  LanguageIndex = 0;
  files.Put(ConfigsDir + "English\\language.cfg", SourceFile("English/language.cfg"));
  files.Put(ConfigsDir + "general.cfg", "CDSize\t650\r\nDVDSize\t1950\r\nDualDVDSize\t3900\r\n");
}

// A wizard's resize handler minimizes the whole application at every second resize event; the
// wizard is one of its own, never shown, so that no resize of the toolkit's comes between.
inline void ExpectEverySecondResizeMinimizes(const std::function<void()>& resize) {
  for (int event = 1; event <= 4; ++event) {
    Application->Restore();
    resize();
    EXPECT_EQ(Application->Minimized(), event % 2 == 0) << event;
  }
  Application->Restore();
}

// The account's privileges are set before anything attaches to the machine; gives the machine's
// folder for the attachment that follows.
inline std::string Prepared(win32test::Win32Machine& machine, const std::vector<std::string>& privileges) {
  if (!privileges.empty()) machine.SetAccountPrivileges(privileges);
  return machine.Dir();
}

class BackupFormTest : public testing::Test {
 protected:
  explicit BackupFormTest(const std::vector<std::string>& privileges = {})
      : m(win32test::kDrivesMachine), attached(Prepared(m, privileges)) {
    PrepareProgram(m, files);
    DetectionHost = &host;
    form = std::make_unique<TBackUpForm>(Application);
    form->FormCreate(form.get());
    form->Show();
    Application->ProcessMessages();
  }
  ~BackupFormTest() override {
    form.reset();
    DetectionHost = nullptr;
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < form->ListView1->Count(); ++i) rows.push_back(form->ListView1->Item(i)->Caption());
    return rows;
  }
  std::vector<std::string> Destinations() const {
    std::vector<std::string> roots;
    for (const std::string& entry : form->ComboBox2->Items().Lines()) roots.push_back(entry.substr(0, 3));
    return roots;
  }
  void Tick(int row, bool on = true) { form->ListView1->Item(row)->SetChecked(on); }
  void ChooseDestination(const std::string& root) {
    const auto roots = Destinations();
    const auto at = std::find(roots.begin(), roots.end(), root);
    form->ComboBox2->SetItemIndex(at == roots.end() ? -1 : static_cast<int>(at - roots.begin()));
    form->ComboBox2Change(form->ComboBox2);
  }
  void ChooseType(int index) {
    form->ComboBox1->SetItemIndex(index);
    form->ComboBox1Change(form->ComboBox1);
  }

  win32test::Win32Machine m;
  Attached attached;
  MemoryConfigFiles files;
  QuietHost host;
  AnsweringBoxes boxes;
  std::unique_ptr<TBackUpForm> form;
};

}  // namespace frontendtest
