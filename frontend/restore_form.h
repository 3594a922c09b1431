// The unit RestoreDriveOrPartition: the restore wizard. The user picks the first volume file of
// an image backup; every partition or whole drive it holds becomes a row with a box of
// destinations on this computer; Finish asks, has the restore script written and the native
// program scheduled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frontend/drive_lists.h"
#include "frontend/partition_map.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/combobox.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

class TRestoreForm : public TForm {
 public:
  explicit TRestoreForm(TComponent* owner);
  ~TRestoreForm() override;

  TImage* Image1;
  TLabel* Label1;
  TComboBox* ComboBox1;
  TSpeedButton* SpeedButton1;
  TLabel* Label2;
  TEdit* Edit2;
  TListView* ListView1;
  TImageList* ImageList1;
  TStaticText* StaticText1;
  TButton* Button3;
  TButton* Button1;
  TButton* Button2;

  // Ends the program with exit code 0: the application's orderly end.
  std::function<void()> EndProgram = [] { Application->Terminate(); };

  void FormShow(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void FormResize(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void Button3Click(TObject* sender);
  void SpeedButton1Click(TObject* sender);
  void ComboBox1Click(TObject* sender);
  void Edit1KeyDown(TObject* sender, WORD& key, TShiftState shift);
  void ListView1Change(TObject* sender, TListItem* item, TItemChange change);
  void ListView1CustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw);
  void ListView1CustomDrawSubItem(TListView* sender, TListItem* item, int subItem, TCustomDrawState state,
                                  bool& defaultDraw);
  void ListView1SelectItem(TObject* sender, TListItem* item, bool selected);
  void DestinationDriveChange(TObject* sender);

  void OpenBackupFile();
  void GetBackupObjects();
  void CreateLogicalDriveList(TComboBox* box, const std::string& origin, int64_t size);
  void DeleteAllComboBoxes();
  void SaveOpenFileLog();
  void LoadOpenFileLog();

  // The destination box of row n: the n-th child control of the list.
  TComboBox* RowBox(int row) const;

 private:
  void BuildControls();
  void ConnectHandlers();
  void ApplyFinishRule();
  // The volume ("E:\") and the physical drive that hold the listed backup file, which are never
  // offered as targets; "" and -1 when they cannot be told.
  void FindBackupLocation();
  bool DestinationSmaller(TListItem* row);

  TDriveLists drives_;
  std::unique_ptr<TPartitionMap> partitionMap_;
  std::string backupVolume_;
  int32_t backupDrive_ = -1;
  bool resizeToggle_ = true;
};

extern TRestoreForm* RestoreForm;

// The physical number of a whole-drive row or destination ("HDD2", "HDD2  8,388,608"); -1 for
// any other text.
int32_t HardDriveNumber(const std::string& text);
