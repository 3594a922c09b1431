// The unit Wait: the window shown while a recorder is being detected. Borderless, on top,
// centred, and the user cannot close it; its X button and Escape ask the detection to stop.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TWaitForm : public TForm {
 public:
  explicit TWaitForm(TComponent* owner);

  TPanel* Panel1;
  TImage* Image1;
  TLabel* Label1;
  TSpeedButton* SpeedButton1;
  TProgressBar* ProgressBar1;

  void FormClose(TObject* sender, TCloseAction& action);
  void SpeedButton1Click(TObject* sender);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void FormActivate(TObject* sender);
};

// The one wait window, or none.
extern TWaitForm* WaitForm;
// Set by the wait window's Stop button or Escape; cleared when a detection thread starts.
extern bool StopDetection;

// Frees the wait window, if one exists, and leaves WaitForm at none.
void DestroyWaitForm();
