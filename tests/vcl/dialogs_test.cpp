// Message boxes and the open-file dialog go through one interface that a test answers.
#include <gtest/gtest.h>

#include "platform/vcl/dialogs.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Stands in for the user: it notes what each dialog was asked and gives back the answers a test
// has laid down. SetDialogs makes it the target of Application->MessageBox and
// TOpenDialog::Execute, so no window opens and nothing waits. UseDialogs puts it in place for the
// length of one test.
class ScriptedDialogs : public TDialogs {
 public:
  struct Box {
    std::string text, caption;
    unsigned flags;
  };
  std::vector<Box> boxes;
  std::vector<int> answers;
  std::string file;  // empty: the user cancels
  std::vector<std::string> asked;

  int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
    boxes.push_back({text, caption, flags});
    // Answers are used up from the front, one for each box; when none are left the answer is IDOK.
    const int answer = answers.empty() ? IDOK : answers.front();
    if (!answers.empty()) answers.erase(answers.begin());
    return answer;
  }
  bool OpenFile(const std::string& title, const std::string& filter, std::string& fileName) override {
    // Noted before the answer, so that `fileName` is still the path the dialog came with.
    asked.push_back(title + "|" + filter + "|" + fileName);
    if (file.empty()) return false;
    fileName = file;
    return true;
  }
};

// Taken back in the destructor, so it also happens when an ASSERT leaves the test early. It must
// be declared after the dialogs object, to be destroyed before it.
struct UseDialogs {
  explicit UseDialogs(TDialogs* d) { SetDialogs(d); }
  ~UseDialogs() { SetDialogs(nullptr); }
};

TEST(Dialogs, MessageBoxesAreAnsweredThroughTheInterface) {
  ScriptedDialogs dialogs;
  UseDialogs use(&dialogs);
  Application->Title = "ZELMORAN System Backup";
  dialogs.answers = {IDOK, IDCANCEL};
  EXPECT_EQ(Application->MessageBox("Select destination drive", "", MB_OK), IDOK);
  EXPECT_EQ(Application->MessageBox("Restart now?", "Zelmoran System Backup", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDCANCEL);
  ASSERT_EQ(dialogs.boxes.size(), 2u);
  EXPECT_EQ(dialogs.boxes[0].caption, "ZELMORAN System Backup");  // an empty caption is the title
  EXPECT_EQ(dialogs.boxes[1].caption, "Zelmoran System Backup");
  EXPECT_EQ(dialogs.boxes[1].flags, MB_YESNOCANCEL | MB_ICONQUESTION);
}

TEST(Dialogs, TheOpenDialogTakesThePathChosenAndKeepsItsOwnOnCancel) {
  ScriptedDialogs dialogs;
  UseDialogs use(&dialogs);
  TOpenDialog open(nullptr);
  open.Title = "Select backup file";
  open.Filter = "Backup files|*.xbk";
  open.FileName = "C:\\old.xbk";
  // No file is set yet, so the user cancels and the old path has to stay.
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName, "C:\\old.xbk");
  dialogs.file = "E:\\BackupData.001.xbk";
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName, "E:\\BackupData.001.xbk");
  // Both entries show the old path: the cancel did not change it, and the second call was noted
  // before the new one came in.
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"Select backup file|Backup files|*.xbk|C:\\old.xbk",
                                                     "Select backup file|Backup files|*.xbk|C:\\old.xbk"}));
}

}  // namespace
