// Pelquin's own start-up with a user played from the command line: the program's start
// (FrontEndMain on the machine that ZELSIM_MACHINE names, its configuration files through Win32)
// whose message boxes are read and answered and whose windows are driven with the toolkit's own
// mouse clicks and keys. Everything it sees and does is written to standard output as it
// happens. Run it under `ntsim win32 DIR --` on the offscreen platform.
//
//   zel_pelquin_user [ACTION...]
//     about-enter, about-escape   About, then closed by that key
//     wizard-back                 the backup wizard, then Back to the start window
//     restore-back                the restore wizard, then Back to the start window
//     backup ROWS DEST ANSWER     the backup wizard: ticks the rows of ROWS (captions joined by
//                                 commas), picks the destination that begins with DEST, Finish,
//                                 and answers the confirmation with ANSWER (yes, no or cancel)
//     exit                        the Exit button
// After the last action the window shown is closed, unless the program ended already.
// The exit status is the program's; 99 when an action could not be done.
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "frontend/about.h"
#include "frontend/backup_form.h"
#include "frontend/main_form.h"
#include "frontend/restore_form.h"
#include "frontend/start_up.h"
#include "frontend/wait.h"
#include "frontend/win32_config_files.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"

namespace {

void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }

[[noreturn]] void CannotDo(const std::string& what) {
  Say("user: cannot " + what);
  std::_Exit(99);
}

// CR and LF as the two characters a reader sees in a C string.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != at) continue;
    if (i > start) parts.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

class ReadAloudDialogs : public TDialogs {
 public:
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    std::string icon = (flags & 0xF0u) == MB_ICONERROR ? " (error icon)" : (flags & 0xF0u) == MB_ICONQUESTION ? " (question)" : "";
    Say("message box \"" + caption + "\"" + icon + ": " + Shown(text));
    const bool question = (flags & 0x0Fu) == MB_YESNOCANCEL;
    const int answer = question ? confirmation : IDOK;
    Say(std::string("answered ") + (answer == IDYES ? "Yes" : answer == IDNO ? "No" : answer == IDOK ? "OK" : "Cancel"));
    return answer;
  }
  bool OpenFile(const std::string&, const std::string&, std::string&) override { return false; }
  int confirmation = IDCANCEL;
};

ReadAloudDialogs dialogs;

void Click(TControl* control) { QTest::mouseClick(control->Widget(), Qt::LeftButton); }

// A click whose handler may run a nested loop (a modal window): it is made from the loop.
void ClickLater(TControl* control) {
  QTimer::singleShot(0, [control] { Click(control); });
}

bool StartWindowActive() {
  return MainForm && MainForm->Visible() && MainForm->Widget()->isActiveWindow() && !(AboutBox && AboutBox->Visible());
}

// Steps are polled on every tick of the user's timer, one after the other; a step is done when
// it answers true.
class User {
 public:
  explicit User(const std::vector<std::string>& actions) {
    Wait([] { return StartWindowActive(); }, [] {
      Say("start window active: \"" + MainForm->Caption() + "\"; wait window " + (WaitForm ? "still open" : "gone"));
    });
    for (size_t i = 0; i < actions.size(); ++i) {
      const std::string& a = actions[i];
      if (a == "about-enter" || a == "about-escape") About(a == "about-enter");
      else if (a == "wizard-back") WizardAndBack();
      else if (a == "restore-back") RestoreWizardAndBack();
      else if (a == "backup" && i + 3 < actions.size()) {
        Backup(Split(actions[i + 1], ','), actions[i + 2], actions[i + 3]);
        i += 3;
      } else if (a == "exit") Exit();
      else CannotDo("do the action " + a);
    }
    Do([] {
      Say("closing the window shown");
      TForm* shown = BackUpForm && BackUpForm->Visible() ? static_cast<TForm*>(BackUpForm) : MainForm;
      shown->Widget()->close();
    });
  }

  void Tick() {
    if (busy_ || next_ >= steps_.size()) return;
    busy_ = true;
    if (steps_[next_]()) ++next_;
    busy_ = false;
  }

 private:
  void Wait(std::function<bool()> until, std::function<void()> then) {
    steps_.push_back([until, then] {
      if (!until()) return false;
      then();
      return true;
    });
  }
  void Do(std::function<void()> action) {
    steps_.push_back([action] {
      action();
      return true;
    });
  }

  void About(bool enter) {
    Do([] {
      Say("About pressed");
      ClickLater(MainForm->Button2);
    });
    Wait([] { return AboutBox->Visible() && AboutBox->Widget()->isActiveWindow(); }, [enter] {
      Say("About shown " + std::string(AboutBox->Modal() ? "modally" : "not modally") + ": \"" + AboutBox->Caption() +
          "\", " + AboutBox->Memo1->Lines()[0]);
      QWidget* target = AboutBox->Widget()->focusWidget() ? AboutBox->Widget()->focusWidget() : AboutBox->Widget();
      QTest::keyClick(target, enter ? Qt::Key_Return : Qt::Key_Escape);
    });
    Wait([] { return !AboutBox->Visible(); }, [enter] {
      Say(std::string("About closed by ") + (enter ? "Enter" : "Escape") + "; modal result " +
          std::to_string(AboutBox->ModalResult()));
    });
    Wait([] { return StartWindowActive(); }, [] { Say("start window active again"); });
  }

  void ToTheWizard() {
    Do([] {
      Say("backup button pressed");
      Click(MainForm->BitBtn1);
    });
    Wait([] { return BackUpForm->Visible() && !MainForm->Visible(); }, [] {
      Say("backup wizard shown: \"" + BackUpForm->Caption() + "\", start window hidden");
    });
  }

  void WizardAndBack() {
    ToTheWizard();
    Do([] {
      Say("Back pressed");
      Click(BackUpForm->Button1);
    });
    Wait([] { return StartWindowActive() && !BackUpForm->Visible(); }, [] {
      Say(std::string("back at the start window, wizard hidden; wait window ") + (WaitForm ? "open" : "none"));
    });
  }

  void RestoreWizardAndBack() {
    Do([] {
      Say("restore button pressed");
      Click(MainForm->BitBtn2);
    });
    Wait([] { return RestoreForm->Visible() && !MainForm->Visible(); }, [] {
      Say("restore wizard shown: \"" + RestoreForm->Caption() + "\", start window hidden");
    });
    Do([] {
      Say("Back pressed");
      Click(RestoreForm->Button1);
    });
    Wait([] { return StartWindowActive() && !RestoreForm->Visible(); }, [] {
      Say("back at the start window, restore wizard hidden");
    });
  }

  void Backup(const std::vector<std::string>& rows, const std::string& destination, const std::string& answer) {
    ToTheWizard();
    Do([rows] {
      TListView* list = BackUpForm->ListView1;
      for (const std::string& caption : rows) {
        TListItem* row = nullptr;
        for (int i = 0; i < list->Count(); ++i)
          if (list->Item(i)->Caption() == caption) row = list->Item(i);
        if (!row) CannotDo("find the row " + caption);
        list->SetItemFocused(row);
        list->SetFocus();
        QTest::keyClick(list->Widget(), Qt::Key_Space);
        if (!row->Checked()) CannotDo("tick " + caption);
        Say("ticked " + caption);
      }
      Say("total size " + BackUpForm->Label5->Caption() + "; CDs " + BackUpForm->Label10->Caption() + ", DVDs " +
          BackUpForm->Label11->Caption() + ", dual-layer DVDs " + BackUpForm->Label12->Caption());
    });
    Do([destination] {
      TComboBox* box = BackUpForm->ComboBox2;
      box->SetFocus();
      for (int tries = 0; box->Text().rfind(destination, 0) != 0 && tries <= box->Items().Count(); ++tries)
        QTest::keyClick(box->Widget(), Qt::Key_Down);
      if (box->Text().rfind(destination, 0) != 0) CannotDo("choose the destination " + destination);
      Say("destination " + box->Text() + "; Finish " + (BackUpForm->Button2->Enabled() ? "enabled" : "disabled"));
    });
    Do([answer] {
      dialogs.confirmation = answer == "yes" ? IDYES : answer == "no" ? IDNO : IDCANCEL;
      Say("Finish pressed");
      ClickLater(BackUpForm->Button2);
    });
  }

  void Exit() {
    Do([] {
      Say("Exit pressed");
      std::fflush(stdout);
      Click(MainForm->Button3);
    });
  }

  std::vector<std::function<bool()>> steps_;
  size_t next_ = 0;
  bool busy_ = false;
};

// The wait window comes and goes inside the start-up's own steps, faster than any timer: its
// showing is seen as the toolkit shows it.
class WaitWindowWatch : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    auto* form = widget->isWindow() ? dynamic_cast<TWaitForm*>(TControl::FromWidget(widget)) : nullptr;
    if (form) Say("wait window shown: \"" + form->Label1->Caption() + "\"");
    return false;
  }
};

std::string WindowName(TForm* form) {
  if (dynamic_cast<TMainForm*>(form)) return "start window";
  if (dynamic_cast<TBackUpForm*>(form)) return "backup wizard";
  if (dynamic_cast<TRestoreForm*>(form)) return "restore wizard";
  if (dynamic_cast<TAboutBox*>(form)) return "About window";
  if (dynamic_cast<TWaitForm*>(form)) return "wait window";
  return "\"" + form->Caption() + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  TApplication application(argc, argv);
  TWin32ConfigFiles files;
  SetConfigFiles(&files);
  SetDialogs(&dialogs);
  WaitWindowWatch watch;
  qApp->installEventFilter(&watch);
  User user(std::vector<std::string>(argv + 1, argv + argc));
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&user] { user.Tick(); });
  timer.start(10);
  const int code = FrontEndMain();
  std::string windows;
  for (TForm* form : Application->Forms()) windows += (windows.empty() ? "" : ", ") + WindowName(form);
  Say("FrontEndMain returned " + std::to_string(code) + "; windows: " + (windows.empty() ? "none" : windows));
  return code;
}
