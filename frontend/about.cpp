/*
 * Lays out a fixed-size dialog in code and closes it from its button or the keyboard. The
 * constructor creates the controls and connects the handlers, activation fills in the texts, and
 * each way out ends in a modal result that goes back to whoever showed the window.
 */
#include "frontend/about.h"

#include "frontend/product_picture.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner) {
  SetBorderStyle(bsDialog);
  SetCaption("About ZELMORAN System Backup");
  Position = poScreenCenter;
  // The form sees keys before the focused control does, so FormKeyDown works even while OKButton
  // has the focus.
  KeyPreview = true;
  SetClientWidth(434);
  SetClientHeight(216);

  Panel1 = new TPanel(this);
  Panel1->SetParent(this);
  Panel1->SetBevelOuter(bvLowered);
  Panel1->SetBounds(8, 8, 105, 105);
  ProgramIcon = new TImage(this);
  ProgramIcon->SetParent(Panel1);
  // Inset by one pixel on each side: 103 in a panel of 105 leaves the lowered bevel visible.
  ProgramIcon->SetBounds(1, 1, 103, 103);
  ProgramIcon->Stretch = true;
  ProgramIcon->Proportional = true;
  ProgramIcon->Picture() = ProductPicture(103, 103, 4, 10);

  Memo1 = new TMemo(this);
  Memo1->SetParent(this);
  Memo1->SetBounds(121, 8, 305, 105);
  Memo1->SetReadOnly(true);
  Memo1->SetBorderStyle(bsNoBorder);
  Memo1->SetColor(clBtnFace);
  Memo1->SetAlignment(taCenter);

  StaticText1 = new TStaticText(this);
  StaticText1->SetParent(this);
  StaticText1->SetBounds(8, 121, 418, 40);
  StaticText1->SetWordWrap(true);
  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(8, 165, 330, 13);

  OKButton = new TButton(this);
  OKButton->SetParent(this);
  OKButton->SetBounds(351, 183, 75, 25);
  OKButton->SetCaption("OK");
  OKButton->ModalResult = mrOk;
  DefaultButton = OKButton;

  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  Memo1->OnEnter = [this](TObject* s) { Memo1Enter(s); };
}

// Activation can happen more than once, so the memo is cleared first; otherwise its three lines
// would be added again each time.
void TAboutBox::FormActivate(TObject*) {
  Memo1->Lines().Clear();
  Memo1->Lines().Add("ZELMORAN System Backup v1.0");
  Memo1->Lines().Add("Backup and restore of whole partitions");
  Memo1->Lines().Add("and hard drives");
  StaticText1->SetCaption(
      "Keep your rescue disc with your backup: it restores a computer whose Windows no longer starts.");
  Label1->SetCaption("Copyright (C) ZELMORAN. All rights reserved.");
}

void TAboutBox::FormKeyDown(TObject*, WORD& key, TShiftState) {
  if (key == VK_ESCAPE) {
    SetModalResult(mrCancel);
  } else if (key == VK_RETURN) {
    SetModalResult(mrOk);
  } else {
    return;
  }
  // Zero marks the key as handled; other keys returned above unchanged and go on to the focused
  // control.
  key = 0;
}

// Passes the focus on to the button, so the read-only text never keeps a caret. CanFocus is asked
// first because SetFocus raises an exception on a control that cannot take it.
void TAboutBox::Memo1Enter(TObject*) {
  if (OKButton->CanFocus()) OKButton->SetFocus();
}
