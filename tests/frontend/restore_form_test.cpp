// The restore wizard opened headless on the machine its archives were made on, driven through its
// handlers: the rows and their destinations, one destination per row, the Finish rule, the checks
// before a script is written, the history, keys, the resize toggle and the start window's button.
#include <gtest/gtest.h>

#include <QTest>

#include "frontend/backup_file_reader.h"
#include "frontend/configs.h"
#include "tests/frontend/boot_execute_lists.h"
#include "tests/frontend/reference_scripts.h"
#include "tests/frontend/restore_fixture.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

using namespace frontendtest;

TEST_F(RestoreFormTest, WindowTextsAndGeometry) {
  EXPECT_EQ(form->Caption(), GetLanguageText("RestoreFormCaption"));
  EXPECT_EQ(form->Label1->Caption(), GetLanguageText("SelectBackupFile"));
  EXPECT_EQ(form->SpeedButton1->Caption(), GetLanguageText("OpenFile"));
  EXPECT_EQ(form->Button3->Caption(), GetLanguageText("RebootNow"));
  EXPECT_EQ(form->StaticText1->Caption(), GetLanguageText("RestoreText"));
  EXPECT_EQ(form->Button1->Caption(), GetLanguageText("BackButton"));
  EXPECT_EQ(form->Button2->Caption(), GetLanguageText("FinishButton"));
  // The first three widths add up to 320 and the fourth is 180; the row boxes in the next test
  // must have that left edge and width to sit in the destination column.
  const int widths[] = {100, 110, 110, 180};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form->ListView1->Column(i).Width, widths[i]);
  EXPECT_EQ(form->ListView1->Column(3).Caption, GetLanguageText("RsDestinationDrive"));
  EXPECT_EQ(form->ListView1->Column(1).Alignment, taRightJustify);
  EXPECT_EQ(form->ListView1->RowHeight(), 21);
  // With no file opened there is nothing to choose, so the list, its label and Finish must start
  // disabled.
  EXPECT_FALSE(form->ListView1->Enabled());
  EXPECT_FALSE(form->Label2->Enabled());
  EXPECT_FALSE(form->Button2->Enabled());
}

TEST_F(RestoreFormTest, PartitionRowsOfferFixedVolumesLargeEnoughButNotTheBackupsVolume) {
  Open(Archive(EngineArchive::ThreePartitions));
  EXPECT_EQ(boxes.shown, std::vector<std::string>{});
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\", "D:\\", "G:\\"}));
  TListItem* row = form->ListView1->Item(2);
  // G: is what the other partitions leave of disk 0: 8 MiB less 1 MiB before C:, 1 MiB for C: and
  // 1 MiB for D:, so 5 MiB or 5,242,880 bytes. A volume without a label still gets its brackets.
  EXPECT_EQ(row->SubItems()[0], "5,242,880");
  EXPECT_EQ(row->SubItems()[1], "[]");
  EXPECT_EQ(form->ListView1->Item(0)->SubItems()[1], "[SYSTEM]");
  EXPECT_EQ(form->RowBox(0)->Items()[0], "C:\\ [SYSTEM]  1,048,576");
  // E: holds the backup; H: (3 MiB) is too small for G:; R: is no fixed drive.
  EXPECT_EQ(Choices(0), (std::vector<std::string>{"C:\\", "D:\\", "G:\\", "H:\\"}));
  // C: and D: have 1,048,576 bytes each, too few for the 5,242,880 stored for G:, and E: would be
  // large enough but holds the backup. Only G: itself remains.
  EXPECT_EQ(Choices(2), std::vector<std::string>{"G:\\"});
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Chosen(i), Rows()[i]) << "the origin is preselected";
    TComboBox* box = form->RowBox(i);
    EXPECT_EQ(box->Left(), 320);
    EXPECT_EQ(box->Width(), 180);
    EXPECT_EQ(box->Top(), 21 * i + 18);
  }
  EXPECT_TRUE(form->ListView1->Enabled());
  EXPECT_TRUE(form->Label2->Enabled());
  EXPECT_EQ(form->Edit2->Text(), "E:\\BackupData.001.xbk");
  EXPECT_TRUE(form->Button2->Enabled());
  EXPECT_TRUE(SaveArtifact(form->Widget()->grab().toImage(), "restore_wizard_partitions.png"));
}

// C: needs only 1 MiB, which each fixed volume has, so size removes nothing here and the one fixed
// volume absent from a list is the one the file was opened from.
TEST_F(RestoreFormTest, TheVolumeHoldingTheBackupIsNeverATarget) {
  struct Case {
    char volume;
    std::vector<std::string> choices;
  };
  const Case cases[] = {{'E', {"C:\\", "D:\\", "G:\\", "H:\\"}},
                        {'H', {"C:\\", "D:\\", "E:\\", "G:\\"}},
                        {'D', {"C:\\", "E:\\", "G:\\", "H:\\"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    Open(Archive(EngineArchive::OnePartition), c.volume);
    ASSERT_EQ(Rows(), std::vector<std::string>{"C:\\"});
    EXPECT_EQ(Choices(0), c.choices);
  }
}

// Disk sizes decide the lists: HDD0 8 MiB, HDD1 4 MiB, HDD2 64 MiB, HDD3 16 MiB. With the file on
// H:, which lies on HDD1, row HDD1 loses its own origin and keeps HDD0, HDD2 and HDD3.
TEST_F(RestoreFormTest, WholeDriveRowsOfferDrivesAsLargeAsTheStoredOneButNotTheBackupsDrive) {
  struct Case {
    char volume;  // that holds the backup file
    std::vector<std::string> hdd0, hdd1;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      // E: is on HDD2; HDD1 (4 MiB) is smaller than the stored HDD0 (8 MiB).
      {'E', {"HDD0", "HDD3"}, {"HDD0", "HDD1", "HDD3"}, {}},
      {'H', {"HDD0", "HDD2", "HDD3"}, {"HDD0", "HDD2", "HDD3"}, {}},
      // A RAM disk is on no hard drive the map knows: nothing is left out, and the user is told.
      {'R', {"HDD0", "HDD2", "HDD3"}, {"HDD0", "HDD1", "HDD2", "HDD3"}, {GetLanguageText("MSBackupDriveUnknown")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    boxes.shown.clear();
    Open(Archive(EngineArchive::TwoDrives), c.volume);
    EXPECT_EQ(boxes.shown, c.shown);
    ASSERT_EQ(Rows(), (std::vector<std::string>{"HDD0", "HDD1"}));
    EXPECT_EQ(form->ListView1->Item(1)->SubItems()[0], "4,194,304");
    EXPECT_EQ(form->ListView1->Item(1)->SubItems()[1], "[PHYSICALDRIVE1]");
    EXPECT_EQ(Choices(0), c.hdd0);
    EXPECT_EQ(Choices(1), c.hdd1);
  }
  EXPECT_EQ(form->RowBox(0)->Items()[0], "HDD0  8,388,608");
  EXPECT_EQ(Chosen(0), "HDD0");
  EXPECT_EQ(Chosen(1), "HDD1");
  EXPECT_TRUE(SaveArtifact(form->Widget()->grab().toImage(), "restore_wizard_drives.png"));
}

// Both kind bits: the partitions are listed, but no kind of destination fits them all.
TEST_F(RestoreFormTest, AKindsByteWithBothBitsOffersNoDestination) {
  zeltest::Bytes both = Archive(EngineArchive::OnePartition);
  // Byte 10 holds the kinds: 2 marks partitions and 4 whole drives, so 6 sets both.
  both[10] = 6;
  Open(both);
  EXPECT_EQ(BackupKind, 6u);
  EXPECT_EQ(Rows(), std::vector<std::string>{"C:\\"});
  // An empty list, not the fixture's "no row 0": the row has its box, but with nothing in it, and
  // Finish must stay disabled.
  EXPECT_EQ(Choices(0), std::vector<std::string>{});
  EXPECT_FALSE(form->Button2->Enabled());
}

// Two rows with one destination would overwrite each other, so the latest choice wins. In the
// first case row 1 takes C:\, which row 0 held by preselection, and row 0 becomes empty.
TEST_F(RestoreFormTest, ARowTakingAnotherRowsTargetClearsThatRow) {
  struct Case {
    int row;
    std::string target;
    std::vector<std::string> after;  // every row's choice
  };
  const Case cases[] = {
      {1, "C:\\", {"", "C:\\", "G:\\"}},
      {0, "G:\\", {"G:\\", "D:\\", ""}},
      {0, "H:\\", {"H:\\", "D:\\", "G:\\"}},  // nobody's target: nothing cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Open(Archive(EngineArchive::ThreePartitions));
    ASSERT_TRUE(form->Button2->Enabled());
    Choose(c.row, c.target);
    std::vector<std::string> after;
    for (int i = 0; i < 3; ++i) after.push_back(Chosen(i));
    EXPECT_EQ(after, c.after);
    const bool every = std::find(after.begin(), after.end(), "") == after.end();
    EXPECT_EQ(form->Button2->Enabled(), every);
  }
}

TEST_F(RestoreFormTest, FinishChecksTheRowsAndTheBackupPathBeforeWritingAnything) {
  struct Case {
    std::string path;  // in place of the listed one; "" keeps it
    bool emptyRow;
    std::vector<std::string> shown;
    // How many questions came up before the stop. A bad path is refused without a question; an
    // empty row is reported only after one was answered.
    size_t asked;
  };
  const std::string bad = GetLanguageText("MSBadBackupPath");
  const Case cases[] = {
      {"", true, {"No destination drive select"}, 1},
      {"BackupData.001.xbk", false, {bad}, 0},
      {"E:\\a\"b.xbk", false, {bad}, 0},
      {"E:\\a\rb.xbk", false, {bad}, 0},
      {"\\\\server\\share\\BackupData.001.xbk", false, {bad}, 0},
      {"E:\\..\\BackupData.001.xbk", false, {bad}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Open(Archive(EngineArchive::ThreePartitions));
    if (!c.path.empty()) form->Edit2->SetText(c.path);
    // The index is cleared without calling DestinationDriveChange, and Button2Click is called
    // directly below, so the check inside the click is tested and not the state of the button.
    if (c.emptyRow) form->RowBox(1)->SetItemIndex(-1);
    // Yes is the answer that would restart the machine, so the missing script and the idle power
    // state below show that the check stopped the run.
    boxes.answer = IDYES;
    boxes.shown.clear();
    boxes.asked.clear();
    form->Button2Click(form->Button2);
    EXPECT_EQ(boxes.shown, c.shown);
    EXPECT_EQ(boxes.asked.size(), c.asked);
    EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
    EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
  }
}

TEST_F(RestoreFormTest, FinishSchedulesTheRestoreWithAbsolutePathAndPairs) {
  struct Case {
    const zeltest::Bytes& archive;
    std::string typed;  // the path as typed
    std::vector<std::pair<int, std::string>> choices;
    std::vector<std::u16string> pairs;
  };
  // Each row gives a source and a destination, also where they are equal, as for D: and G: in the
  // first case. Drive rows must be written as PHYSICALDRIVE3, not as the HDD3 chosen in the box.
  const Case cases[] = {
      {Archive(EngineArchive::ThreePartitions), "e:/old/../BackupData.001.xbk", {{0, "H:\\"}}, {u"C:\\", u"H:\\", u"D:\\", u"D:\\", u"G:\\", u"G:\\"}},
      {Archive(EngineArchive::TwoDrives), "E:\\.\\BackupData.001.xbk", {{0, "HDD3"}},
       {u"PHYSICALDRIVE0", u"PHYSICALDRIVE3", u"PHYSICALDRIVE1", u"PHYSICALDRIVE1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Written under the plain path and opened under the typed one; both typed forms must end up as
    // E:\BackupData.001.xbk in the script, with the drive letter in upper case, backslashes and no
    // dot parts.
    m.WriteFile('E', "BackupData.001.xbk", c.archive);
    OpenPath(c.typed);
    for (const auto& [row, target] : c.choices) Choose(row, target);
    ASSERT_TRUE(form->Button2->Enabled());
    // No declines only the restart: the script and the boot entry must still be there, and the
    // program ends.
    boxes.answer = IDNO;
    boxes.asked.clear();
    const int endedBefore = ended;
    form->Button2Click(form->Button2);
    ASSERT_EQ(boxes.asked, std::vector<std::string>{GetLanguageText("GoReBoot") + "\r" + GetLanguageText("GoReBoot2")});
    EXPECT_EQ(boxes.shown, std::vector<std::string>{});
    EXPECT_EQ(ended, endedBefore + 1);
    EXPECT_EQ(m.ReadFile('C', "backup_script.xml"), RestoreScript(u"E:\\BackupData.001.xbk", c.pairs));
    // The same list is expected after both cases, so the second Finish must not add another entry
    // for the command.
    EXPECT_EQ(BootExecute(m), Entries{RestoreCommand()});
    EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
  }
}

// An account without the shutdown privilege: Yes schedules the restore, and the message says
// that the restore, not a backup, runs at the next start.
class RefusedRestoreRestartTest : public RestoreFormTest {
 protected:
  // The machine is prepared with this one privilege; a restart needs SeShutdownPrivilege, which is
  // not in the list.
  RefusedRestoreRestartTest() : RestoreFormTest({"SeChangeNotifyPrivilege"}) {}
};

TEST_F(RefusedRestoreRestartTest, SaysTheRestoreRunsAtTheNextStart) {
  Open(Archive(EngineArchive::ThreePartitions));
  ASSERT_TRUE(form->Button2->Enabled());
  boxes.answer = IDYES;
  form->Button2Click(form->Button2);
  // 1314 is the Windows error ERROR_PRIVILEGE_NOT_HELD, passed on to the user in the message.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{GetLanguageText("MSRestoreRestartFailed") + " (1314)"});
  EXPECT_EQ(ended, 0);
  // No choice was changed, so each volume is paired with itself. The script must stay in place
  // although the restart failed.
  EXPECT_EQ(m.ReadFile('C', "backup_script.xml"),
            RestoreScript(u"E:\\BackupData.001.xbk", {u"C:\\", u"C:\\", u"D:\\", u"D:\\", u"G:\\", u"G:\\"}));
  EXPECT_EQ(BootExecute(m), Entries{RestoreCommand()});
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

TEST_F(RestoreFormTest, ARefusedFileLeavesAnEmptyDisabledList) {
  zeltest::Bytes lower = Archive(EngineArchive::OnePartition);
  // Byte 6 is the first of the four magic bytes; changing only its case must be enough for a
  // refusal.
  lower[6] = 't';
  // A good file comes first so that there are rows and an enabled Finish for the refused one to
  // clear.
  Open(Archive(EngineArchive::OnePartition));
  ASSERT_TRUE(form->Button2->Enabled());
  Open(lower, 'E', "other.xbk");
  EXPECT_EQ(boxes.shown, (std::vector<std::string>{GetLanguageText("UnuknowFileType"),
                                                   GetLanguageText("NoObjectFind") + " E:\\other.xbk"}));
  EXPECT_EQ(form->ListView1->Count(), 0);
  EXPECT_EQ(form->ListView1->ControlCount(), 0);
  EXPECT_FALSE(form->ListView1->Enabled());
  EXPECT_FALSE(form->Button2->Enabled());
  boxes.shown.clear();
  OpenPath("E:\\missing.xbk");  // nothing changes but the message
  EXPECT_EQ(boxes.shown, std::vector<std::string>{GetLanguageText("FileNotExists") + " E:\\missing.xbk"});
  // Edit2 still names the refused file: a file that exists gets there even if it is refused, a
  // missing one does not.
  EXPECT_EQ(form->Edit2->Text(), "E:\\other.xbk");
}

TEST_F(RestoreFormTest, HistoryIsNewestFirstAndKeepsAListedPathWhereItIs) {
  const std::string log = std::string(kApp) + "OpenBackups.log";
  m.WriteFile('E', "a.xbk", Archive(EngineArchive::OnePartition));
  m.WriteFile('E', "b.xbk", Archive(EngineArchive::OnePartition));
  struct Case {
    std::string path;
    std::string logged;
    int writes;
  };
  // Opening a.xbk and then b.xbk gives b, a. Opening a.xbk again neither moves it up nor writes
  // the log; e:\A.XBK matches it without regard to case, and a missing file is not recorded.
  const Case cases[] = {
      {"E:\\a.xbk", "E:\\a.xbk\r\n", 1},
      {"E:\\b.xbk", "E:\\b.xbk\r\nE:\\a.xbk\r\n", 2},
      {"E:\\a.xbk", "E:\\b.xbk\r\nE:\\a.xbk\r\n", 2},
      {"e:\\A.XBK", "E:\\b.xbk\r\nE:\\a.xbk\r\n", 2},
      {"E:\\missing.xbk", "E:\\b.xbk\r\nE:\\a.xbk\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    OpenPath(c.path);
    EXPECT_EQ(files.Get(log), c.logged);
    EXPECT_EQ(files.writes, c.writes);
  }
  // Every showing reloads the items from the file; a file that cannot be read keeps them.
  files.Put(log, "E:\\c.xbk\r\nE:\\b.xbk\r\n");
  form->Hide();
  form->Show();
  EXPECT_EQ(form->ComboBox1->Items().Lines(), (std::vector<std::string>{"E:\\c.xbk", "E:\\b.xbk"}));
  files.FailReads(log);
  form->Hide();
  form->Show();
  EXPECT_EQ(form->ComboBox1->Items().Lines(), (std::vector<std::string>{"E:\\c.xbk", "E:\\b.xbk"}));
}

TEST_F(RestoreFormTest, TheOpenDialogOfTheStartWindowChoosesTheFile) {
  m.WriteFile('E', "BackupData.001.xbk", Archive(EngineArchive::TwoDrives));
  form->SpeedButton1Click(form->SpeedButton1);  // cancelled: nothing listed
  EXPECT_EQ(form->ListView1->Count(), 0);
  boxes.chosen = "E:\\BackupData.001.xbk";
  form->SpeedButton1Click(form->SpeedButton1);
  EXPECT_EQ(boxes.opened.back(), GetLanguageText("OpenBackupFileTitle") + "|Backup files|*.xbk");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"HDD0", "HDD1"}));
  EXPECT_EQ(form->ComboBox1->Text(), "E:\\BackupData.001.xbk");
}

TEST_F(RestoreFormTest, EverySecondResizeMinimizesTheApplication) {
  form->Hide();
  // The fixture's form has been shown and may have had resizes already, so a new form is used,
  // whose toggle starts from its first state.
  TRestoreForm fresh(nullptr);
  ExpectEverySecondResizeMinimizes([&] { fresh.FormResize(&fresh); });
}

TEST_F(RestoreFormTest, KeysBackRestartAndTheStartWindowsButton) {
  form->Hide();
  main->Show();
  main->BitBtn2Click(main->BitBtn2);
  Application->ProcessMessages();
  EXPECT_TRUE(form->Visible());
  EXPECT_FALSE(main->Visible());
  WORD alt = 'S';
  form->FormKeyDown(form.get(), alt, ssAlt);
  Application->ProcessMessages();
  EXPECT_EQ(alt, 0);
  EXPECT_TRUE(form->ComboBox1->Focused());
  WORD escape = VK_ESCAPE;
  form->FormKeyDown(form.get(), escape, 0);
  EXPECT_FALSE(form->Visible());
  EXPECT_TRUE(main->Visible());

  form->Button3Click(form->Button3);  // at once, without a question or a script
  EXPECT_TRUE(boxes.asked.empty());
  EXPECT_FALSE(m.Exists('C', "backup_script.xml"));
  EXPECT_EQ(m.Power(), ntsim::PowerAction::Reboot);
  TCloseAction action = caHide;
  form->FormClose(form.get(), action);
  // One call in total: leaving with Escape and the restart by Button3 did not end the program,
  // closing the form did.
  EXPECT_EQ(ended, 1);
}

// Enter pressed in the path box as a user presses it (the key through the toolkit): the file is
// opened once, so each of its messages is shown once.
TEST_F(RestoreFormTest, EnterInThePathBoxOpensTheFileOnce) {
  // A whole-drive archive on the RAM disk gives a message although it opens, so a second opening
  // would show up as a second message.
  m.WriteFile('R', "BackupData.001.xbk", Archive(EngineArchive::TwoDrives));
  struct Case {
    std::string path;
    std::vector<std::string> shown;
    int rows;
  };
  const Case cases[] = {
      {"E:\\missing.xbk", {GetLanguageText("FileNotExists") + " E:\\missing.xbk"}, 0},
      {"R:\\BackupData.001.xbk", {GetLanguageText("MSBackupDriveUnknown")}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    boxes.shown.clear();
    form->ComboBox1->SetFocus();
    Application->ProcessMessages();
    form->ComboBox1->SetText(c.path);
    // The key has to go to the widget inside the combo box that has the focus. OpenPath calls the
    // handler itself and would miss a key handled twice.
    QWidget* edit = form->ComboBox1->Widget()->focusWidget();
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(boxes.shown, c.shown);
    EXPECT_EQ(form->ListView1->Count(), c.rows);
  }
  // Into the box and out again: nothing is read again, the row's choice stays.
  Choose(0, "HDD3");
  form->ComboBox1->SetFocus();
  Application->ProcessMessages();
  form->Button1->SetFocus();
  Application->ProcessMessages();
  // Not cleared since the last case, so that one message must still stand alone. HDD3 is not row
  // 0's preselected origin, so reading the file again would lose it.
  EXPECT_EQ(boxes.shown, std::vector<std::string>{GetLanguageText("MSBackupDriveUnknown")});
  EXPECT_EQ(Chosen(0), "HDD3");
}

TEST_F(RestoreFormTest, NoRowStaysSelected) {
  Open(Archive(EngineArchive::ThreePartitions));
  form->ListView1->SetSelected(form->ListView1->Item(1));
  form->ListView1SelectItem(form->ListView1, form->ListView1->Item(1), true);
  EXPECT_EQ(form->ListView1->Selected(), nullptr);
}

// Restoring the application from the task bar puts the minimized restore wizard back too.
TEST_F(RestoreFormTest, TheApplicationRestoredPutsTheWizardBack) {
  form->SetWindowState(wsMinimized);
  // The event goes to the start window, yet the wizard is the form that must come back to
  // wsNormal.
  main->ApplicationEvents1Restore(main.get());
  EXPECT_EQ(form->WindowState(), wsNormal);
}

}  // namespace
