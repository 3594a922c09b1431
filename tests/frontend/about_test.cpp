// The About window opened headless: modal, closed by Enter, Escape and OK, its texts, its
// geometry and its picture kept as an artifact.
#include <gtest/gtest.h>

#include <QTimer>

#include "frontend/about.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

TEST(AboutBox, ModalAndClosedByEnterEscapeAndOk) {
  TAboutBox box(nullptr);
  struct Case {
    const char* name;
    std::function<void()> close;
    int result;
  };
  const Case cases[] = {
      {"Enter", [&] { WORD key = VK_RETURN; box.FormKeyDown(&box, key, 0); }, mrOk},
      {"Escape", [&] { WORD key = VK_ESCAPE; box.FormKeyDown(&box, key, 0); }, mrCancel},
      {"OK", [&] { box.OKButton->Click(); }, mrOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool wasModal = false;
    // Runs inside the modal loop once it pumps.
    box.OnShow = [&](TObject*) {
      QTimer::singleShot(0, [&] {
        wasModal = box.Modal();
        c.close();
      });
    };
    EXPECT_EQ(box.ShowModal(), c.result);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(box.Visible());
  }
}

TEST(AboutBox, TextsGeometryAndFocus) {
  TAboutBox box(nullptr);
  box.Show();
  Application->ProcessMessages();
  box.FormActivate(&box);
  EXPECT_EQ(box.Caption(), "About ZELMORAN System Backup");
  EXPECT_EQ(box.ClientWidth(), 434);
  EXPECT_EQ(box.ClientHeight(), 216);
  EXPECT_EQ(box.Memo1->Lines()[0], "ZELMORAN System Backup v1.0");
  EXPECT_EQ(box.Memo1->Lines().Count(), 3);
  EXPECT_FALSE(box.StaticText1->Caption().empty());
  EXPECT_FALSE(box.Label1->Caption().empty());
  box.Memo1->SetFocus();
  Application->ProcessMessages();
  EXPECT_TRUE(box.OKButton->Focused());
  EXPECT_TRUE(SaveArtifact(box.Widget()->grab().toImage(), "about.png"));
}

}  // namespace
