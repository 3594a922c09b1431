// The recorder library's disc operations over simulated discs: media records and names,
// layouts, the write and read rules, erase, the tray, and the disc lines and key actions
// that set them up.
#include <gtest/gtest.h>

#include <vector>

#include "platform/cdrw/cdrw.h"
#include "platform/nt/ntstatus.h"
#include "platform/ntsim/machine/disc.h"
#include "platform/ntsim/ntsim.h"
#include "tests/disc/disc_test_util.h"

namespace {

// The top byte is widened to unsigned first, since shifting a value of 0x80 or more by 24 would
// not fit a signed int.
uint32_t Le32(const UCHAR* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// Each test calls Make once, before anything else, to get a machine in a temporary folder,
// attached to this process, with recorder F: open in h_. The helpers count in sectors of 2048
// bytes and pass on the library's status unchanged, so that tests can expect failures as well as
// successes.
class RecorderDiscs : public ::testing::Test {
 protected:
  // The first disc line ends up in the tray and later ones wait in the supply. Fault rules are
  // given without the leading word "fault", which is added here.
  void Make(const std::string& discs, const std::vector<std::string>& faults = {}) {
    std::string error;
    std::string text = disctest::Description(discs);
    for (const auto& f : faults) text += "fault " + f + "\n";
    dir_ = ntsim::CreateTempMachine(error, text);
    ASSERT_FALSE(dir_.empty()) << error;
    ASSERT_TRUE(ntsim::Attach(dir_, error)) << error;
    ASSERT_EQ(NtCdRec_OpenDeviceA("F:", &h_), STATUS_SUCCESS);
  }
  // Runs after a failed assertion too, so the handle may still be null. The order matters: the
  // handle is closed while the machine is attached, and the folder goes last.
  void TearDown() override {
    if (h_ != nullptr) NtCdRec_CloseDevice(h_);
    ntsim::Detach();
    ntsim::RemoveMachineFolder(dir_);
  }
  // Fills the data with the low byte of the starting sector, so a later read can tell which write
  // it came from: Write(32, ...) leaves bytes of value 32.
  NTSTATUS Write(uint64_t sector, ULONG sectors, ULONG* done = nullptr) {
    std::vector<UCHAR> data(sectors * 2048, static_cast<UCHAR>(sector));
    ULONG bytes = static_cast<ULONG>(data.size());
    const uint64_t offset = sector * 2048;
    // The byte offset is passed as two 32-bit halves; sector 0x200000 is offset 2^32, so low 0 and
    // high 1. The length goes in through one argument and the count really written comes back
    // through bytes.
    NTSTATUS s = NtCdRec_Write(h_, data.data(), bytes, static_cast<ULONG>(offset), static_cast<ULONG>(offset >> 32), &bytes);
    if (done) *done = bytes;
    return s;
  }
  NTSTATUS Read(uint64_t sector, ULONG sectors, std::vector<UCHAR>& out) {
    out.assign(sectors * 2048, 0);
    ULONG bytes = static_cast<ULONG>(out.size());
    const uint64_t offset = sector * 2048;
    NTSTATUS s = NtCdRec_Read(h_, out.data(), bytes, static_cast<ULONG>(offset), static_cast<ULONG>(offset >> 32), &bytes);
    // Cut to the count the drive returned, so the size of out shows a short read.
    out.resize(bytes);
    return s;
  }
  std::vector<UCHAR> Layout() {
    std::vector<UCHAR> layout(NTCDREC_LAYOUT_SIZE);
    UCHAR media[NTCDREC_MEDIA_SIZE] = {};
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
    // value. The call is expected to succeed with an empty drive too, where the layout itself says
    // that there is no disc.
    EXPECT_EQ(NtCdRec_GetDiskLayout(h_, layout.data(), media, NTCDREC_LAYOUT_SIZE), STATUS_SUCCESS);
    return layout;
  }
  std::string dir_;
  HANDLE h_ = nullptr;
};

// Puts one disc of each kind into the supply and steps through them with "next", checking the
// media record, the name and the layout of each blank disc.
TEST_F(RecorderDiscs, MediaKindsHaveTheirRecordsAndNames) {
  struct Case {
    const char* kind;
    UCHAR flags;
    UCHAR inPlace;
    uint32_t sectors;
  } cases[] = {
      {"CD-R", 0x01, 0, 359847},  {"CD-RW", 0x02, 0, 359847},   {"DVD-R", 0x01, 0, 2298496},
      {"DVD-RW", 0x02, 0, 2298496}, {"DVD+RW", 0x12, 1, 2295104}, {"DVD+R DL", 0x01, 0, 4173824},
      {"DVD-ROM", 0x00, 0, 2298496},
  };
  std::string discs;
  // The kind is quoted because "DVD+R DL" contains a blank.
  for (const auto& c : cases) discs += std::string("disc F: kind=\"") + c.kind + "\"\n";
  Make(discs);
  std::string error;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    UCHAR media[NTCDREC_MEDIA_SIZE] = {};
    ASSERT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_SUCCESS);
    EXPECT_EQ(media[NTCDREC_MEDIA_FLAGS], c.flags);
    EXPECT_EQ(media[NTCDREC_MEDIA_IN_PLACE], c.inPlace);
    // Of these blank discs only the DVD+RW, the one written in place, starts out unformatted, so
    // both flags have the same expected value.
    EXPECT_EQ(media[NTCDREC_MEDIA_UNFORMATTED], c.inPlace);
    WCHAR name[128];
    ASSERT_EQ(NtCdRec_GetMediaTypeStrW(h_, media, name, 128), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(name), std::u16string(c.kind, c.kind + strlen(c.kind)));
    const std::vector<UCHAR> layout = Layout();
    EXPECT_EQ(Le32(&layout[NTCDREC_LAYOUT_CAPACITY]), c.sectors);
    EXPECT_EQ(Le32(&layout[NTCDREC_LAYOUT_RECORDED]), 0u);
    EXPECT_EQ(layout[NTCDREC_LAYOUT_MEDIUM], 0);
    ASSERT_TRUE(ntsim::ChangeDisc(*ntsim::AttachedMachine(), 'F', "next", error)) << error;
  }
  // After the last disc the supply is empty. The layout call still succeeds and marks the missing
  // disc, while the media type call fails.
  EXPECT_EQ(Layout()[NTCDREC_LAYOUT_MEDIUM], NTCDREC_LAYOUT_NO_DISC);
  UCHAR media[NTCDREC_MEDIA_SIZE];
  EXPECT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_NO_MEDIA_IN_DEVICE);
}

// Walks one small write-once disc through its whole life: refused before the preparation, written
// in order, filled, closed, and then locked against both writing and erasing.
TEST_F(RecorderDiscs, WritesFollowThePreparationInOrderAndStayOnTheDisc) {
  Make("disc F: kind=CD-R sectors=256\n");
  EXPECT_EQ(Write(0, 32), STATUS_INVALID_DEVICE_REQUEST) << "no write before the preparation";
  ASSERT_EQ(NtCdRec_PrepareForStreaming(h_, 0, 0xFFFFFFFFu, 0), STATUS_SUCCESS);
  // A refused write does not move the write position, which is why the write at sector 0 just
  // after it still succeeds.
  EXPECT_EQ(Write(32, 32), STATUS_INVALID_DEVICE_REQUEST) << "a sequential disc takes no gap";
  EXPECT_EQ(Write(0, 32), STATUS_SUCCESS);
  EXPECT_EQ(Write(0, 32), STATUS_INVALID_DEVICE_REQUEST) << "nor a step back";
  // 32 + 224 = 256 fills the disc exactly.
  EXPECT_EQ(Write(32, 224), STATUS_SUCCESS);
  // Sector 256 is the next one in order, so the refusal can only come from the capacity.
  EXPECT_EQ(Write(256, 1), STATUS_DISK_FULL);
  std::vector<UCHAR> data;
  EXPECT_EQ(Read(32, 1, data), STATUS_SUCCESS);
  EXPECT_EQ(data, std::vector<UCHAR>(2048, 32));
  EXPECT_EQ(NtCdRec_CloseLastTrack(h_), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_CloseLastSession(h_), STATUS_SUCCESS);
  std::vector<UCHAR> layout = Layout();
  EXPECT_EQ(Le32(&layout[NTCDREC_LAYOUT_RECORDED]), 256u);
  // The low two bits hold the disc's state: 0 is blank, 1 written and 2 closed.
  EXPECT_EQ(layout[NTCDREC_LAYOUT_STATUS] & 3, 2);
  EXPECT_EQ(NtCdRec_PrepareForStreaming(h_, 0, 0xFFFFFFFFu, 0), STATUS_MEDIA_WRITE_PROTECTED) << "closed";
  EXPECT_EQ(NtCdRec_Erase(h_, 4, 0), STATUS_MEDIA_WRITE_PROTECTED) << "write-once";
}

TEST_F(RecorderDiscs, ReadsOnlyWhatWasRecorded) {
  Make("disc F: kind=DVD-R sectors=0x10000\n");
  ASSERT_EQ(NtCdRec_PrepareForStreaming(h_, 0, 0xFFFFFFFFu, 0), STATUS_SUCCESS);
  ASSERT_EQ(Write(0, 32), STATUS_SUCCESS);
  std::vector<UCHAR> data;
  EXPECT_EQ(Read(0, 32, data), STATUS_SUCCESS);
  // Sector 31 is recorded and 32 is not, so one missing sector fails the whole read, although both
  // lie well within the disc's capacity.
  EXPECT_EQ(Read(31, 2, data), STATUS_NONEXISTENT_SECTOR);
  EXPECT_EQ(Read(0, 1, data) == STATUS_SUCCESS && data.size() == 2048, true);
  ULONG bytes = 100;
  UCHAR odd[100];
  // 100 bytes are not a whole number of sectors, and the request is refused even though sector 0
  // is recorded.
  EXPECT_EQ(NtCdRec_Read(h_, odd, 100, 0, 0, &bytes), STATUS_INVALID_PARAMETER);
}

// Checks both the recorded count and the state bits before and after, since erasing must reset the
// two together: 64 sectors and state 1 become 0 and 0.
TEST_F(RecorderDiscs, ErasingARewritableDiscEmptiesIt) {
  Make("disc F: kind=DVD-RW state=written recorded=64\n");
  std::vector<UCHAR> layout = Layout();
  EXPECT_EQ(Le32(&layout[NTCDREC_LAYOUT_RECORDED]), 64u);
  EXPECT_EQ(layout[NTCDREC_LAYOUT_STATUS] & 3, 1);
  ASSERT_EQ(NtCdRec_Erase(h_, 4, 0), STATUS_SUCCESS);
  layout = Layout();
  EXPECT_EQ(Le32(&layout[NTCDREC_LAYOUT_RECORDED]), 0u);
  EXPECT_EQ(layout[NTCDREC_LAYOUT_STATUS] & 3, 0);
}

// Eject and load alone never change the disc; only ChangeDisc does. The flags tell the two discs
// apart, 0x01 for the CD-R and 0x02 for the CD-RW.
TEST_F(RecorderDiscs, TheTrayKeepsItsDiscOverEjectAndLoad) {
  Make("disc F: kind=CD-R\ndisc F: kind=CD-RW\n");
  ASSERT_EQ(NtCdRec_Eject(h_), STATUS_SUCCESS);
  ASSERT_EQ(NtCdRec_Load(h_), STATUS_SUCCESS);
  UCHAR media[NTCDREC_MEDIA_SIZE];
  ASSERT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_SUCCESS);
  EXPECT_EQ(media[NTCDREC_MEDIA_FLAGS], 0x01) << "still the CD-R";
  ASSERT_EQ(NtCdRec_Eject(h_), STATUS_SUCCESS);
  ASSERT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_SUCCESS) << "asked for its disc, the drive pulls the tray in";
  EXPECT_EQ(media[NTCDREC_MEDIA_FLAGS], 0x01);
  std::string error;
  ASSERT_TRUE(ntsim::ChangeDisc(*ntsim::AttachedMachine(), 'F', "next", error));
  ASSERT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_SUCCESS);
  EXPECT_EQ(media[NTCDREC_MEDIA_FLAGS], 0x02) << "the CD-RW from the supply";
  // Discs are numbered in the order of their lines, so "1" brings back the CD-R that was taken out
  // before.
  ASSERT_TRUE(ntsim::ChangeDisc(*ntsim::AttachedMachine(), 'F', "1", error));
  ASSERT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_SUCCESS);
  EXPECT_EQ(media[NTCDREC_MEDIA_FLAGS], 0x01) << "the CD-R put back";
  EXPECT_FALSE(ntsim::ChangeDisc(*ntsim::AttachedMachine(), 'F', "9", error));
}

// The nth of a rule counts failed writes as well. The second write fails, so the repeated write at
// sector 32 is the third and meets the short rule.
TEST_F(RecorderDiscs, FaultRulesFailOrShortenWritesAndReads) {
  Make("disc F: kind=DVD-R sectors=0x10000\n",
       {"write \\Recorder\\F: nth=2 status=STATUS_IO_DEVICE_ERROR", "write \\Recorder\\F: nth=3 short=4096",
        "read \\Recorder\\F: offset=0x10000-0x10001 status=STATUS_IO_DEVICE_ERROR"});
  ASSERT_EQ(NtCdRec_PrepareForStreaming(h_, 0, 0xFFFFFFFFu, 0), STATUS_SUCCESS);
  ULONG done = 0;
  EXPECT_EQ(Write(0, 32, &done), STATUS_SUCCESS);
  EXPECT_EQ(done, 65536u);
  EXPECT_EQ(Write(32, 32, &done), STATUS_IO_DEVICE_ERROR);
  EXPECT_EQ(done, 0u);
  // The repeat at the same sector is accepted because the failed write recorded nothing and the
  // position stayed at 32.
  EXPECT_EQ(Write(32, 32, &done), STATUS_SUCCESS);
  // 4096 bytes are sectors 32 and 33, so the read of those two below stays within the recorded
  // part and fails by its rule, not for missing data.
  EXPECT_EQ(done, 4096u) << "a short write";
  std::vector<UCHAR> data;
  // Ends at byte 0xFFFF, just below the rule's range that starts at 0x10000, which is sector 32.
  EXPECT_EQ(Read(0, 32, data), STATUS_SUCCESS);
  EXPECT_EQ(Read(32, 2, data), STATUS_IO_DEVICE_ERROR);
}

// The finishing calls take ioctl rules on their own paths: a failed close leaves the disc as it
// was, and the call after it (nth=1) goes through.
TEST_F(RecorderDiscs, CloseRulesFailTheFinishOfTheDisc) {
  Make("disc F: kind=DVD-R sectors=0x10000\n", {"ioctl \\Recorder\\F:\\CloseTrack nth=1 status=STATUS_IO_DEVICE_ERROR",
                                                "ioctl \\Recorder\\F:\\CloseSession nth=1 status=0xC000000E"});
  ASSERT_EQ(NtCdRec_PrepareForStreaming(h_, 0, 0xFFFFFFFFu, 0), STATUS_SUCCESS);
  ASSERT_EQ(Write(0, 32), STATUS_SUCCESS);
  EXPECT_EQ(NtCdRec_CloseLastTrack(h_), STATUS_IO_DEVICE_ERROR);
  // The state still reads blank although 32 sectors were written: closing the track moves it to 1,
  // and closing the session moves it to 2.
  EXPECT_EQ(Layout()[NTCDREC_LAYOUT_STATUS] & 3, 0) << "still blank";
  EXPECT_EQ(NtCdRec_CloseLastTrack(h_), STATUS_SUCCESS);
  // The rule gives its status as a plain number, and it comes back from the library unchanged.
  EXPECT_EQ(NtCdRec_CloseLastSession(h_), static_cast<NTSTATUS>(0xC000000E));
  EXPECT_EQ(Layout()[NTCDREC_LAYOUT_STATUS] & 3, 1) << "written, not closed";
  EXPECT_EQ(NtCdRec_CloseLastSession(h_), STATUS_SUCCESS);
  EXPECT_EQ(Layout()[NTCDREC_LAYOUT_STATUS] & 3, 2);
  // The event log names the call that failed along with its status, so the two kinds of fault can
  // be told apart there too.
  const std::string events = ntsim::ReadEventLog();
  EXPECT_NE(events.find("recorder F: CloseTrack fault status=0xC0000185"), std::string::npos) << events;
  EXPECT_NE(events.find("recorder F: CloseSession fault status=0xC000000E"), std::string::npos) << events;
}

// A tray file that cannot be read whole is refused with the line that is wrong.
TEST_F(RecorderDiscs, ABadLineOfTheTrayFileIsNamed) {
  // Starts from a valid tray so that the device can be opened; the file is then overwritten for
  // each case while the handle stays open.
  Make("disc F: kind=DVD-R\n");
  const struct {
    const char* line;
  } cases[] = {{"supply 2 x"}, {"disc 1 DVD-R 100 blank maybe"}, {"disc 1 DVD-R many blank formatted"},
               {"tray 1 ajar"}, {"colour red"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    zeltest::WriteHostFile(dir_ + "/discs/F.txt", zeltest::BytesOf(std::string("tray 1 closed\n") + c.line + "\n"));
    ntsim::Tray tray;
    std::string error;
    EXPECT_FALSE(ntsim::LoadTray(*ntsim::AttachedMachine(), 'F', tray, error));
    EXPECT_NE(error.find("F.txt: line 2: bad line '" + std::string(c.line) + "'"), std::string::npos) << error;
    UCHAR media[NTCDREC_MEDIA_SIZE];
    // Through the recorder library a broken tray file is a device error, not an empty drive.
    EXPECT_EQ(NtCdRec_GetMediaType(h_, media), STATUS_IO_DEVICE_ERROR);
  }
}

TEST(DiscLines, ParseFormatAndRefuse) {
  ntsim::MachineDesc d;
  std::string error;
  // The drive letter and the kind are given in small letters, and the parsed kind comes out in its
  // standard spelling.
  ASSERT_TRUE(ntsim::ParseDescription(disctest::Description("disc f: kind=dvd+rw sectors=0x20000 state=written\n"), d, error)) << error;
  ASSERT_EQ(d.discs.size(), 1u);
  EXPECT_EQ(d.discs[0].kind, "DVD+RW");
  EXPECT_EQ(d.discs[0].sectors, 0x20000u);
  // No recorded count was given: a disc that is written but has no count gets 32 sectors.
  EXPECT_EQ(d.discs[0].recorded, 32u);
  ntsim::MachineDesc again;
  // Formatting and parsing again must keep the disc, the state included.
  ASSERT_TRUE(ntsim::ParseDescription(ntsim::FormatDescription(d), again, error)) << error;
  EXPECT_EQ(again.discs[0].state, ntsim::DiscState::Written);
  struct {
    const char* line;
    const char* error;
  } bad[] = {
      {"disc G: kind=CD-R\n", "disc G: needs a line 'recorder G:' above it"},
      {"disc F: kind=HD-DVD\n", "unknown disc kind 'HD-DVD'"},
      {"disc F: sectors=0\n", "disc sectors '0' must be 1 to 0xFFFFFFFF"},
      {"disc F: state=full\n", "disc state 'full' must be blank, written or closed"},
      {"disc F: kind=CD-R sectors=10 state=written recorded=11\n", "disc recorded sectors exceed its capacity"},
      {"disc F: colour=red\n", "unknown disc setting 'colour'"},
  };
  // Each line breaks one rule, and the message must quote the offending value. In the capacity
  // case, 11 recorded sectors are one more than the disc's 10.
  for (const auto& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(ntsim::ParseDescription(disctest::Description(b.line), d, error));
    EXPECT_NE(error.find(b.error), std::string::npos) << error;
  }
}

TEST(DiscKeyActions, AreParsedBetweenKeys) {
  std::vector<ntsim::KeyStroke> strokes;
  std::string error;
  ASSERT_TRUE(ntsim::ParseKeyScript("Enter Disc:f Disc:F:none Disc:F:2 x", strokes, error)) << error;
  // An ordinary key takes two strokes and a disc action one: Enter fills 0 and 1, the three
  // actions 2 to 4, and x fills 5 and 6.
  ASSERT_EQ(strokes.size(), 7u);
  // "Disc:f" without a choice means the next disc, and the letter is turned into a capital.
  EXPECT_EQ(strokes[2].action, "Disc:F:next");
  EXPECT_EQ(strokes[3].action, "Disc:F:none");
  EXPECT_EQ(strokes[4].action, "Disc:F:2");
  EXPECT_EQ(strokes[5].action, "");
  // In turn: no drive, an empty choice, a choice that is neither a number nor a known word, and a
  // drive that is not a letter.
  for (const char* bad : {"Disc:", "Disc:F:", "Disc:F:later", "Disc:1"}) {
    EXPECT_FALSE(ntsim::ParseKeyScript(bad, strokes, error)) << bad;
    EXPECT_NE(error.find("bad disc action"), std::string::npos) << error;
  }
}

}  // namespace
