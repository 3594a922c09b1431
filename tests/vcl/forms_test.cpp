// Forms: showing and closing, modal forms and ModalResult, the message pump, and minimizing
// and restoring the application.
#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include "platform/vcl/stdctrls.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

// Drives real windows through showing, closing, modal loops, minimizing and freeing, and counts
// the events on the way. Much of this happens only when messages are handled, so the tests pump
// them with ProcessMessages or ProcessUntil. Steps that must run inside a modal loop are queued as
// zero timers from OnShow, since ShowModal does not return before the form closes. The test that
// ends the application's run has to stay last.
TEST(Form, OnShowRunsBeforeTheWindowAppearsAndACloseCanBeRefused) {
  TForm form(nullptr);
  std::vector<bool> visibleAtShow;
  form.OnShow = [&](TObject*) { visibleAtShow.push_back(form.Widget()->isVisible()); };
  int closes = 0;
  form.OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    action = caNone;
  };
  form.Show();
  // Showing a form that is already shown must not fire OnShow again: one entry is expected, and it
  // is false because the window was not there yet.
  form.Show();
  EXPECT_EQ(visibleAtShow, std::vector<bool>{false});
  form.Widget()->close();  // as the user's close request
  form.Close();
  EXPECT_EQ(closes, 2);
  EXPECT_TRUE(form.Visible());
  // With no handler left nothing refuses the close, and the form hides.
  form.OnClose = nullptr;
  form.Close();
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(form.Widget()->isVisible());
}

TEST(Form, ShowModalReturnsTheModalResultOfTheButtonPressed) {
  TForm box(nullptr);
  auto* ok = new TButton(&box);
  ok->SetParent(&box);
  // Click() passes this value on to the form, which ends the modal loop and becomes what ShowModal
  // returns.
  ok->ModalResult = mrOk;
  int closes = 0;
  bool refuse = true;
  box.OnClose = [&](TObject*, TCloseAction& action) {
    ++closes;
    if (refuse) action = caNone;
  };
  box.OnShow = [&](TObject*) {
    // Runs inside the modal loop once it pumps: a close that is refused, then OK.
    QTimer::singleShot(0, [&] {
      box.Close();
      // A second timer, so that the loop goes round once more after the refused close. That shows
      // the refusal did not end it.
      QTimer::singleShot(0, [&] {
        EXPECT_TRUE(box.Visible());
        refuse = false;
        ok->Click();
      });
    });
  };
  EXPECT_EQ(box.ShowModal(), mrOk);
  // The refused Close() and the close that follows from the button: OnClose is asked for a modal
  // result too.
  EXPECT_EQ(closes, 2);
  EXPECT_FALSE(box.Visible());
  EXPECT_FALSE(box.Modal());
}

TEST(Form, TheWindowActiveBeforeAModalOneIsActivatedAgainWhenItCloses) {
  auto owner = ShownForm();
  ASSERT_TRUE(ProcessUntil([&] { return owner->Widget()->isActiveWindow(); }));
  int activations = 0;
  // Set only when the owner is already active, so the count holds just the activation after the
  // modal form has gone.
  owner->OnActivate = [&](TObject*) { ++activations; };
  TForm box(nullptr);
  box.OnShow = [&](TObject*) {
    QTimer::singleShot(0, [&] {
      // Waits until the modal form has really taken the activation; closed earlier, there would be
      // nothing to give back.
      ASSERT_TRUE(ProcessUntil([&] { return box.Widget()->isActiveWindow(); }));
      box.SetModalResult(mrOk);
    });
  };
  EXPECT_EQ(box.ShowModal(), mrOk);
  EXPECT_TRUE(ProcessUntil([&] { return owner->Widget()->isActiveWindow(); }));
  EXPECT_EQ(activations, 1);
}

TEST(Form, AModalResultSetBeforeTheLoopEndsItAtOnce) {
  TForm box(nullptr);
  box.OnShow = [&](TObject*) { box.SetModalResult(mrCancel); };
  EXPECT_EQ(box.ShowModal(), mrCancel);
  // Another result than the first time, so a value left over from the last run would be noticed.
  box.OnShow = [&](TObject*) { box.SetModalResult(mrYes); };
  EXPECT_EQ(box.ShowModal(), mrYes);  // a form can be shown modally again
}

TEST(Application, ProcessMessagesHandlesWhatIsPending) {
  int runs = 0;
  // A zero timer waits for the message loop, so nothing has run until ProcessMessages is called.
  QTimer::singleShot(0, [&] { ++runs; });
  EXPECT_EQ(runs, 0);
  Application->ProcessMessages();
  EXPECT_EQ(runs, 1);
}

TEST(Application, RestoringAfterMinimizeFiresOnRestoreOnce) {
  auto form = ShownForm();
  auto* events = new TApplicationEvents(form.get());
  int restores = 0;
  events->OnRestore = [&](TObject*) { ++restores; };
  Application->Minimize();
  Application->ProcessMessages();
  EXPECT_TRUE(Application->Minimized());
  EXPECT_EQ(form->WindowState(), wsMinimized);
  Application->Restore();
  Application->ProcessMessages();
  EXPECT_FALSE(Application->Minimized());
  EXPECT_EQ(form->WindowState(), wsNormal);
  EXPECT_EQ(restores, 1);
}

TEST(Form, AlphaBlendAndFocusRules) {
  auto form = ShownForm();
  form->SetAlphaBlend(true);
  form->SetAlphaBlendValue(0);
  EXPECT_DOUBLE_EQ(form->Widget()->windowOpacity(), 0.0);
  form->SetAlphaBlendValue(200);
  // Switching the blending off makes the window solid again, but the value 200 is kept for the
  // next time.
  form->SetAlphaBlend(false);
  EXPECT_DOUBLE_EQ(form->Widget()->windowOpacity(), 1.0);
  EXPECT_EQ(form->AlphaBlendValue(), 200);
  auto* edit = new TEdit(form.get());
  edit->SetParent(form.get());
  edit->SetEnabled(false);
  // A disabled control can't take the focus, and asking for it is an error, not something passed
  // over. Once enabled the same call works and fires OnEnter once.
  EXPECT_THROW(edit->SetFocus(), Exception);
  int enters = 0;
  edit->OnEnter = [&](TObject*) { ++enters; };
  edit->SetEnabled(true);
  edit->SetFocus();
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(enters, 1);
}

TEST(Form, BorderStylesFixTheSizeAndKeepAShownFormShown) {
  auto form = ShownForm(355, 161);
  form->SetBorderStyle(bsNone);
  form->SetFormStyle(fsStayOnTop);
  EXPECT_TRUE(form->Widget()->isVisible());
  EXPECT_TRUE(form->Widget()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  // A fixed size is made by setting the smallest and the largest size to the same value.
  EXPECT_EQ(form->Widget()->minimumSize(), QSize(355, 161));
  EXPECT_EQ(form->Widget()->maximumSize(), QSize(355, 161));
  // The program may still change a fixed size; the limits must move along, or the widget would
  // hold the width at 355.
  form->SetClientWidth(400);
  EXPECT_EQ(form->ClientWidth(), 400);
  EXPECT_EQ(form->Widget()->maximumWidth(), 400);
  // Gives up the upper limit and the frameless flag, but must leave the stay-on-top flag, which
  // comes from the form style.
  form->SetBorderStyle(bsSizeable);
  EXPECT_FALSE(form->Widget()->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(form->Widget()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(form->Widget()->maximumWidth(), QWIDGETSIZE_MAX);
}

// The start window frees the wait window when it is activated; the toolkit then still tells the
// window that lost the activation. Both the program's own activation (showing) and the user's
// (clicking from one window to the other) pass.
TEST(Form, AShownWindowFreedByTheActivationOfAnotherGoesAwayWholly) {
  for (const bool byShowing : {true, false}) {
    SCOPED_TRACE(byShowing ? "activated by showing" : "activated by the user");
    auto* waiting = new TForm(nullptr);
    waiting->SetBounds(0, 0, 200, 100);
    TForm start(nullptr);
    start.SetBounds(0, 0, 300, 200);
    // For the user's way both windows must be open first, with the waiting one shown last so that
    // it is active. Otherwise the showing itself is what activates.
    if (!byShowing) start.Show();
    waiting->Show();
    ASSERT_TRUE(ProcessUntil([&] { return waiting->Widget()->isActiveWindow(); }));
    // A QPointer turns null when its widget is destroyed, so it can be asked after the form has
    // been deleted.
    QPointer<QWidget> waitingWidget = waiting->Widget();
    int activations = 0;
    start.OnActivate = [&](TObject*) {
      ++activations;
      // Frees the other form in the middle of the change of activation, while the toolkit may
      // still have events for its window.
      delete waiting;
      waiting = nullptr;
    };
    if (byShowing) start.Show();
    else start.Widget()->activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return activations > 0; }));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(waiting, nullptr);
    // Right after the handler the widget may still exist, but it must not be seen any more. The
    // next line waits until it is really gone.
    EXPECT_TRUE(waitingWidget.isNull() || !waitingWidget->isVisible());
    EXPECT_TRUE(ProcessUntil([&] { return waitingWidget.isNull(); }));
    EXPECT_TRUE(start.Widget()->isActiveWindow());
  }
}

// A window freed while it is shown and no message is handled any more (the application's end)
// still goes: nothing of it is left behind.
TEST(Form, AShownWindowFreedOutsideAnyHandlerIsGoneAfterTheNextMessages) {
  auto* form = new TForm(nullptr);
  form->Show();
  Application->ProcessMessages();
  QPointer<QWidget> widget = form->Widget();
  delete form;
  // Deleting the form has to hide the window at once, even if the widget itself goes only with the
  // next messages.
  EXPECT_FALSE(widget && widget->isVisible());
  Application->ProcessMessages();
  EXPECT_TRUE(widget.isNull());
}

// Last: the run stays terminated for the rest of the process.
TEST(Application, TheMainFormsClosingEndsTheRun) {
  struct MainForm : TForm {
    explicit MainForm(TComponent* owner) : TForm(owner) {
      // Set in the constructor, so OnCreate has to fire after it for `created` to become true.
      OnCreate = [this](TObject*) { created = true; };
      // The close is queued and not called directly, so it comes when Run() handles messages and
      // the form is shown.
      OnShow = [this](TObject*) { QTimer::singleShot(0, [this] { Close(); }); };
    }
    bool created = false;
  };
  TForm* previous = Application->MainForm;
  // Cleared because CreateForm takes the first form as main form only while there is none. The old
  // value is put back at the end.
  Application->MainForm = nullptr;
  auto* form = Application->CreateForm<MainForm>();
  EXPECT_TRUE(form->created);
  EXPECT_EQ(Application->MainForm, form);
  Application->Run();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(form->Visible());
  delete form;
  // Freeing the main form must also clear the application's pointer to it, or that would point to
  // a deleted form.
  EXPECT_EQ(Application->MainForm, nullptr);
  Application->MainForm = previous;
}

}  // namespace
