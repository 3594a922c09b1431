// The start window with the backup wizard and the About window: its texts and geometry, the
// way to the wizard and back, the wait window destroyed on activation, About modal, Exit.
#include <gtest/gtest.h>

#include <QTimer>

#include "frontend/about.h"
#include "frontend/main_form.h"
#include "frontend/wait.h"
#include "tests/frontend/wizard_fixture.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

using namespace frontendtest;

class MainFormTest : public BackupFormTest {
 protected:
  MainFormTest() {
    // The wizard from the base fixture is hidden so that the start window begins alone, as the
    // visibility checks expect.
    form->Hide();
    BackUpForm = form.get();
    main = std::make_unique<TMainForm>(nullptr);
    about = std::make_unique<TAboutBox>(nullptr);
    AboutBox = about.get();
    previousMain = Application->MainForm;
    Application->MainForm = main.get();
    // The tests call the form's handlers directly instead of waiting for events; the captions must
    // be set before a test compares them.
    main->FormCreate(main.get());
    main->AdjustCaptions();
  }
  ~MainFormTest() override {
    // This body runs before the members are destroyed, so the globals are reset while their
    // windows still exist. A wait window left by a test that stopped early goes too.
    Application->MainForm = previousMain;
    AboutBox = nullptr;
    BackUpForm = nullptr;
    DestroyWaitForm();
  }
  std::unique_ptr<TMainForm> main;
  std::unique_ptr<TAboutBox> about;
  TForm* previousMain = nullptr;
};

TEST_F(MainFormTest, TextsAndGeometry) {
  main->Show();
  Application->ProcessMessages();
  EXPECT_EQ(main->Caption(), "ZELMORAN System Backup");
  EXPECT_EQ(main->ClientWidth(), 352);
  EXPECT_EQ(main->ClientHeight(), 271);
  struct Case {
    TControl* control;
    int left, top, width, height;
  };
  // The buttons are 8 pixels apart: the picture ends at 123, the first button spans 131 to 171,
  // and the second starts at 179.
  const Case cases[] = {{main->Image1, 0, 0, 352, 123}, {main->BitBtn1, 8, 131, 335, 40}, {main->BitBtn2, 8, 179, 335, 40}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.control->Left(), c.left);
    EXPECT_EQ(c.control->Top(), c.top);
    EXPECT_EQ(c.control->Width(), c.width);
    EXPECT_EQ(c.control->Height(), c.height);
  }
  EXPECT_EQ(main->BitBtn1->Caption(), "     " + GetLanguageText("BackupButton"));
  EXPECT_EQ(main->Button3->Caption(), GetLanguageText("ExitButton"));
  EXPECT_EQ(main->OpenDialog1->Title, GetLanguageText("OpenBackupFileTitle"));
  EXPECT_TRUE(SaveArtifact(main->Widget()->grab().toImage(), "start_window.png"));
}

TEST_F(MainFormTest, ToTheWizardAndBackWithTheWaitWindowGoneOnce) {
  // The first activation must destroy this window and clear the global; the later ones in the loop
  // find it null and must cope with that.
  WaitForm = new TWaitForm(Application);
  main->FormActivate(main.get());
  EXPECT_EQ(WaitForm, nullptr);
  main->Show();
  Application->ProcessMessages();
  // The second round shows that hiding and showing leaves both windows usable again.
  for (int round = 0; round < 2; ++round) {
    main->BitBtn1Click(main->BitBtn1);
    Application->ProcessMessages();
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(main->Visible());
    form->Button1Click(form->Button1);
    Application->ProcessMessages();
    main->FormActivate(main.get());  // nothing left to destroy
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(form->Visible());
  }
}

TEST_F(MainFormTest, AboutIsModalAndExitEndsAtOnce) {
  bool modal = false;
  about->OnShow = [&](TObject*) {
    // Button2Click does not return while the window is modal, so the check and the closing Return
    // key are queued to run inside its event loop. Without them the test would hang.
    QTimer::singleShot(0, [&] {
      modal = about->Modal();
      WORD key = VK_RETURN;
      about->FormKeyDown(about.get(), key, 0);
    });
  };
  main->Button2Click(main->Button2);
  EXPECT_TRUE(modal);
  EXPECT_FALSE(about->Visible());

  int ended = -1;
  // Replacing EndProcess keeps the test process alive and records the exit code; starting at -1
  // tells "not called" from code 0.
  EndProcess = [&](int code) { ended = code; };
  main->Button3Click(main->Button3);
  EXPECT_EQ(ended, 0);
}

}  // namespace
