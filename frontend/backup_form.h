// The unit BackupDriveOrPartition: the backup wizard. The user picks partitions or whole hard
// drives, a destination volume or recorder and maybe a rescue-disc recorder; Finish asks, has
// the job script written and the native program scheduled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frontend/detect_host.h"
#include "frontend/drive_lists.h"
#include "frontend/partition_map.h"
#include "frontend/recorder_detect.h"
#include "frontend/used_percent.h"
#include "platform/vcl/combobox.h"
#include "platform/vcl/comctrls.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/imglist.h"
#include "platform/vcl/stdctrls.h"

// The recorder detection's host; the program's own unless a test sets another before the form
// is created.
extern TDetectionHost* DetectionHost;

class TBackUpForm : public TForm, public TDriveLists {
 public:
  explicit TBackUpForm(TComponent* owner);
  ~TBackUpForm() override;

  TImage* Image1;
  TLabel* Label1;
  TComboBox* ComboBox1;
  TListView* ListView1;
  TLabel *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10, *Label11, *Label12;
  TLabel* Label2;
  TComboBox* ComboBox2;
  TCheckBox* CheckBox2;
  TComboBox* ComboBox3;
  TCheckBox* CheckBox1;
  TLabel* Label3;
  TEdit* Edit1;
  TLabel* Label13;
  TButton* Button1;
  TButton* Button2;
  TImageList *ImageList1, *ImageList2, *ImageList3, *ImageList4;
  TMemo* Memo1;

  int64_t TotalBackupSize = 0;
  // Ends the program with exit code 0: the application's orderly end.
  std::function<void()> EndProgram = [] { Application->Terminate(); };

  void FormCreate(TObject* sender);
  void FormShow(TObject* sender);
  void ComboBox1Change(TObject* sender);
  void CreateLogicalDriveList();
  void CreateDriveList();
  void ListView1Change(TObject* sender, TListItem* item, TItemChange change);
  void ListView1Click(TObject* sender);
  void CreateDestinationList();
  void ComboBox2Change(TObject* sender);
  void CheckBox2Click(TObject* sender);
  void ComboBox3Change(TObject* sender);
  void EnabledFinishButton();
  void ListView1Enter(TObject* sender);
  void ListView1AdvancedCustomDrawItem(TListView* sender, TListItem* item, TCustomDrawState state,
                                       TCustomDrawStage stage, bool& defaultDraw);
  void ListView1CustomDrawSubItem(TListView* sender, TListItem* item, int subItem, TCustomDrawState state,
                                  bool& defaultDraw);
  void ComboBox2DrawItem(TComboBox* control, int index, TRect rect, TOwnerDrawState state);
  void ComboBox3DrawItem(TComboBox* control, int index, TRect rect, TOwnerDrawState state);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void FormClose(TObject* sender, TCloseAction& action);
  void FormResize(TObject* sender);

  // Partition mode: the backup type box's index 0; whole-drive mode: 1.
  bool DriveMode() const { return ComboBox1->ItemIndex() == 1; }

 private:
  void BuildControls();
  void ConnectHandlers();
  void AddDestination(const std::string& root);
  bool IsDestinationCandidate(const std::string& root);
  void DropRescueWithoutRecorder();
  void UpdateRescueControls();

  TUsedPercentCache usedPercents_;
  std::unique_ptr<TPartitionMap> partitionMap_;
  TRecorderDetection recorders_;
  bool resizeToggle_ = true;
};

extern TBackUpForm* BackUpForm;

// The confirmation for the objects (drive roots, or "Hard Disk N" in whole-drive mode).
std::string BackupQuestion(bool driveMode, const std::vector<std::string>& objects);
