/*
 * Sets up the form on which a backup's type, objects and destination are chosen. The constructor
 * creates all controls with English captions and then connects their events; FormCreate gathers
 * the drives and destinations, and FormShow puts the language texts over the captions and starts
 * from the first backup type. The detection of drives goes through a replaceable global host,
 * which the form takes up when it is constructed.
 */
#include "frontend/backup_form.h"

#include "frontend/configs.h"
#include "frontend/place_control.h"
#include "frontend/drive_icons.h"
#include "frontend/product_picture.h"
#include "frontend/vcl_detect_host.h"

namespace {
TVclDetectionHost programHost;
}

// Dereferenced in the form's constructor, so it must not be null then, and another host has to be
// set before the form is created to reach recorders_.
TDetectionHost* DetectionHost = &programHost;
TBackUpForm* BackUpForm = nullptr;

namespace {

TLabel* PlaceLabel(TBackUpForm* form, int left, int top, int width, const std::string& caption, bool bold = false) {
  TLabel* label = Place<TLabel>(form, left, top, width, 13);
  label->SetCaption(caption);
  if (bold) label->Font().SetStyle(fsBold);
  return label;
}

// The icons of our own are drawn on white, the lists' background.
TImageList* WhiteImageList(TBackUpForm* form) { return new TImageList(form); }

}  // namespace

// AppPath must already be set, as the partition map is made from it here. BuildControls has to
// come before ConnectHandlers, which dereferences the controls; this order also means that no
// handler runs while the controls are still being filled.
TBackUpForm::TBackUpForm(TComponent* owner) : TForm(owner), recorders_(*DetectionHost) {
  partitionMap_ = std::make_unique<TPartitionMap>(AppPath);
  SetBorderStyle(bsSingle);
  Position = poScreenCenter;
  KeyPreview = true;
  SetClientWidth(624);
  SetClientHeight(353);
  BuildControls();
  ConnectHandlers();
}

TBackUpForm::~TBackUpForm() {
  // Clears the global only when it points to this form, so destroying another instance leaves it
  // valid.
  if (BackUpForm == this) BackUpForm = nullptr;
}

// Places everything at fixed pixels in the 624 by 353 client area. The picture takes the left 123,
// the contents begin 8 further at 131, and the right column ends at 439 + 177 = 616, again 8 from
// the edge. The captions given here stay visible wherever FormShow does not get to replace them.
void TBackUpForm::BuildControls() {
  Image1 = Place<TImage>(this, 0, 0, 123, 353);
  Image1->Picture() = ProductPicture(123, 353, 8, 12);

  Label1 = PlaceLabel(this, 131, 8, 200, "&Select backup type");
  ComboBox1 = Place<TComboBox>(this, 131, 24, 200, 21);
  ComboBox1->SetStyle(csDropDownList);
  ComboBox1->Font().SetStyle(fsBold);
  // The order counts: index 0 is partitions and index 1 is the hard drive, and FormShow replaces
  // the texts by these indexes.
  ComboBox1->Items().Add("Backup Partitions");
  ComboBox1->Items().Add("Backup Hard Drive");

  ListView1 = Place<TListView>(this, 131, 52, 300, 204);
  ListView1->ViewStyle = vsReport;
  ListView1->SetCheckboxes(true);
  ListView1->SetRowSelect(true);
  ListView1->ReadOnly = true;
  ListView1->SetColumnClick(false);
  ListView1->Font().SetStyle(fsBold);
  ListView1->AddColumn("Backup objects", 115);
  ListView1->AddColumn("Size", 90, taRightJustify);
  ListView1->AddColumn("Label", 0)->AutoSize = true;
  // AutoSize was set on the column after it had been added, so the list has to be told to take it
  // up.
  ListView1->ColumnsChanged();

  Label4 = PlaceLabel(this, 439, 52, 177, "Total size:");
  Label5 = PlaceLabel(this, 439, 68, 177, "0", true);
  Label6 = PlaceLabel(this, 439, 92, 177, "Estimated Media Required:");
  Label7 = PlaceLabel(this, 439, 110, 110, "CD:");
  Label8 = PlaceLabel(this, 439, 126, 110, "DVD:");
  Label9 = PlaceLabel(this, 439, 142, 110, "Dual layer DVD:");
  Label10 = PlaceLabel(this, 556, 110, 60, "0");
  Label11 = PlaceLabel(this, 556, 126, 60, "0");
  Label12 = PlaceLabel(this, 556, 142, 60, "0");

  Label2 = PlaceLabel(this, 439, 166, 177, "&Destination");
  ComboBox2 = Place<TComboBox>(this, 439, 182, 177, 22);
  // Owner-drawn: the entries appear through ComboBox2DrawItem, in rows of 16 pixels. ComboBox3
  // works the same way with its own handler.
  ComboBox2->SetStyle(csOwnerDrawFixed);
  ComboBox2->SetItemHeight(16);
  ComboBox2->ShowHint = true;
  CheckBox2 = Place<TCheckBox>(this, 439, 212, 177, 17);
  CheckBox2->SetCaption("&Create rescue disk");
  CheckBox2->SetEnabled(false);
  ComboBox3 = Place<TComboBox>(this, 439, 234, 177, 22);
  ComboBox3->SetStyle(csOwnerDrawFixed);
  ComboBox3->SetItemHeight(16);
  ComboBox3->SetEnabled(false);

  CheckBox1 = Place<TCheckBox>(this, 439, 260, 177, 17);
  CheckBox1->SetCaption("&Erase media");
  CheckBox1->SetEnabled(false);
  CheckBox1->Hide();
  Label3 = PlaceLabel(this, 131, 260, 60, "&Comment");
  Label3->Hide();
  Edit1 = Place<TEdit>(this, 195, 258, 236, 21);
  Edit1->SetMaxLength(124);
  Edit1->Hide();

  // Covers 131 to 616 across and 264 to 318 down, which overlaps CheckBox1, Label3 and Edit1.
  // Those three start hidden, so showing them means making room here.
  Label13 = Place<TLabel>(this, 131, 264, 485, 54);
  Label13->SetWordWrap(true);
  Button1 = Place<TButton>(this, 456, 322, 75, 25);
  Button1->SetCaption("< &Back");
  Button2 = Place<TButton>(this, 541, 322, 75, 25);
  Button2->SetCaption("&Finish");
  Button2->SetEnabled(false);

  ImageList1 = WhiteImageList(this);
  ImageList2 = WhiteImageList(this);
  ImageList3 = WhiteImageList(this);
  // The same icon is added twice, so that indexes 0 and 1 are both valid and look alike.
  ImageList3->Add(HardDriveIcon());
  ImageList3->Add(HardDriveIcon());
  ImageList4 = WhiteImageList(this);

  // Never seen by the user here: it only holds the script's text, line by line. The array must end
  // with a null entry, which stops the loop.
  Memo1 = Place<TMemo>(this, 131, 52, 10, 10);
  Memo1->SetReadOnly(true);
  for (int i = 0; kGetPartitionsScript[i]; ++i) Memo1->Lines().Add(kGetPartitionsScript[i]);
  Memo1->Hide();
}

// Each handler captures the form by plain pointer, so the form must outlive any event its controls
// can still raise.
void TBackUpForm::ConnectHandlers() {
  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnShow = [this](TObject* s) { FormShow(s); };
  OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { FormKeyDown(s, k, sh); };
  OnClose = [this](TObject* s, TCloseAction& a) { FormClose(s, a); };
  OnResize = [this](TObject* s) { FormResize(s); };
  ComboBox1->OnChange = [this](TObject* s) { ComboBox1Change(s); };
  ListView1->OnChange = [this](TObject* s, TListItem* i, TItemChange c) { ListView1Change(s, i, c); };
  ListView1->OnClick = [this](TObject* s) { ListView1Click(s); };
  ListView1->OnEnter = [this](TObject* s) { ListView1Enter(s); };
  ListView1->OnAdvancedCustomDrawItem = [this](TListView* s, TListItem* i, TCustomDrawState st, TCustomDrawStage sg,
                                               bool& d) { ListView1AdvancedCustomDrawItem(s, i, st, sg, d); };
  ListView1->OnCustomDrawSubItem = [this](TListView* s, TListItem* i, int sub, TCustomDrawState st, bool& d) {
    ListView1CustomDrawSubItem(s, i, sub, st, d);
  };
  ComboBox2->OnChange = [this](TObject* s) { ComboBox2Change(s); };
  ComboBox2->OnDrawItem = [this](TComboBox* c, int i, TRect r, TOwnerDrawState st) { ComboBox2DrawItem(c, i, r, st); };
  CheckBox2->OnClick = [this](TObject* s) { CheckBox2Click(s); };
  ComboBox3->OnChange = [this](TObject* s) { ComboBox3Change(s); };
  ComboBox3->OnDrawItem = [this](TComboBox* c, int i, TRect r, TOwnerDrawState st) { ComboBox3DrawItem(c, i, r, st); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
  Button2->OnClick = [this](TObject* s) { Button2Click(s); };
}

// Nothing is caught here, unlike in FormShow: an exception from one list leaves the following ones
// unbuilt.
void TBackUpForm::FormCreate(TObject*) {
  GetDriveList();
  GetHardDriveList();
  CreateDestinationList();
}

void TBackUpForm::FormShow(TObject*) {
  // A failure must not keep the form from opening, so exceptions are dropped, but the first one
  // skips the rest of the block. If the text for DVDCount threw, Label7 would be translated,
  // Label8 and the captions after it would keep their earlier text, and ReadMediaSizes, which
  // comes last, would not run.
  try {
    SetCaption(GetLanguageText("BackupFormCaption"));
    Label1->SetCaption(GetLanguageText("SelectBackupType"));
    Label13->SetCaption(GetLanguageText("UseResque"));
    Button1->SetCaption(GetLanguageText("BackButton"));
    Button2->SetCaption(GetLanguageText("FinishButton"));
    CheckBox1->SetCaption(GetLanguageText("EmptyMedia"));
    Label2->SetCaption(GetLanguageText("Destination"));
    Label6->SetCaption(GetLanguageText("EstimatedMediaRequred"));
    ListView1->Column(0).Caption = GetLanguageText("BackupObject");
    ListView1->Column(1).Caption = GetLanguageText("BackupObjectSize");
    ListView1->Column(2).Caption = GetLanguageText("BackupObjectLabel");
    ListView1->ColumnsChanged();
    Label7->SetCaption(GetLanguageText("CDCount"));
    Label8->SetCaption(GetLanguageText("DVDCount"));
    Label9->SetCaption(GetLanguageText("DualDVDCount"));
    Label3->SetCaption(GetLanguageText("Comment"));
    Label4->SetCaption(GetLanguageText("TotalSize"));
    ComboBox1->Items().Set(0, GetLanguageText("BackupPartition"));
    ComboBox1->Items().Set(1, GetLanguageText("BackupDrive"));
    CheckBox2->SetCaption(GetLanguageText("CreateRescueDisk"));
    ReadMediaSizes();
  } catch (const std::exception&) {
  }
  // Each showing starts again with partitions. This comes after the items are replaced, as
  // replacing the selected entry can lose the selection.
  ComboBox1->SetItemIndex(0);
  ComboBox2->Clear();
  // Setting the index in code does not raise OnChange, so the handler is called directly.
  // ComboBox2 is emptied before that, so no destination from an earlier showing is still there
  // when it runs.
  ComboBox1Change(ComboBox1);
  if (ComboBox1->CanFocus()) ComboBox1->SetFocus();
}
