// The windows' client sizes and their controls' places and sizes as the design gives them: a table
// per window of the numbers it fixes, the order of the controls it describes, and no control of
// any window reaching outside its parent's client area.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "frontend/about.h"
#include "frontend/main_form.h"
#include "frontend/wait.h"
#include "tests/frontend/wizard_fixture.h"

namespace {

using namespace frontendtest;

constexpr int kAny = INT_MIN;  // not fixed by the design

struct Box {
  const char* name;
  TControl* control;
  int left, top, width, height;
};

void ExpectBoxes(TForm& form, int clientWidth, int clientHeight, const std::vector<Box>& boxes) {
  EXPECT_EQ(form.ClientWidth(), clientWidth);
  EXPECT_EQ(form.ClientHeight(), clientHeight);
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    if (b.left != kAny) EXPECT_EQ(b.control->Left(), b.left);
    if (b.top != kAny) EXPECT_EQ(b.control->Top(), b.top);
    if (b.width != kAny) EXPECT_EQ(b.control->Width(), b.width);
    if (b.height != kAny) EXPECT_EQ(b.control->Height(), b.height);
  }
}

int Bottom(const TControl* c) { return c->Top() + c->Height(); }
int Right(const TControl* c) { return c->Left() + c->Width(); }

// Every visible control lies within its parent's client area, at every depth.
void ExpectInside(const TWinControl* parent, int width, int height, const std::string& path) {
  for (int i = 0; i < parent->ControlCount(); ++i) {
    const TControl* c = parent->Controls(i);
    if (!c->Visible()) continue;
    SCOPED_TRACE(path + "/" + std::to_string(i));
    EXPECT_GE(c->Left(), 0);
    EXPECT_GE(c->Top(), 0);
    EXPECT_LE(Right(c), width);
    EXPECT_LE(Bottom(c), height);
    if (auto* inner = dynamic_cast<const TWinControl*>(c)) ExpectInside(inner, c->Width(), c->Height(), path + "/" + std::to_string(i));
  }
}

class WindowGeometry : public BackupFormTest {};

TEST_F(WindowGeometry, StartWindow) {
  TMainForm main(nullptr);
  ExpectBoxes(main, 352, 271,
              {{"picture across the window", main.Image1, 0, 0, 352, 123},
               {"backup button", main.BitBtn1, kAny, kAny, 335, 40},
               {"restore button", main.BitBtn2, kAny, kAny, 335, 40}});
  // From top to bottom: picture, backup button, restore button, bevel, then the three buttons
  // in a row at the bottom right.
  EXPECT_GE(main.BitBtn1->Top(), Bottom(main.Image1));
  EXPECT_GE(main.BitBtn2->Top(), Bottom(main.BitBtn1));
  EXPECT_GE(main.Bevel1->Top(), Bottom(main.BitBtn2));
  for (TControl* b : {main.Button1, main.Button2, main.Button3}) EXPECT_GE(b->Top(), Bottom(main.Bevel1));
  EXPECT_LT(Right(main.Button1), main.Button2->Left());
  EXPECT_LT(Right(main.Button2), main.Button3->Left());
  EXPECT_GT(main.Button1->Left(), 352 / 4);
  EXPECT_EQ(main.BitBtn1->Font().Height(), 12);
  EXPECT_TRUE(main.BitBtn1->Font().Style() & fsBold);
  ExpectInside(&main, 352, 271, "start window");
}

TEST_F(WindowGeometry, BackupWizard) {
  ExpectBoxes(*form, 624, 353, {{"picture along the left edge", form->Image1, 0, 0, 123, 353}});
  EXPECT_EQ(form->ListView1->Column(0).Width, 115);
  EXPECT_EQ(form->ListView1->Column(1).Width, 90);
  EXPECT_EQ(form->ComboBox2->ItemHeight(), 16);
  EXPECT_EQ(form->ComboBox3->ItemHeight(), 16);
  for (int i = 0; i < form->ControlCount(); ++i) {
    const TControl* c = form->Controls(i);
    if (c != form->Image1 && c->Visible()) EXPECT_GE(c->Left(), Right(form->Image1)) << i;
  }
  // The note below the list, Back left of Finish.
  EXPECT_GE(form->Label13->Top(), Bottom(form->ListView1));
  EXPECT_LT(Right(form->Button1), form->Button2->Left());
  ExpectInside(form.get(), 624, 353, "backup wizard");
}

TEST_F(WindowGeometry, AboutWindow) {
  TAboutBox about(nullptr);
  ExpectBoxes(about, 434, 216, {});
  // The panel at the top left, the memo beside it, the notices below both, OK last.
  EXPECT_LE(about.Panel1->Left(), about.Memo1->Left());
  EXPECT_GE(about.Memo1->Left(), Right(about.Panel1));
  EXPECT_EQ(about.Memo1->Top(), about.Panel1->Top());
  EXPECT_GE(about.StaticText1->Top(), std::max(Bottom(about.Panel1), Bottom(about.Memo1)));
  EXPECT_GE(about.Label1->Top(), Bottom(about.StaticText1));
  EXPECT_GE(about.OKButton->Top(), Bottom(about.Label1));
  ExpectInside(&about, 434, 216, "About window");
}

TEST_F(WindowGeometry, WaitWindow) {
  TWaitForm wait(nullptr);
  ExpectBoxes(wait, 355, 161, {{"picture in the top 129 pixels", wait.Image1, 0, 0, 355, 129}});
  // The progress bar beside the button at the right end, both below the picture.
  EXPECT_GE(wait.ProgressBar1->Top(), Bottom(wait.Image1));
  EXPECT_LE(Right(wait.ProgressBar1), wait.SpeedButton1->Left());
  EXPECT_GE(Right(wait.SpeedButton1), 355 - 8);
  ExpectInside(&wait, 355, 161, "wait window");
}

}  // namespace
