// Forms and the application object: one event dispatcher, key preview, modal forms, the
// message pump and the application's error and restore events.
#pragma once

#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/controls.h"
#include "platform/vcl/sysutils.h"

class QApplication;
class QEventLoop;
class TButton;

enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                          mrYes = 6, mrNo = 7 };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TExceptionEvent = std::function<void(TObject* sender, const std::exception& error)>;

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* owner);
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int ClientWidth() const;
  int ClientHeight() const;
  void SetClientWidth(int width);
  void SetClientHeight(int height);
  void SetBounds(int left, int top, int width, int height) override;
  void SetBorderStyle(TFormBorderStyle style);
  void SetFormStyle(TFormStyle style);
  TPosition Position = poDesigned;
  bool KeyPreview = false;

  bool AlphaBlend() const { return alphaBlend_; }
  void SetAlphaBlend(bool on);
  uint8_t AlphaBlendValue() const { return alphaValue_; }
  void SetAlphaBlendValue(uint8_t value);

  TWindowState WindowState() const;
  void SetWindowState(TWindowState state);

  // Showing fires OnShow before the window appears.
  void SetVisible(bool visible) override;
  // Asks OnClose; caHide hides, caNone keeps the window; the main form's closing ends the run.
  void Close();
  // Runs a nested message loop until ModalResult is set, then hides the form and activates the
  // window that was active before.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result);
  bool Modal() const { return modalLoop_ != nullptr; }

  // The button Enter clicks and the one Esc clicks, when the key reaches the form unhandled.
  TButton* DefaultButton = nullptr;
  TButton* CancelButton = nullptr;

  TNotifyEvent OnCreate, OnShow, OnActivate, OnResize;
  TCloseEvent OnClose;

 protected:
  bool HandleEvent(QEvent* event) override;

 private:
  friend class TApplication;
  void Center();
  void SetWindowFlags(Qt::WindowFlags flags);
  int modalResult_ = mrNone;
  QEventLoop* modalLoop_ = nullptr;
  TFormBorderStyle borderStyle_ = bsSizeable;
  bool alphaBlend_ = false;
  uint8_t alphaValue_ = 255;
};

// The events of the application for a form that wants them.
class TApplicationEvents : public TComponent {
 public:
  explicit TApplicationEvents(TComponent* owner);
  ~TApplicationEvents() override;
  TNotifyEvent OnRestore;
  TExceptionEvent OnException;
};

class TApplication : public TComponent {
 public:
  // Creates the toolkit's application; one per process, reachable as Application.
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  std::string Title;
  int HintHidePause = 2500;
  TForm* MainForm = nullptr;

  // Constructs the form owned by the application, fires its OnCreate, and makes the first
  // form created the main form.
  template <typename Form>
  Form* CreateForm() {
    Form* form = new Form(this);
    if (!MainForm) MainForm = form;
    FireEvent(form, form->OnCreate, form);
    return form;
  }
  // Shows the main form and pumps messages until Terminate.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Handles every pending message and returns.
  void ProcessMessages();
  void Minimize();
  void Restore();
  // Through Dialogs(); an empty caption is the application's title.
  int MessageBox(const std::string& text, const std::string& caption, unsigned flags);
  bool Minimized() const { return minimized_; }

  // Where an error that escaped a handler goes: OnException and every TApplicationEvents;
  // without any of them it is dropped too.
  void HandleException(TObject* sender, const std::exception& error);
  TExceptionEvent OnException;
  TNotifyEvent OnRestore;

  // The layer's own.
  const std::vector<TForm*>& Forms() const { return forms_; }

 private:
  friend class TForm;
  friend class TApplicationEvents;
  friend class KeyRouter;
  void FormStateChanged(TForm* form);

  std::unique_ptr<QApplication> qt_;
  std::unique_ptr<QObject> keys_;
  std::vector<TForm*> forms_;
  std::vector<TApplicationEvents*> events_;
  bool terminated_ = false;
  bool minimized_ = false;
};

extern TApplication* Application;
