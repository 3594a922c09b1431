// The wait window opened headless: its geometry, texts, progress, Stop and Escape, the close
// it refuses, and its picture kept as an artifact.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include "frontend/configs.h"
#include "frontend/wait.h"
#include "tests/frontend/memory_config_files.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Drives a real wait window over an in-memory language file with simulated clicks and keys. Each
// test starts with a new window and a cleared StopDetection, the global through which the window
// asks for a stop. Showing the window and then pumping messages replaces the label's design text
// with the language file's, so captions are compared around that pair of calls.
const std::string kLanguageFile = "C:\\Pelquin\\configs\\English\\language.cfg";

class WaitFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // Folder, language name and index together lead to kLanguageFile; changing one without the
    // others leaves the window without its text.
    ConfigsDir = "C:\\Pelquin\\configs\\";
    Languages = {};
    Languages[0] = "English";
    LanguageIndex = 0;
    files.Put(kLanguageFile, "WaitLabel\tPlease wait. Detecting system configuration...\r\n");
    StopDetection = false;
    WaitForm = new TWaitForm(Application);
  }
  void TearDown() override {
    DestroyWaitForm();
    StopDetection = false;
  }
  MemoryConfigFiles files;
};

TEST_F(WaitFormTest, OpensCentredOnTopWithItsTextAndProgress) {
  ErrorLog log;
  // The design text and the file's text differ by one letter, which is how the tests tell which
  // one is on display.
  EXPECT_EQ(WaitForm->Label1->Caption(), "Please wait. Detecting system congiguration...");
  WaitForm->Show();
  Application->ProcessMessages();  // the shown window is activated
  EXPECT_EQ(WaitForm->Label1->Caption(), "Please wait. Detecting system configuration...");
  EXPECT_EQ(WaitForm->ClientWidth(), 355);
  EXPECT_EQ(WaitForm->ClientHeight(), 161);
  QWidget* window = WaitForm->Widget();
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Halving odd and even spans in whole pixels can shift a centre by one, hence the tolerance.
  EXPECT_LE(std::abs(window->geometry().center().x() - screen.center().x()), 1);
  EXPECT_LE(std::abs(window->geometry().center().y() - screen.center().y()), 1);
  EXPECT_EQ(WaitForm->SpeedButton1->Caption(), "X");
  EXPECT_EQ(WaitForm->SpeedButton1->Hint(), "Stop");
  EXPECT_TRUE(WaitForm->SpeedButton1->Font().Style() & fsBold);
  EXPECT_EQ(WaitForm->ProgressBar1->Max(), 10);
  for (int i = 1; i <= 11; ++i) WaitForm->ProgressBar1->SetPosition(i);
  EXPECT_EQ(WaitForm->ProgressBar1->Position(), 10);  // the bar holds at 10 for 11
  // Leaves the bar part filled, 6 of 10, for the picture.
  WaitForm->ProgressBar1->SetPosition(6);
  EXPECT_TRUE(SaveArtifact(window->grab().toImage(), "wait_form.png"));
  EXPECT_TRUE(log.messages.empty());
}

TEST_F(WaitFormTest, StopAndEscapeAskTheDetectionToStopAndTheUserCannotClose) {
  WaitForm->Show();
  Application->ProcessMessages();
  QTest::mouseClick(WaitForm->SpeedButton1->Widget(), Qt::LeftButton);
  EXPECT_TRUE(StopDetection);
  // Cleared again so that the next checks see only what the keys do.
  StopDetection = false;
  QTest::keyClick(WaitForm->Widget(), Qt::Key_A);
  EXPECT_FALSE(StopDetection);
  // Sent to the button rather than the form, so Escape must work from a child control too.
  QTest::keyClick(WaitForm->SpeedButton1->Widget(), Qt::Key_Escape);
  EXPECT_TRUE(StopDetection);
  WaitForm->Widget()->close();
  WaitForm->Close();
  EXPECT_TRUE(WaitForm->Visible());
  EXPECT_TRUE(WaitForm->Widget()->isVisible());
}

TEST_F(WaitFormTest, ALanguageFileThatCannotBeReadLeavesTheDesignText) {
  ErrorLog log;
  // Failing the read after SetUp still takes effect, because the text is read on showing, not on
  // construction.
  files.FailReads(kLanguageFile);
  WaitForm->Show();
  Application->ProcessMessages();
  EXPECT_EQ(WaitForm->Label1->Caption(), "Please wait. Detecting system congiguration...");
  ASSERT_EQ(log.messages.size(), 1u);
  EXPECT_EQ(log.messages[0], "Access is denied");
  DestroyWaitForm();
  EXPECT_EQ(WaitForm, nullptr);
  DestroyWaitForm();  // none left: nothing happens
}

}  // namespace
