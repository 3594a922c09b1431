/*
 * Builds the start window in code, connects its events and passes control to the other windows.
 * The constructor sets English captions, which AdjustCaptions replaces with texts of the chosen
 * language, so SelectLanguage belongs before that call. The handlers reach the wizards and the
 * About window through global pointers and do nothing for one that is null. Opening a wizard hides
 * this window. The Exit button ends the process directly, while closing the window goes through
 * Application->Terminate.
 */
#include "frontend/main_form.h"

#include <cstdlib>

#include "frontend/about.h"
#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/drive_icons.h"
#include "frontend/product_picture.h"
#include "frontend/restore_form.h"
#include "frontend/wait.h"
#include "platform/win32/win32.h"

TMainForm* MainForm = nullptr;
// std::_Exit runs no atexit handlers and no static destructors, so whatever must be kept has to be
// written before the call.
std::function<void(int code)> EndProcess = [](int code) { std::_Exit(code); };

namespace {

// No critical-error box, no fault box, alignment faults fixed up, no open-file error box.
constexpr UINT kErrorMode = 0x8007;

TBitBtn* WizardButton(TMainForm* form, int top) {
  // The form as owner frees the button; the parent set next is what makes it appear in the window.
  auto* button = new TBitBtn(form);
  button->SetParent(form);
  button->SetBounds(8, top, 335, 40);
  button->Font().SetStyle(fsBold);
  button->Font().SetHeight(12);
  button->SetGlyph(HardDriveIcon());
  button->SetMargin(40);
  return button;
}

// Callers place these 81 apart, a width of 75 and a gap of 6. The last ends at 268 + 75 = 343,
// level with the wizard buttons at 8 + 335.
TButton* SmallButton(TMainForm* form, int left, const std::string& caption) {
  auto* button = new TButton(form);
  button->SetParent(form);
  button->SetBounds(left, 238, 75, 25);
  button->SetCaption(caption);
  return button;
}

}  // namespace

TMainForm::TMainForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsSingle);
  SetCaption("ZELMORAN System Backup");
  Position = poScreenCenter;
  SetClientWidth(352);
  SetClientHeight(271);

  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 352, 123);
  Image1->Picture() = ProductPicture(352, 123, 16, 16);
  BitBtn1 = WizardButton(this, 131);
  BitBtn1->SetCaption("     &Backup");
  BitBtn2 = WizardButton(this, 179);
  BitBtn2->SetCaption("     &Restore");
  Bevel1 = new TBevel(this);
  Bevel1->SetParent(this);
  Bevel1->SetBounds(8, 227, 335, 2);
  Button1 = SmallButton(this, 106, "&Help");
  Button2 = SmallButton(this, 187, "&About");
  Button3 = SmallButton(this, 268, "E&xit");

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Filter = "Backup files|*.xbk";
  OpenDialog1->Title = "Select backup file";
  ApplicationEvents1 = new TApplicationEvents(this);
  SWbemLocator1 = new TSWbemLocator(this);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
  BitBtn2->OnClick = [this](TObject* s) { BitBtn2Click(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  ApplicationEvents1->OnRestore = [this](TObject* s) { ApplicationEvents1Restore(s); };
  ApplicationEvents1->OnException = [this](TObject* s, const std::exception& e) { ApplicationEvents1Exception(s, e); };
}

// The mode holds for the whole process. GetVolumeLabel swaps it for a moment and then puts it
// back.
void TMainForm::FormCreate(TObject*) { SetErrorMode(kErrorMode); }

void TMainForm::AdjustCaptions() {
  // The five blanks are not part of the language text; the constructor puts the same ones before
  // its English captions.
  BitBtn1->SetCaption("     " + GetLanguageText("BackupButton"));
  BitBtn2->SetCaption("     " + GetLanguageText("RestoreButton"));
  Button1->SetCaption(GetLanguageText("HelpButton"));
  Button2->SetCaption(GetLanguageText("AboutButton"));
  Button3->SetCaption(GetLanguageText("ExitButton"));
  OpenDialog1->Title = GetLanguageText("OpenBackupFileTitle");
}

void TMainForm::FormActivate(TObject*) {
  // Runs at each activation, so a wait window still open is closed when the start window comes up.
  // An error in doing so is dropped and does not disturb the activation.
  try {
    DestroyWaitForm();
  } catch (const std::exception&) {
  }
}

void TMainForm::BitBtn1Click(TObject*) {
  if (!BackUpForm) return;
  // Shown before this window hides, so if Show throws, the start window is still there to use.
  BackUpForm->Show();
  Hide();
}

void TMainForm::BitBtn2Click(TObject*) {
  if (!RestoreForm) return;
  RestoreForm->Show();
  Hide();
}

void TMainForm::Button1Click(TObject*) {
  // AppPath already ends with a backslash. The shell opens the help file with the program
  // registered for its type.
  ShellExecuteA(nullptr, nullptr, (AppPath + "Pelquin.chm").c_str(), "", nullptr, SW_SHOWNORMAL);
}

void TMainForm::Button2Click(TObject*) {
  if (AboutBox) AboutBox->ShowModal();
}

// Ends the process from inside the click, so FormClose does not run on this way out.
void TMainForm::Button3Click(TObject*) { EndProcess(0); }

void TMainForm::FormClose(TObject*, TCloseAction&) { Application->Terminate(); }

// The start window is hidden while a wizard is in use, so restoring the application has to reach
// the wizards themselves.
void TMainForm::ApplicationEvents1Restore(TObject*) {
  if (BackUpForm) BackUpForm->SetWindowState(wsNormal);
  if (RestoreForm) RestoreForm->SetWindowState(wsNormal);
}

// In the VCL an assigned OnException takes the place of the default error box, so an exception
// that gets this far shows nothing and the program runs on.
void TMainForm::ApplicationEvents1Exception(TObject*, const std::exception&) {}
