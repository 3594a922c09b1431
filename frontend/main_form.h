// The unit Main: the start window, from which the user opens the backup wizard, the restore
// wizard, the help file, the About window, or ends the program.
#pragma once

#include <functional>

#include "platform/vcl/buttons.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/wmi/wbem.h"

class TMainForm : public TForm {
 public:
  explicit TMainForm(TComponent* owner);

  TImage* Image1;
  TBitBtn* BitBtn1;
  TBitBtn* BitBtn2;
  TBevel* Bevel1;
  TButton* Button1;
  TButton* Button2;
  TButton* Button3;
  TOpenDialog* OpenDialog1;
  TApplicationEvents* ApplicationEvents1;
  TSWbemLocator* SWbemLocator1;

  void FormCreate(TObject* sender);
  void AdjustCaptions();
  void FormActivate(TObject* sender);
  void BitBtn1Click(TObject* sender);
  void BitBtn2Click(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void Button3Click(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void ApplicationEvents1Restore(TObject* sender);
  void ApplicationEvents1Exception(TObject* sender, const std::exception& error);
};

extern TMainForm* MainForm;

// Ends the process at once with the code, without any clean-up of the windows; tests put
// their own in place.
extern std::function<void(int code)> EndProcess;
