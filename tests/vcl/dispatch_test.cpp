// Every handler runs through one dispatcher; an error that escapes it reaches the
// application's error event, which drops it, and the window stays as the handler left it.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/vcl/stdctrls.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Throws from event handlers and checks where the error ends up. ErrorLog collects what reaches
// the application's error event, with message and sender, while the controls must keep the state
// they had when the handler threw. The throw must not reach the test, whether a user's click, a
// call from code or a resize started the handler.
TEST(Dispatch, AnErrorInAHandlerReachesTheErrorEventAndTheWindowStays) {
  ErrorLog log;
  auto form = ShownForm();
  auto* button = new TButton(form.get());
  button->SetParent(form.get());
  std::string steps;
  button->OnClick = [&](TObject*) {
    steps += "a";
    throw EConvertError("'x' is not a valid integer value");
    steps += "b";
  };
  QTest::mouseClick(button->Widget(), Qt::LeftButton);
  button->Click();
  // Two runs, by mouse and by Click(), each stopped at the throw: "b" is never added.
  EXPECT_EQ(steps, "aa");
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], "'x' is not a valid integer value");
  EXPECT_EQ(log.senders[0], button);
  EXPECT_TRUE(form->Visible());
  EXPECT_TRUE(form->Widget()->isVisible());
}

TEST(Dispatch, ApplicationEventsHearErrorsAndAnythingThrownIsCaught) {
  ErrorLog log;
  auto form = ShownForm();
  auto* events = new TApplicationEvents(form.get());
  std::vector<std::string> heard;
  events->OnException = [&](TObject*, const std::exception& e) {
    heard.push_back(e.what());
    throw std::runtime_error("the error event fails too");  // goes nowhere
  };
  auto* box = new TCheckBox(form.get());
  box->SetParent(form.get());
  // An int is no std::exception and has no text of its own, so the handlers get the fixed message
  // checked below.
  box->OnClick = [](TObject*) { throw 42; };
  box->SetChecked(true);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "An unknown error escaped a handler");
  // The log and the form's TApplicationEvents both hear the same single error.
  EXPECT_EQ(log.messages, heard);
  // The error does not undo the change that set off the handler.
  EXPECT_TRUE(box->Checked());
}

TEST(Dispatch, WithoutAnErrorHandlerTheErrorIsDropped) {
  auto form = ShownForm();
  int calls = 0;
  form->OnResize = [&](TObject*) {
    ++calls;
    throw Exception("resize failed");
  };
  form->SetClientWidth(310);
  Application->ProcessMessages();
  // At least one, as a single change of width may be told more than once.
  EXPECT_GE(calls, 1);
  EXPECT_EQ(form->ClientWidth(), 310);
}

}  // namespace
