// The unit About: the About window, shown modally from the start window; OK, Escape and
// Enter close it.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TComponent* owner);

  TPanel* Panel1;
  TImage* ProgramIcon;
  TMemo* Memo1;
  TStaticText* StaticText1;
  TLabel* Label1;
  TButton* OKButton;

  void FormActivate(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void Memo1Enter(TObject* sender);
};

extern TAboutBox* AboutBox;
