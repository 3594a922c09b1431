// Check boxes tell every change of Checked; combo boxes tell only a user's choice; labels
// hide the mnemonic mark; progress bars hold their position inside their range.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "platform/vcl/combobox.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/stdctrls.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Puts each control on a shown form, records its events in a list or string, and then changes it
// both from code and by simulated mouse and keyboard input. Comparing the whole record shows which
// changes fire, in what order, and which stay silent. Looks are tested by grabbing the widget into
// an image and reading its pixels.
TEST(CheckBox, OnClickFiresOnEveryChangeOfCheckedAlsoTheProgramsOnly) {
  auto form = ShownForm();
  auto* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  box->SetCaption("&Create rescue disk");
  std::vector<bool> seen;
  box->OnClick = [&](TObject*) { seen.push_back(box->Checked()); };
  box->SetChecked(true);
  box->SetChecked(true);  // no change, no click
  box->SetChecked(false);
  QTest::mouseClick(box->Widget(), Qt::LeftButton);
  // True from the first call, false from the third, true from the mouse click; the repeated
  // SetChecked(true) leaves no entry.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
  box->SetEnabled(false);
  // The mouse click left the box checked, so this is a real change and must add a false.
  box->SetChecked(false);  // a disabled box still tells the program's change
  EXPECT_EQ(seen.back(), false);
  EXPECT_EQ(box->Caption(), "&Create rescue disk");
}

// Both events go into one string, so that their order is tested along with their number. The
// handlers keep a pointer to this object, which must stay in place as long as the box can fire.
struct ComboEvents {
  std::string log;
  void Watch(TComboBox* box) {
    box->OnClick = [this, box](TObject*) { log += "click:" + box->Text() + ";"; };
    box->OnChange = [this, box](TObject*) { log += "change:" + box->Text() + ";"; };
  }
};

TEST(ComboBox, TheProgramsChangesFireNothing) {
  auto form = ShownForm();
  auto* box = new TComboBox(form.get());
  box->SetParent(form.get());
  box->SetStyle(csDropDownList);
  ComboEvents events;
  // Watching starts before the first change, so an event from any call below would show in the
  // log.
  events.Watch(box);
  box->Items().Add("Backup Partitions");
  box->Items().Add("Backup Hard Drive");
  box->SetItemIndex(1);
  EXPECT_EQ(box->Text(), "Backup Hard Drive");
  box->Items().Set(0, "Partitions");
  EXPECT_EQ(box->ItemIndex(), 1);  // a changed list keeps the choice
  // In this style setting the text means choosing the entry that reads the same, here the one just
  // renamed at index 0.
  box->SetText("Partitions");
  EXPECT_EQ(box->ItemIndex(), 0);
  // A text that is not in the list takes the choice away and leaves the text empty, as there is
  // nowhere to type it.
  box->SetText("none of them");
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->Text(), "");
  // Two entries allow 0 and 1; an index beyond them counts as no choice and does not throw.
  box->SetItemIndex(7);
  EXPECT_EQ(box->ItemIndex(), -1);
  box->Clear();
  EXPECT_EQ(events.log, "");
}

TEST(ComboBox, AUsersChoiceFiresClickThenChange) {
  auto form = ShownForm();
  auto* box = new TComboBox(form.get());
  box->SetParent(form.get());
  box->SetStyle(csDropDownList);
  box->Items().Add("C:\\");
  box->Items().Add("E:\\");
  box->SetItemIndex(0);
  ComboEvents events;
  events.Watch(box);
  // The key moves the choice from entry 0 to entry 1. Both handlers must already see the new text.
  QTest::keyClick(box->Widget(), Qt::Key_Down);
  EXPECT_EQ(events.log, "click:E:\\;change:E:\\;");
  EXPECT_EQ(box->ItemIndex(), 1);
}

TEST(ComboBox, TypingInAnEditableBoxFiresChangeAndSettingItsTextDoesNot) {
  auto form = ShownForm();
  auto* box = new TComboBox(form.get());
  // No style is set here: the box starts out editable, so it can hold a text that is not in its
  // list.
  box->SetParent(form.get());
  ComboEvents events;
  events.Watch(box);
  box->SetText("C:\\old.xbk");
  box->Items().Add("C:\\first.xbk");
  EXPECT_EQ(box->Text(), "C:\\old.xbk");  // filling the history keeps what is typed
  EXPECT_EQ(events.log, "");
  // The keys go to the line edit inside the combo box, which takes the typing. The letter is added
  // at the end, and only a change is told, no click.
  QTest::keyClicks(box->Widget()->findChild<QLineEdit*>(), "x");
  EXPECT_EQ(events.log, "change:C:\\old.xbkx;");
}

TEST(ComboBox, OwnerDrawnEntriesComeFromOnDrawItem) {
  auto form = ShownForm();
  auto* box = new TComboBox(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 200, 24);
  box->SetStyle(csOwnerDrawFixed);
  box->Items().Add("E:\\ (1,000)");
  box->SetItemIndex(0);
  std::vector<int> drawn;
  box->OnDrawItem = [&](TComboBox* control, int index, TRect rect, TOwnerDrawState state) {
    drawn.push_back(index);
    // This flag tells that the closed box's face is drawn, not an entry of the opened list.
    EXPECT_TRUE(state & odComboBoxEdit);
    control->Canvas.Brush.Color = clRed;
    control->Canvas.FillRect(rect);
  };
  // Grabbing paints the widget at once, so OnDrawItem has run by the next line, and once only.
  const QImage face = box->Widget()->grab().toImage();
  ASSERT_EQ(drawn, std::vector<int>{0});
  // A third of the way across and half way down lies inside the rectangle filled with red, away
  // from the frame.
  EXPECT_EQ(face.pixelColor(face.width() / 3, face.height() / 2), QColor(255, 0, 0));
}

TEST(Edit, OnChangeFiresOnEveryChangeOfTheText) {
  auto form = ShownForm();
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetMaxLength(3);
  std::vector<std::string> seen;
  edit->OnChange = [&](TObject*) { seen.push_back(edit->Text()); };
  edit->SetText("ab");
  edit->SetText("ab");  // no change
  // "c" makes "abc", which is the limit of 3; "d" is refused and so changes nothing and tells
  // nothing.
  QTest::keyClicks(edit->Widget(), "cd");
  EXPECT_EQ(seen, (std::vector<std::string>{"ab", "abc"}));  // the fourth character does not fit
}

TEST(Label, AnAmpersandMarksTheMnemonicAndIsNotShown) {
  auto form = ShownForm();
  // Makes a new label for each caption at the same place and frees it after the picture is taken,
  // so the two pictures differ by the caption alone.
  const auto picture = [&](const std::string& caption) {
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    label->SetBounds(0, 0, 120, 20);
    label->SetCaption(caption);
    const QImage image = label->Widget()->grab().toImage();
    delete label;
    return image;
  };
  const QImage marked = picture("&Destination"), plain = picture("Destination");
  // Same letters in the same places: only the underline below the D differs.
  int differing = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 120; ++x) differing += marked.pixel(x, y) != plain.pixel(x, y);
  EXPECT_GT(differing, 0);
  // An ampersand that was drawn would push the letters along and change far more pixels than one
  // underline.
  EXPECT_LT(differing, 20);
}

TEST(ProgressBar, PositionStaysInsideTheRange) {
  auto form = ShownForm();
  auto* bar = new TProgressBar(form.get());
  bar->SetParent(form.get());
  bar->SetRange(0, 10);
  // Pairs of the position set and the position expected: 11 is held at 10 and -1 at 0, while both
  // ends of the range are allowed.
  const int cases[][2] = {{5, 5}, {10, 10}, {11, 10}, {-1, 0}, {0, 0}};
  for (const auto& c : cases) {
    bar->SetPosition(c[0]);
    EXPECT_EQ(bar->Position(), c[1]) << c[0];
  }
}

}  // namespace
