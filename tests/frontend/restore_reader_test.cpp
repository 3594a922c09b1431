// The restore wizard's reader against first volume files that the engine wrote on a simulated
// machine, and against damaged copies of them: it lists exactly the partitions or drives of the
// archive's object table, or refuses the file with its message, and never lists anything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "frontend/backup_file_reader.h"
#include "tests/frontend/restore_archives.h"
#include "tests/support/archive_reader.h"
#include "tests/win32/win32_machine.h"

namespace {

using frontendtest::Archive;
using frontendtest::EngineArchive;
using zeltest::Bytes;

constexpr size_t kTablePayloadAt = 94;  // behind the header, the header properties and the table's record header

// Messages shown as "KEY detail", so a test sees which key a message came from.
struct RecordedUi {
  std::vector<std::string> shown;
  ScriptUi Ui() {
    return {[](const std::string& key) { return key; }, [this](const std::string& text) { shown.push_back(text); },
            [](const std::string&) { return ScriptAnswer::Cancel; }, [] {}};
  }
};

struct Listed {
  std::string name, label;
  int64_t size;
  bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Listed& l) {
  return out << l.name << " " << l.size << " [" << l.label << "]";
}

std::string Ascii(const Bytes& utf16) {
  std::string text;
  for (size_t i = 0; i + 1 < utf16.size() && (utf16[i] | utf16[i + 1]); i += 2) text += static_cast<char>(utf16[i]);
  return text;
}

// What the archive's object table holds, read by the independent volume reader.
std::vector<Listed> TableObjects(const Bytes& volume, bool partitions) {
  const zeltest::VolumeView view = zeltest::ReadVolume(volume);
  EXPECT_EQ(view.error, "");
  std::vector<Listed> objects;
  for (const zeltest::TableEntry& entry : view.entries) {
    const Bytes info = zeltest::EntryInfo(entry);
    const uint32_t kind = zeltest::InfoField(info, 0);
    const std::string name = Ascii(zeltest::Utf16Bytes(entry.fullName));
    const int64_t size = static_cast<int64_t>(zeltest::InfoSize(info));
    if (partitions && kind == 3)
      objects.push_back({name + "\\", Ascii(zeltest::FindProperty(entry.properties, u"Label")), size});
    else if (!partitions && kind == 33)
      objects.push_back({"HDD" + name.substr(13), name, size});
  }
  return objects;
}

std::vector<Listed> ReadObjects() {
  std::vector<Listed> objects;
  for (TBackupObject o; GetNextBackupObject(o), !o.Name.empty();) {
    EXPECT_EQ(o.Origin, o.Name);
    objects.push_back({o.Name, o.Label, o.Size});
  }
  return objects;
}

// A copy of a volume with another object table: the entries given, the data phase unchanged.
Bytes WithEntries(const Bytes& volume, const std::vector<zeltest::TableEntry>& entries) {
  const zeltest::VolumeView view = zeltest::ReadVolume(volume);
  Bytes table;
  const auto put = [&](uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) table.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  for (const zeltest::TableEntry& e : entries) {
    const Bytes name = zeltest::Utf16Bytes(e.storedName);
    put(e.parent, 4);
    put(name.size(), 2);
    table.insert(table.end(), name.begin(), name.end());
    put(e.properties.size(), 4);
    table.insert(table.end(), e.properties.begin(), e.properties.end());
  }
  Bytes out(volume.begin(), volume.begin() + kTablePayloadAt - 6);
  const Bytes head = {0x24, 0, 0, 0, static_cast<uint8_t>(table.size()), static_cast<uint8_t>(table.size() >> 8)};
  out.insert(out.end(), head.begin(), head.end());
  out.insert(out.end(), table.begin(), table.end());
  out.insert(out.end(), volume.begin() + static_cast<std::ptrdiff_t>(kTablePayloadAt + view.table.size()), volume.end());
  return out;
}

class BackupFileReaderTest : public testing::Test {
 protected:
  // Reads the bytes as E:\BackupData.001.xbk.
  bool Read(const Bytes& bytes) {
    m.WriteFile('E', "BackupData.001.xbk", bytes);
    ui.shown.clear();
    return ReadBackupObjects(kPath, ui.Ui());
  }
  static constexpr const char* kPath = "E:\\BackupData.001.xbk";
  win32test::Win32Machine m;
  RecordedUi ui;
};

TEST_F(BackupFileReaderTest, ListsTheNamesSizesAndLabelsOfTheObjectTable) {
  struct Case {
    const char* what;
    const Bytes& volume;
    uint32_t kind;
    std::vector<Listed> listed;
  };
  const Case cases[] = {
      {"one partition", Archive(EngineArchive::OnePartition), 2, {{"C:\\", "SYSTEM", 1 << 20}}},
      {"three partitions",
       Archive(EngineArchive::ThreePartitions),
       2,
       {{"C:\\", "SYSTEM", 1 << 20}, {"D:\\", "DATA", 1 << 20}, {"G:\\", "", 5 << 20}}},
      {"two whole drives",
       Archive(EngineArchive::TwoDrives),
       4,
       {{"HDD0", "PHYSICALDRIVE0", 8 << 20}, {"HDD1", "PHYSICALDRIVE1", 4 << 20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupKind = 0;
    ASSERT_TRUE(Read(c.volume));
    EXPECT_EQ(ui.shown, std::vector<std::string>{});
    EXPECT_EQ(BackupKind, c.kind);
    const std::vector<Listed> read = ReadObjects();
    EXPECT_EQ(read, TableObjects(c.volume, c.kind == 2));
    EXPECT_EQ(read, c.listed);
    TBackupObject after{"x", 1, "y", "z"};
    GetNextBackupObject(after);  // used up: only the name is cleared
    EXPECT_EQ(after.Name, "");
    EXPECT_EQ(after.Label, "y");
  }
}

// The partition data of C: hold the bytes that a search for partition entries took for one,
// right behind the object table and inside the window that search looked at.
TEST_F(BackupFileReaderTest, PartitionDataNeverMakeARow) {
  const Bytes& volume = Archive(EngineArchive::OnePartition);
  const size_t tableEnd = kTablePayloadAt + zeltest::ReadVolume(volume).table.size();
  const Bytes pattern = frontendtest::OldScanPattern();
  const auto window = volume.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(volume.size(), 192 + 36864));
  ASSERT_NE(std::search(volume.begin() + static_cast<std::ptrdiff_t>(tableEnd), window, pattern.begin(), pattern.end()),
            window);
  ASSERT_TRUE(Read(volume));
  EXPECT_EQ(ReadObjects(), (std::vector<Listed>{{"C:\\", "SYSTEM", 1 << 20}}));
}

TEST_F(BackupFileReaderTest, DamagedFilesAreRefusedWithTheirMessage) {
  const Bytes& partition = Archive(EngineArchive::OnePartition);
  const Bytes& drives = Archive(EngineArchive::TwoDrives);
  const zeltest::VolumeView driveView = zeltest::ReadVolume(drives);
  const size_t tableEnd = kTablePayloadAt + zeltest::ReadVolume(partition).table.size();

  Bytes lowerMagic = partition;
  std::memcpy(lowerMagic.data() + 6, "tqfs", 4);
  std::vector<zeltest::TableEntry> entries = driveView.entries;
  entries[1].storedName = u"PHYSICALDRIVE";
  const Bytes noDigit = WithEntries(drives, entries);
  entries = driveView.entries;
  entries[2].storedName = u"PHYSICALDRIVE12";
  const Bytes twoDigits = WithEntries(drives, entries);
  // The property-set length of the first drive's entry, far beyond the file.
  Bytes hugeSet = drives;
  const size_t setLengthAt = kTablePayloadAt + 10 + 2 + driveView.entries[0].properties.size() + 6 + 28;
  ASSERT_EQ(zeltest::InfoField(Bytes(hugeSet.begin() + setLengthAt, hugeSet.begin() + setLengthAt + 4), 0),
            driveView.entries[1].properties.size());
  for (int i = 0; i < 4; ++i) hugeSet[setLengthAt + i] = i == 3 ? 0x7F : 0xFF;
  // A "Label" record whose own size runs past its set.
  entries = zeltest::ReadVolume(partition).entries;
  Bytes& props = entries[1].properties;
  const size_t labelAt = props.size() - (22 + 12);
  ASSERT_EQ(props[labelAt], 34);  // 22 + "SYSTEM"
  props[labelAt] = 200;
  const Bytes longLabel = WithEntries(partition, entries);

  struct Case {
    const char* what;
    Bytes volume;
    std::string message;  // the key and the start of the detail
  };
  const Case cases[] = {
      {"lower-case magic", lowerMagic, "UnuknowFileType"},
      {"a file backup", Archive(EngineArchive::FileBackup), "NoDiskInformation"},
      {"shorter than the magic", Bytes(partition.begin(), partition.begin() + 8), "ErrorRead the file ends at byte 8"},
      {"shorter than the header", Bytes(partition.begin(), partition.begin() + 40), "ErrorRead the file ends at byte 40"},
      {"ends in the header properties", Bytes(partition.begin(), partition.begin() + 60), "ErrorRead the file ends"},
      {"ends in the object table", Bytes(partition.begin(), partition.begin() + static_cast<std::ptrdiff_t>(tableEnd - 1)),
       "ErrorRead the file ends at byte " + std::to_string(tableEnd - 1) + ", inside the object table record"},
      {"PHYSICALDRIVE without digit", noDigit, "ErrorRead a whole drive is named \"PHYSICALDRIVE\""},
      {"PHYSICALDRIVE with two digits", twoDigits, "ErrorRead a whole drive is named \"PHYSICALDRIVE12\""},
      {"a property set beyond the file", hugeSet, "ErrorRead an object's properties run past the object table"},
      {"a property beyond its set", longLabel, "ErrorRead the object table entry 1 is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BackupKind = 77;
    EXPECT_FALSE(Read(c.volume));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].substr(0, c.message.size()), c.message) << ui.shown[0];
    EXPECT_EQ(BackupKind, 77u) << "a refused file leaves the kind as it was";
    EXPECT_EQ(ReadObjects(), std::vector<Listed>{});
  }
}

TEST_F(BackupFileReaderTest, AFileThatCannotBeOpenedIsNamed) {
  EXPECT_FALSE(ReadBackupObjects("E:\\missing.xbk", ui.Ui()));
  EXPECT_EQ(ui.shown, std::vector<std::string>{"FileNotExists E:\\missing.xbk"});
}

}  // namespace
