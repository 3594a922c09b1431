/*
 * Builds the wait window in code and turns its X button and Escape into a request to stop. The
 * handlers merely set the global StopDetection, so the detection itself has to poll it. Whoever
 * creates the form stores it in WaitForm.
 */
#include "frontend/wait.h"

#include "frontend/configs.h"
#include "frontend/product_picture.h"

TWaitForm* WaitForm = nullptr;
bool StopDetection = false;

namespace {

// Leaves 161 - 129 = 32 pixels below the picture for the label, the progress bar and the button.
constexpr int kPictureHeight = 129;

}  // namespace

TWaitForm::TWaitForm(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  Position = poScreenCenter;
  // The form gets keys before the focused control does, so Escape works wherever the focus is.
  KeyPreview = true;
  SetClientWidth(355);
  SetClientHeight(161);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(bvNone);
  Panel1->SetColor(clWhite);
  Panel1->SetBounds(0, 0, 355, 161);

  Image1 = new TImage(this);
  Image1->SetParent(Panel1);
  Image1->SetBounds(0, 0, 355, kPictureHeight);
  Image1->Picture() = ProductPicture(355, kPictureHeight, 16, 16);

  Label1 = new TLabel(this);
  Label1->SetParent(Panel1);
  Label1->SetBounds(8, 133, 310, 14);
  Label1->SetCaption("Please wait. Detecting system congiguration...");

  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetParent(Panel1);
  ProgressBar1->SetBounds(8, 150, 310, 8);
  ProgressBar1->SetRange(0, 10);

  SpeedButton1 = new TSpeedButton(this);
  SpeedButton1->SetParent(Panel1);
  SpeedButton1->SetBounds(327, 134, 22, 22);
  SpeedButton1->SetFlat(true);
  SpeedButton1->Font().SetStyle(fsBold);
  SpeedButton1->SetCaption("X");
  SpeedButton1->SetHint("Stop");
  SpeedButton1->ShowHint = true;

  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
}

// Refuses every close request, Alt+F4 included; the window goes away by being deleted.
void TWaitForm::FormClose(TObject*, TCloseAction& action) { action = caNone; }

void TWaitForm::SpeedButton1Click(TObject*) { StopDetection = true; }

void TWaitForm::FormKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_ESCAPE) StopDetection = true;
}

// Replaces the constructor's built-in caption with the text of the chosen language.
void TWaitForm::FormActivate(TObject*) { Label1->SetCaption(GetLanguageText("WaitLabel")); }

void DestroyWaitForm() {
  TWaitForm* form = WaitForm;
  // Cleared before the delete, so code running during the destruction finds no window instead of a
  // half-destroyed one.
  WaitForm = nullptr;
  delete form;
}
