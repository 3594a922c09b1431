// Key preview: the form sees a key before its controls; a key it sets to 0 goes no further
// and never acts twice.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/vcl/stdctrls.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Sends key strokes to an edit on a shown form and checks which handlers they reach, in what order
// and how often. The fixture's handlers append to one shared string, so a test compares a key's
// whole path at once, such as form:13;edit:13;finish; for an Enter that nobody handles. The edit
// takes the focus last, once it has its parent and its handler. Tests clear the string between
// strokes they want to judge apart.
struct KeyForm {
  std::unique_ptr<TForm> form = ShownForm();
  TEdit* edit = new TEdit(form.get());
  TButton* finish = new TButton(form.get());
  std::string log;

  KeyForm() {
    edit->SetParent(form.get());
    finish->SetParent(form.get());
    finish->SetTop(40);
    finish->SetCaption("&Finish");
    form->KeyPreview = true;
    form->DefaultButton = finish;
    form->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      log += "form:" + std::to_string(key) + (shift & ssAlt ? "+alt" : "") + ";";
      // The entry is logged before the key is zeroed, so the log holds the original code even for
      // a swallowed key.
      if (key == 'B' || key == VK_ESCAPE || (key == VK_RETURN && handleEnter)) key = 0;
    };
    edit->OnKeyDown = [this](TObject*, WORD& key, TShiftState) { log += "edit:" + std::to_string(key) + ";"; };
    finish->OnClick = [this](TObject*) { log += "finish;"; };
    edit->SetFocus();
  }
  // Read at each key stroke, so a test can switch it on a live form.
  bool handleEnter = false;
};

TEST(KeyPreview, TheFormSeesKeysFirstAndAHandledKeyStopsThere) {
  KeyForm k;
  QTest::keyClick(k.edit->Widget(), Qt::Key_A);
  EXPECT_EQ(k.log, "form:65;edit:65;");
  EXPECT_EQ(k.edit->Text(), "a");
  k.log.clear();
  QTest::keyClick(k.edit->Widget(), Qt::Key_B);
  QTest::keyClick(k.edit->Widget(), Qt::Key_Escape);
  EXPECT_EQ(k.log, "form:66;form:27;");
  EXPECT_EQ(k.edit->Text(), "a");
}

TEST(KeyPreview, AHandledKeyDoesNotActTwice) {
  KeyForm k;
  QTest::keyClick(k.edit->Widget(), Qt::Key_Return);
  EXPECT_EQ(k.log, "form:13;edit:13;finish;");  // unhandled: the default button takes it, once
  k.log.clear();
  k.handleEnter = true;
  QTest::keyClick(k.edit->Widget(), Qt::Key_Return);
  EXPECT_EQ(k.log, "form:13;");
  k.log.clear();
  QTest::keyClick(k.edit->Widget(), Qt::Key_S, Qt::AltModifier);
  // S is no mnemonic on this form, so the key passes on to the edit and nothing is clicked.
  EXPECT_EQ(k.log, "form:83+alt;edit:83;");
}

TEST(KeyPreview, AMnemonicActsOnceAtOnceUnlessThePreviewTookIt) {
  KeyForm k;
  k.form->KeyPreview = false;
  QTest::keyClick(k.edit->Widget(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(k.log, "finish;");
  k.log.clear();
  k.form->KeyPreview = true;
  // Replaces the fixture's handler, so the log shows no key codes from here on.
  k.form->OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
    k.log += "form;";
    if (key == 'F' && (shift & ssAlt)) key = 0;
  };
  QTest::keyClick(k.edit->Widget(), Qt::Key_F, Qt::AltModifier);
  EXPECT_EQ(k.log, "form;");
}

TEST(KeyPreview, WithoutPreviewOnlyTheControlSeesTheKey) {
  KeyForm k;
  k.form->KeyPreview = false;
  QTest::keyClick(k.edit->Widget(), Qt::Key_B);
  EXPECT_EQ(k.log, "edit:66;");
  EXPECT_EQ(k.edit->Text(), "b");
}

}  // namespace
