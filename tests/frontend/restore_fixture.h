// The restore wizard created on the machine the reader's archives were made on (restore_archives.h),
// attached, with English texts, answered message boxes and open dialog, and a start window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/main_form.h"
#include "frontend/restore_form.h"
#include "tests/frontend/restore_archives.h"
#include "tests/frontend/wizard_fixture.h"

namespace frontendtest {

class OpenDialogAnswer : public AnsweringBoxes {
 public:
  bool OpenFile(const std::string& title, const std::string& filter, std::string& fileName) override {
    opened.push_back(title + "|" + filter);
    // An empty choice stands for a cancelled dialog: the call is recorded, but fileName stays
    // untouched.
    if (chosen.empty()) return false;
    fileName = chosen;
    return true;
  }
  std::string chosen;
  std::vector<std::string> opened;
};

class RestoreFormTest : public testing::Test {
 protected:
  explicit RestoreFormTest(const std::vector<std::string>& privileges = {})
      : m(kRestoreMachine), attached(Prepared(m, privileges)) {
    PrepareProgram(m, files);
    main = std::make_unique<TMainForm>(nullptr);
    main->AdjustCaptions();
    // The globals and Application->MainForm are set by hand to the fixture's forms, the start
    // window before the wizard is created.
    MainForm = main.get();
    previousMain = Application->MainForm;
    Application->MainForm = main.get();
    form = std::make_unique<TRestoreForm>(Application);
    RestoreForm = form.get();
    // Counts the requests to end the program instead of ending the test process.
    form->EndProgram = [this] { ++ended; };
    form->Show();
    Application->ProcessMessages();
  }
  ~RestoreFormTest() override {
    // The wizard goes first, while the start window and the machine still exist; main itself is
    // destroyed after this body, when no global points at it.
    form.reset();
    RestoreForm = nullptr;
    Application->MainForm = previousMain;
    MainForm = nullptr;
  }

  // The archive as E:\BackupData.001.xbk (or another file), then opened as if typed and Enter.
  void Open(const zeltest::Bytes& archive, char letter = 'E', const std::string& name = "BackupData.001.xbk") {
    m.WriteFile(letter, name, archive);
    OpenPath(std::string(1, letter) + ":\\" + name);
  }
  void OpenPath(const std::string& path) {
    form->ComboBox1->SetText(path);
    WORD enter = VK_RETURN;
    // Calls the key handler directly, without the toolkit's key events.
    form->Edit1KeyDown(form->ComboBox1, enter, 0);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < form->ListView1->Count(); ++i) rows.push_back(form->ListView1->Item(i)->Caption());
    return rows;
  }
  // The roots ("C:\") or drive names ("HDD0") a row's box offers.
  std::vector<std::string> Choices(int row) const {
    std::vector<std::string> names;
    // A missing row yields a readable mismatch instead of a null access.
    if (!form->RowBox(row)) return {"no row " + std::to_string(row)};
    for (const std::string& item : form->RowBox(row)->Items().Lines()) names.push_back(Short(item));
    return names;
  }
  std::string Chosen(int row) const { return form->RowBox(row) ? Short(form->RowBox(row)->Text()) : "no row"; }
  void Choose(int row, const std::string& name) {
    const std::vector<std::string> names = Choices(row);
    const auto at = std::find(names.begin(), names.end(), name);
    // A failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_NE(at, names.end()) << name;
    form->RowBox(row)->SetItemIndex(static_cast<int>(at - names.begin()));
    form->DestinationDriveChange(form->RowBox(row));
  }
  static std::string Short(const std::string& item) {
    return item.substr(0, item.rfind("HDD", 0) == 0 ? 4 : 3);
  }

  // The order matters: attached is built from m, and members are destroyed in reverse, so the
  // forms go before the machine.
  win32test::Win32Machine m;
  Attached attached;
  MemoryConfigFiles files;
  OpenDialogAnswer boxes;
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TRestoreForm> form;
  TForm* previousMain = nullptr;
  int ended = 0;
};

}  // namespace frontendtest
