// The restore wizard's window: its controls, texts, keys, Back, closing and minimizing.
#include "frontend/restore_form.h"

#include "frontend/configs.h"
#include "frontend/place_control.h"
#include "frontend/product_picture.h"
#include "scriptdll/drosmet.h"

TRestoreForm* RestoreForm = nullptr;

// The controls have to exist before ConnectHandlers, which dereferences their pointers. Connecting
// last also means that nothing BuildControls sets can run a handler on a half-built window.
TRestoreForm::TRestoreForm(TComponent* owner) : TForm(owner) {
  partitionMap_ = std::make_unique<TPartitionMap>(AppPath);
  SetBorderStyle(bsSingle);
  Position = poScreenCenter;
  // The form sees each key before the focused control does, so FormKeyDown gets Escape and Alt+S
  // wherever the focus is.
  KeyPreview = true;
  SetCaption("Restore Drive or Partitions");
  SetClientWidth(644);
  SetClientHeight(353);
  BuildControls();
  ConnectHandlers();
}

// Clears the global pointer only if it points to this window, so destroying another instance
// leaves it intact.
TRestoreForm::~TRestoreForm() {
  if (RestoreForm == this) RestoreForm = nullptr;
}

// Each control is owned by the form, which frees it; the members are plain pointers and must not
// be deleted. The English texts stay visible where FormShow can't replace them.
void TRestoreForm::BuildControls() {
  Image1 = Place<TImage>(this, 0, 0, 123, 353);
  Image1->Picture() = ProductPicture(123, 353, 8, 12);

  Label1 = Place<TLabel>(this, 131, 8, 300, 13);
  Label1->SetCaption("&Select backup file to restore:");
  ComboBox1 = Place<TComboBox>(this, 131, 24, 420, 21);
  ComboBox1->SetStyle(csDropDown);
  SpeedButton1 = Place<TSpeedButton>(this, 557, 23, 79, 23);
  SpeedButton1->SetCaption("Open...");

  Label2 = Place<TLabel>(this, 131, 52, 300, 13);
  Label2->SetCaption("Restore objects from file:");
  Label2->SetEnabled(false);
  Edit2 = Place<TEdit>(this, 131, 68, 505, 21);
  Edit2->SetReadOnly(true);
  Edit2->SetBorderStyle(bsNoBorder);
  Edit2->SetColor(clBtnFace);
  Edit2->SetEnabled(false);

  ListView1 = Place<TListView>(this, 131, 92, 505, 164);
  ListView1->ViewStyle = vsReport;
  ListView1->SetRowSelect(true);
  ListView1->ReadOnly = true;
  ListView1->SetColumnClick(false);
  ListView1->Font().SetStyle(fsBold);
  ListView1->AddColumn("", 100);
  ListView1->AddColumn("Backup size", 110, taRightJustify);
  ListView1->AddColumn("Backup label", 110);
  // The columns before this one take 100 + 110 + 110 = 320 pixels. GetBackupObjects places the
  // destination boxes at left 320 with width 180, so a changed column width has to be changed
  // there too.
  ListView1->AddColumn("Destination drive", 180);
  ListView1->ColumnsChanged();
  // The small images set the rows' height: 21 pixels, so the row boxes fit.
  ImageList1 = new TImageList(this, 21, 21);
  ListView1->SetSmallImages(ImageList1);
  ListView1->SetEnabled(false);
  ListView1->SetColor(clBtnFace);

  StaticText1 = Place<TStaticText>(this, 131, 266, 395, 26);
  StaticText1->SetWordWrap(true);
  Button3 = Place<TButton>(this, 536, 264, 100, 25);
  Button3->SetCaption("Restart now");
  Button1 = Place<TButton>(this, 476, 322, 75, 25);
  Button1->SetCaption("< &Back");
  Button2 = Place<TButton>(this, 561, 322, 75, 25);
  Button2->SetCaption("&Finish");
  // Stays disabled until ApplyFinishRule finds a destination chosen in every row.
  Button2->SetEnabled(false);
}

void TRestoreForm::ConnectHandlers() {
  OnShow = [this](TObject* s) { FormShow(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnResize = [this](TObject* s) { FormResize(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
  Button3->OnClick = [this](TObject* s) { Button3Click(s); };
  SpeedButton1->OnClick = [this](TObject* s) { SpeedButton1Click(s); };
  ComboBox1->OnClick = [this](TObject* s) { ComboBox1Click(s); };
  ComboBox1->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { Edit1KeyDown(s, k, sh); };
  ListView1->OnChange = [this](TObject* s, TListItem* i, TItemChange c) { ListView1Change(s, i, c); };
  ListView1->OnCustomDrawItem = [this](TListView* s, TListItem* i, TCustomDrawState st, bool& d) {
    ListView1CustomDrawItem(s, i, st, d);
  };
  // Needed beside the item handler: it sets the font back, so the bold and the red stay on the
  // row's caption.
  ListView1->OnCustomDrawSubItem = [this](TListView* s, TListItem* i, int sub, TCustomDrawState st, bool& d) {
    ListView1CustomDrawSubItem(s, i, sub, st, d);
  };
  ListView1->OnSelectItem = [this](TObject* s, TListItem* i, bool selected) { ListView1SelectItem(s, i, selected); };
}

// Runs at every showing, so the texts and the history are read again each time. The first text
// that throws ends the block and the later ones keep what they had; the history is loaded after
// the block and so in either case.
void TRestoreForm::FormShow(TObject*) {
  try {
    SetCaption(GetLanguageText("RestoreFormCaption"));
    Button1->SetCaption(GetLanguageText("BackButton"));
    Button2->SetCaption(GetLanguageText("FinishButton"));
    Label1->SetCaption(GetLanguageText("SelectBackupFile"));
    ListView1->Column(1).Caption = GetLanguageText("RsBackupSize");
    ListView1->Column(2).Caption = GetLanguageText("RsBackupLabel");
    ListView1->Column(3).Caption = GetLanguageText("RsDestinationDrive");
    ListView1->ColumnsChanged();
    Label2->SetCaption(GetLanguageText("RestoreObjectFile"));
    SpeedButton1->SetCaption(GetLanguageText("OpenFile"));
    StaticText1->SetCaption(GetLanguageText("RestoreText"));
    Button3->SetCaption(GetLanguageText("RebootNow"));
  } catch (const std::exception&) {
  }
  LoadOpenFileLog();
}

// Closing the window ends the whole program, while Back only hides it.
void TRestoreForm::FormClose(TObject*, TCloseAction&) { EndProgram(); }

// Letter keys arrive as their upper-case code, so 'S' matches with or without Shift. A handled key
// is set to 0 so the focused control doesn't act on it as well; any other key returns early and
// passes on unchanged.
void TRestoreForm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  if (key == VK_ESCAPE) {
    Button1Click(Button1);
  } else if ((shift & ssAlt) && key == 'S') {
    ComboBox1->SetFocus();
  } else {
    return;
  }
  key = 0;
}

// Acts on every second resize: the flag starts true, the first call makes it false and does
// nothing, the second makes it true and minimizes the application.
void TRestoreForm::FormResize(TObject*) {
  resizeToggle_ = !resizeToggle_;
  if (resizeToggle_) Application->Minimize();
}

// Hides rather than closes, so FormClose doesn't run and the listed rows are still there at the
// next showing. The test keeps the window from showing itself when it is the main form.
void TRestoreForm::Button1Click(TObject*) {
  if (Application->MainForm && Application->MainForm != this) Application->MainForm->Show();
  Hide();
}

void TRestoreForm::Button3Click(TObject*) { RebootWindows(); }

// No row stays selected. Clearing the selection can raise this event again with selected false,
// and the test ends it there.
void TRestoreForm::ListView1SelectItem(TObject*, TListItem* item, bool selected) {
  if (item && selected) ListView1->SetSelected(nullptr);
}
