// The backup wizard opened headless on a machine with every kind of drive, driven through its
// handlers: rows, destinations, the Finish rule, the confirmation, keys and the rescue boxes.
#include <gtest/gtest.h>

#include "frontend/backup_form.h"
#include "frontend/configs.h"
#include "frontend/disc_estimate.h"
#include "frontend/partition_info.h"
#include "tests/frontend/wizard_fixture.h"
#include "tests/vcl/vcl_test_util.h"

namespace {

using namespace frontendtest;

// Drives the backup wizard through its controls and handlers on a simulated machine and checks
// what the window offers, allows and asks. ComboBox1 selects partitions or whole drives, ListView1
// holds the rows to tick, ComboBox2 the destination and ComboBox3 the recorder for a rescue disc.
// Ticks and choices feed the destination list, the size and disc counts and the Finish button,
// Button2. Finish asks for confirmation through message boxes that the test answers, and depending
// on the answer the job is written.
TEST_F(BackupFormTest, ShowsPartitionsAndOffersTheOtherVolumesAndTheRecorder) {
  EXPECT_EQ(form->Caption(), "Backup Drive or Partitions");
  EXPECT_EQ(form->ClientWidth(), 624);
  EXPECT_EQ(form->ClientHeight(), 353);
  EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
  EXPECT_EQ(Destinations(), (std::vector<std::string>{"C:\\", "D:\\", "E:\\", "F:\\", "R:\\"}));
  EXPECT_EQ(form->ComboBox2->Items()[3], "F:\\ LITE-ON LTR-48246S");
  EXPECT_EQ(form->ComboBox3->Items().Lines(), std::vector<std::string>{"F:\\ LITE-ON LTR-48246S"});
  EXPECT_FALSE(form->Button2->Enabled());

  ChooseDestination("D:\\");
  Tick(0);
  EXPECT_EQ(Destinations(), (std::vector<std::string>{"D:\\", "E:\\", "F:\\", "R:\\"}));
  EXPECT_EQ(form->ComboBox2->Text().substr(0, 3), "D:\\");
  Tick(1);  // the chosen destination is ticked: it is no destination any more
  EXPECT_EQ(Destinations(), (std::vector<std::string>{"E:\\", "F:\\", "R:\\"}));
  EXPECT_EQ(form->ComboBox2->Text(), "");
  EXPECT_FALSE(form->Button2->Enabled());
}

TEST_F(BackupFormTest, WholeDrivesExcludeTheVolumesOfTickedDrivesByPhysicalNumber) {
  ChooseType(1);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"HDD0", "HDD2"}));
  struct Case {
    bool hdd0, hdd2;
    std::vector<std::string> destinations;
  };
  // HDD0 holds C: and D:, HDD2 holds E:. The second row is physical disk 2, so matching volumes by
  // row index would exclude the wrong ones. R: is missing from every row of this table, even with
  // nothing ticked.
  const Case cases[] = {
      {false, false, {"C:\\", "D:\\", "E:\\", "F:\\"}},
      {true, false, {"E:\\", "F:\\"}},
      {false, true, {"C:\\", "D:\\", "F:\\"}},
      {true, true, {"F:\\"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hdd0) + std::to_string(c.hdd2));
    Tick(0, c.hdd0);
    Tick(1, c.hdd2);
    EXPECT_EQ(Destinations(), c.destinations);
  }
  // Going back to partitions has to rebuild the rows from the volumes.
  ChooseType(0);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"C:\\", "D:\\", "E:\\"}));
}

TEST_F(BackupFormTest, FinishFollowsTicksDestinationAndRescueRecorder) {
  struct Case {
    bool ticked;
    std::string destination;  // "" none
    bool rescue;
    bool recorderChosen;
    bool finish;
  };
  // Finish needs a ticked row and a destination. The recorder counts only when a rescue disc is
  // wanted and the destination is not itself a disc: E: with rescue and no recorder is refused, F:
  // with the same settings is accepted.
  const Case cases[] = {
      {false, "", false, true, false},   {true, "", false, true, false},
      {false, "E:\\", false, true, false}, {true, "E:\\", false, true, true},
      {true, "E:\\", true, true, true},  {true, "E:\\", true, false, false},
      {true, "F:\\", false, true, true}, {true, "F:\\", true, false, true},  // no rescue box for a disc
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ticked) + c.destination + std::to_string(c.rescue) + std::to_string(c.recorderChosen));
    // Unticks first so that a tick left by the previous case does not carry over.
    Tick(0, false);
    Tick(0, c.ticked);
    ChooseDestination(c.destination);
    form->CheckBox2->SetChecked(c.rescue);
    form->ComboBox3->SetItemIndex(c.recorderChosen ? 0 : -1);
    // Calls the handler directly after the last setting, so Finish is judged on the final state of
    // all the controls.
    form->ComboBox3Change(form->ComboBox3);
    EXPECT_EQ(form->Button2->Enabled(), c.finish);
  }
}

TEST_F(BackupFormTest, RescueAndRecorderBoxes) {
  EXPECT_FALSE(form->CheckBox2->Enabled());
  EXPECT_FALSE(form->ComboBox3->Enabled());
  Tick(0);
  // The rescue box needs a destination on a hard disk. Choosing the recorder F: turns it off again
  // and ticks CheckBox1 instead.
  ChooseDestination("E:\\");
  EXPECT_TRUE(form->CheckBox2->Enabled());
  EXPECT_FALSE(form->CheckBox1->Checked());
  form->CheckBox2->SetChecked(true);
  EXPECT_TRUE(form->ComboBox3->Enabled());
  form->CheckBox2->SetChecked(false);  // a programmatic clear
  EXPECT_FALSE(form->ComboBox3->Enabled());
  ChooseDestination("F:\\");
  EXPECT_FALSE(form->CheckBox2->Enabled());
  EXPECT_TRUE(form->CheckBox1->Enabled());
  EXPECT_TRUE(form->CheckBox1->Checked());
  // The hint carries the whole text of the chosen entry, drive and recorder name.
  EXPECT_EQ(form->ComboBox2->Hint(), "F:\\ LITE-ON LTR-48246S");
}

// The recorder list left empty (as a rebuild without a recorder leaves it): the next drawing of
// the list clears and disables the rescue box, and Finish follows its rule again.
TEST_F(BackupFormTest, ARescueBoxWithoutRecorderIsClearedAtTheNextDrawing) {
  Tick(0);
  ChooseDestination("E:\\");
  form->CheckBox2->SetChecked(true);
  ASSERT_TRUE(form->ComboBox3->Enabled());
  ASSERT_TRUE(form->Button2->Enabled());
  form->ComboBox3->Clear();
  form->ComboBox3Change(form->ComboBox3);
  EXPECT_FALSE(form->Button2->Enabled()) << "a rescue disc without a recorder";
  // Grabbing the widget paints it at once. The correction happens during that drawing, so the
  // checks below would fail without this line.
  form->ListView1->Widget()->grab();
  EXPECT_FALSE(form->CheckBox2->Checked());
  EXPECT_FALSE(form->CheckBox2->Enabled());
  EXPECT_FALSE(form->ComboBox3->Enabled());
  EXPECT_TRUE(form->Button2->Enabled());
}

TEST_F(BackupFormTest, EverySecondResizeMinimizesTheApplication) {
  form->Hide();
  TBackUpForm fresh(nullptr);
  // The handler is called on a second form while the fixture's own form is hidden.
  ExpectEverySecondResizeMinimizes([&] { fresh.FormResize(&fresh); });
}

TEST(DiscEstimate, CountsForTotalsAndSizes) {
  struct Case {
    int64_t total;
    int32_t size;
    int32_t discs;
  };
  // The count is not a plain division. With sizes taken as millions of bytes, 1,300 / 650 would be
  // 2 but 3 is expected, and 10,000 / 650 would be just over 15 but 10 is expected. A total below
  // one million still takes one disc.
  const Case cases[] = {
      {10000000000, 650, 10}, {10000000000, 1950, 4}, {10000000000, 3900, 3}, {10000000000, 800, 9},
      {1000000000, 650, 1},   {1300000000, 650, 3},   {999999, 650, 1},       {999999, 3900, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(EstimatedDiscs(c.total, c.size), c.discs) << c.total << " " << c.size;
  // A size of 0 raises an exception. The window has to catch it, as the last configuration in the
  // next test shows.
  EXPECT_THROW(EstimatedDiscs(1, 0), Exception);
}

// The counts of the window come from the media sizes of "general.cfg", read at every showing: a
// partition of ten thousand million bytes ticked under each configuration.
TEST(BackupFormEstimate, TheCountLinesFollowTheConfiguredMediaSizes) {
  // 19,531,250 sectors of 512 bytes are exactly 10,000,000,000 bytes, the total that Label5 must
  // show.
  win32test::Win32Machine m(
      "start 2024-01-15 09:30:00\n"
      "disk 0 size=10GiB fill=no\n"
      "partition 0 start=2048 size=19531250 type=0x07 primary active\n"
      "volume C: disk=0 partition=1 label=SYSTEM\n"
      "folder C:\\WINDOWS\n"
      "folder C:\\WINDOWS\\system32\n");
  Attached attached(m.Dir());
  MemoryConfigFiles files;
  AnsweringBoxes boxes;
  QuietHost host;
  PrepareProgram(m, files);
  // DetectionHost is global and points to a local object here, so it is reset at the end of the
  // test before host goes out of scope.
  DetectionHost = &host;
  TBackUpForm form(Application);
  form.FormCreate(&form);
  struct Case {
    const char* general;
    std::vector<std::string> counts;  // CD, DVD, dual-layer DVD
  };
  // The first and third rows change only the DVD sizes, so only the last two counts move. In the
  // fourth row the bad DVD size also zeroes the CD count, although 650 alone would give 10.
  const Case cases[] = {
      {"CDSize\t650\r\nDVDSize\t1950\r\nDualDVDSize\t3900\r\n", {"10", "4", "3"}},
      {"CDSize\t800\r\nDVDSize\t1950\r\nDualDVDSize\t3900\r\n", {"9", "4", "3"}},
      {"CDSize\t650\r\nDVDSize\t4700\r\nDualDVDSize\t8500\r\n", {"10", "3", "1"}},
      // A size of 0 fails the estimate: every count line reads 0.
      {"CDSize\t650\r\nDVDSize\t0\r\nDualDVDSize\t3900\r\n", {"0", "0", "0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.general);
    files.Put(ConfigsDir + "general.cfg", c.general);
    // The configuration is read when the window is shown, so a changed file takes effect only
    // after hiding and showing it again.
    form.Hide();
    form.Show();
    Application->ProcessMessages();
    ASSERT_EQ(form.ListView1->Count(), 1);
    // The counts are read after this tick, because they depend on the ticked total.
    form.ListView1->Item(0)->SetChecked(true);
    EXPECT_EQ(form.Label5->Caption(), "10,000,000,000");
    EXPECT_EQ((std::vector<std::string>{form.Label10->Caption(), form.Label11->Caption(), form.Label12->Caption()}),
              c.counts);
  }
  DetectionHost = nullptr;
}

TEST_F(BackupFormTest, ConfirmationTexts) {
  struct Case {
    int type;
    std::vector<int> rows;
    std::string question;
  };
  // One row and several rows use different texts: a single name ends the question without a full
  // stop, a list is joined by commas and closed with one. Drives are named by physical number, so
  // row 1 reads "Hard Disk 2".
  const Case cases[] = {
      {0, {0}, GetLanguageText("BackupResult1") + " C:\\"},
      {0, {0, 1}, GetLanguageText("BackupResult2") + " C:\\, D:\\."},
      {1, {1}, GetLanguageText("BackupResult3") + " Hard Disk 2"},
      {1, {0, 1}, GetLanguageText("BackupResult4") + " Hard Disk 0, Hard Disk 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    ChooseType(c.type);
    // Ticks left from an earlier case do no harm: within one type the later case ticks the same
    // rows and more, and a change of type brings other rows.
    for (int row : c.rows) Tick(row);
    // The destination must remain on offer with all the rows ticked. C: and D: leave E: free, but
    // both hard disks together leave only the recorder F:.
    ChooseDestination(c.type == 0 ? "E:\\" : "F:\\");
    boxes.asked.clear();
    form->Button2Click(form->Button2);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0], c.question + "\r" + GetLanguageText("GoReBoot") + "\r" + GetLanguageText("GoReBoot2"));
    EXPECT_FALSE(m.Exists('C', "backup_script.xml"));  // Cancel writes nothing
  }
}

TEST_F(BackupFormTest, NoSchedulesTheJobAndEndsTheProgram) {
  Tick(0);
  Tick(1);
  ChooseDestination("E:\\");
  // No means that the job is written but the machine is not restarted, hence the script on C: and
  // no power action.
  boxes.answer = IDNO;
  bool ended = false;
  // Replaces the end of the program with a flag, so the test can go on and look at the files.
  form->EndProgram = [&] { ended = true; };
  form->Button2Click(form->Button2);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(m.Exists('C', "backup_script.xml"));
  EXPECT_TRUE(boxes.shown.empty());
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

// An account without the shutdown privilege, read when the program attaches to the machine.
class RefusedRestartTest : public BackupFormTest {
 protected:
  // The list names the privileges the account does have. The shutdown privilege is not among them,
  // so the restart asked for by Yes is refused.
  RefusedRestartTest() : BackupFormTest({"SeChangeNotifyPrivilege"}) {}
};

TEST_F(RefusedRestartTest, SaysTheBackupRunsAtTheNextStart) {
  Tick(0);
  ChooseDestination("E:\\");
  boxes.answer = IDYES;
  form->Button2Click(form->Button2);
  ASSERT_EQ(boxes.shown.size(), 1u);
  // rfind with position 0 tests for a prefix. What follows the opening bracket is left unchecked
  // and printed on failure.
  EXPECT_EQ(boxes.shown[0].rfind(GetLanguageText("MSRestartFailed") + " (", 0), 0u) << boxes.shown[0];
  EXPECT_EQ(m.Power(), ntsim::PowerAction::None);
}

TEST_F(BackupFormTest, Keys) {
  struct Case {
    WORD key;
    TShiftState shift;
    TControl* focused;
  };
  // Alt+C goes to the rescue box, which can take the focus only while enabled. The tick and the E:
  // destination below provide for that.
  const Case cases[] = {
      {'S', ssAlt, form->ComboBox1}, {'D', ssAlt, form->ComboBox2}, {'C', ssAlt, form->CheckBox2}};
  Tick(0);
  ChooseDestination("E:\\");
  for (const Case& c : cases) {
    // A copy, because the handler takes the key by reference and sets it to 0 to mark it as
    // handled.
    WORD key = c.key;
    form->FormKeyDown(form.get(), key, c.shift);
    Application->ProcessMessages();
    EXPECT_TRUE(c.focused->Focused()) << char(c.key);
    EXPECT_EQ(key, 0);
  }
  Tick(0, false);  // Finish disabled: Enter asks nothing
  WORD enter = VK_RETURN;
  form->FormKeyDown(form.get(), enter, 0);
  EXPECT_TRUE(boxes.asked.empty());
  WORD escape = VK_ESCAPE;
  form->FormKeyDown(form.get(), escape, 0);
  EXPECT_FALSE(form->Visible());
}

TEST_F(BackupFormTest, UsageBarsAndTickedCaptions) {
  Tick(0);
  const QImage shot = form->ListView1->Widget()->grab().toImage();
  // The picture covers the whole widget while the coordinates below are relative to the list's
  // client area, so this offset is added to each point.
  const QPoint origin = form->ListView1->ClientOrigin();
  const auto at = [&](int x, int y) { return shot.pixelColor(QPoint(x, y) + origin); };
  // C: is three quarters full: the bar ends at 75 div 5 + 62.
  EXPECT_EQ(at(63, 21), QColor(128, 128, 128));
  EXPECT_EQ(at(82, 30), QColor(128, 128, 128));
  // 75 div 5 + 62 = 77, so x = 76 still has the fill colour and x = 78 does not. A full drive
  // would reach 100 div 5 + 62 = 82, the right edge of the frame.
  EXPECT_EQ(at(64, 22), QColor(166, 202, 240));
  EXPECT_EQ(at(76, 29), QColor(166, 202, 240));
  EXPECT_NE(at(78, 26), QColor(166, 202, 240));
  // Counts clearly green pixels in the caption of a row. Rows are 17 pixels high and start at y =
  // 18. The margin of 60 over red and blue keeps grey and black text from counting.
  const auto greenPixels = [&](int row) {
    int n = 0;
    for (int x = 40; x < 63; ++x)  // the caption, not the tick box or the icon
      for (int y = 18 + 17 * row; y < 35 + 17 * row; ++y) {
        const QColor c = at(x, y);
        n += c.green() > c.red() + 60 && c.green() > c.blue() + 60;
      }
    return n;
  };
  EXPECT_GT(greenPixels(0), 0);
  EXPECT_EQ(greenPixels(1), 0);
  EXPECT_TRUE(SaveArtifact(form->Widget()->grab().toImage(), "backup_wizard_partitions.png"));
  ChooseType(1);
  Tick(0);
  EXPECT_TRUE(SaveArtifact(form->Widget()->grab().toImage(), "backup_wizard_drives.png"));
}

TEST_F(BackupFormTest, TotalsAndEstimate) {
  EXPECT_EQ(form->Label5->Caption(), "0");
  EXPECT_EQ(form->Label10->Caption(), "0");
  Tick(0);
  // The expected text is built from the size the program itself reports for C:, so the test does
  // not depend on the size set up by the fixture.
  EXPECT_EQ(form->Label5->Caption(), FormatThousands(std::to_string(GetPartitionSize("C:\\"))));
  EXPECT_EQ(form->TotalBackupSize, static_cast<int64_t>(GetPartitionSize("C:\\")));
  // With something ticked the smallest count is 1, whereas the empty selection above reads 0.
  for (TLabel* count : {form->Label10, form->Label11, form->Label12}) EXPECT_EQ(count->Caption(), "1");
}

}  // namespace
