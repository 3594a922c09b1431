/*
 * Turns a run of volume files into decoded data per object, checking the format on the way. The
 * bytes from ReadVolumeSet go to ReadArchive, which parses one volume at a time, compares its
 * header and table with the first volume's, and carries an unfinished record over to the next.
 * Object indexes are positions in the table, which is how StoredObjects joins names with data.
 * Most failed checks are recorded and reading goes on, so one run can report several faults.
 */
#include "tests/support/archive_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "native/archive/tqfs_engine.h"

namespace zeltest {

std::vector<StoredObject> StoredObjects(const ArchiveContents& archive) {
  std::vector<StoredObject> objects;
  if (archive.views.empty()) return objects;
  const std::vector<TableEntry>& entries = archive.views[0].entries;
  for (size_t i = 0; i < entries.size(); i++) {
    // The table position is the key into the data map. An object without an entry there gets empty
    // data instead of being left out.
    const auto data = archive.data.find((uint32_t)i);
    objects.push_back({entries[i].fullName, entries[i].properties, data == archive.data.end() ? Bytes() : data->second});
  }
  return objects;
}

// The pointer leads into the caller's vector, so it is valid only while that vector lives
// unchanged. Of several objects with one name, the first is returned.
const StoredObject* FindObject(const std::vector<StoredObject>& objects, const std::u16string& name) {
  for (const StoredObject& object : objects)
    if (object.name == name) return &object;
  return nullptr;
}

Bytes EntryInfo(const TableEntry& entry) { return FindProperty(entry.properties, u"0"); }

// A field that does not fit gives 0, which a caller cannot tell from a stored 0. Reading at offset
// 40 needs at least 44 bytes.
uint32_t InfoField(const Bytes& info, size_t offset) {
  uint32_t v = 0;
  if (info.size() >= offset + 4) memcpy(&v, info.data() + offset, 4);
  return v;
}

// The size is the 8 bytes at offset 40, hence the minimum of 48. Shorter information gives 0.
uint64_t InfoSize(const Bytes& info) {
  uint64_t v = 0;
  if (info.size() >= 48) memcpy(&v, info.data() + 40, 8);
  return v;
}

// Volume 1 has its own extension: stem "a" gives a.001.xbk, then a.002.xbn. Three digits are a
// minimum width, so volume 1000 gets four.
std::string VolumeFileName(const std::string& stem, size_t number, bool fileArchive) {
  char suffix[32];
  if (number == 1)
    snprintf(suffix, sizeof(suffix), ".001.%s", fileArchive ? "fbk" : "xbk");
  else
    snprintf(suffix, sizeof(suffix), ".%03zu.%s", number, fileArchive ? "fbn" : "xbn");
  return stem + suffix;
}

std::vector<Bytes> ReadVolumeSet(const std::string& folder, const std::string& stem, bool fileArchive) {
  std::vector<Bytes> volumes;
  for (size_t number = 1;; number++) {
    const std::string path = folder + "/" + VolumeFileName(stem, number, fileArchive);
    if (!std::filesystem::exists(path)) return volumes;
    volumes.push_back(ReadHostFile(path));
  }
}

ArchiveContents ReadArchive(const std::vector<Bytes>& volumes, uint64_t maxSize, uint32_t blockSize) {
  ArchiveContents out;
  const size_t count = volumes.size();
  EXPECT_GE(count, 1u);
  // Joined payload of a data record that the end of a full volume cut.
  Bytes pending;
  // The pending variables live outside the volume loop because a record begun in one volume is
  // finished in a later one.
  uint32_t pendingState = 0;
  uint32_t pendingIndex = 0;
  bool hasPending = false;

  for (size_t k = 0; k < count; k++) {
    const Bytes& bytes = volumes[k];
    SCOPED_TRACE("volume " + std::to_string(k + 1));
    if (maxSize != 0 && k + 1 < count) { EXPECT_EQ(bytes.size(), maxSize) << "a full volume has exactly the maximum size"; }
    if (maxSize != 0) { EXPECT_LE(bytes.size(), maxSize); }
    EXPECT_EQ(bytes.size() % 65536, 0u) << "the program writes whole 64 KiB pieces";
    VolumeView view = ReadVolume(bytes);
    EXPECT_EQ(view.error, "");
    EXPECT_EQ(view.cut, k + 1 < count) << "only the last volume holds the end of the stream";
    if (k + 1 == count) { EXPECT_TRUE(view.endRecord); }
    // The fixed offsets read below need the full 40 bytes. Stopping here returns the volumes read
    // so far, without this one.
    if (view.header.size() != 40) return out;

    EXPECT_EQ(memcmp(view.header.data(), "TQFS", 4), 0);
    uint32_t fileNum, diskNum, version, reserved;
    memcpy(&version, &view.header[16], 4);
    memcpy(&reserved, &view.header[20], 4);
    memcpy(&fileNum, &view.header[24], 4);
    memcpy(&diskNum, &view.header[28], 4);
    EXPECT_EQ(version, 1u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(fileNum, k + 1) << "volume numbers count up";
    EXPECT_EQ(diskNum, 1u);
    // Block size 0 from the caller stands for the default of 32 MiB (0x2000000).
    EXPECT_EQ(view.blockSize, blockSize == 0 ? 0x2000000u : blockSize);
    EXPECT_EQ(view.maxSize, maxSize);
    for (uint64_t offset : view.syncOffsets) {
      EXPECT_GT(offset, view.propertiesEnd);
      // The grid is counted from the end of the header properties, not from the start of the file.
      // With properties ending at 200 and blocks of 65536, sync headers may lie at 65736, 131272
      // and so on.
      EXPECT_EQ((offset - view.propertiesEnd) % view.blockSize, 0u) << "sync header off the grid at " << offset;
    }
    if (k > 0) {
      const VolumeView& first = out.views[0];
      // The comparison stops at byte 24 because the volume number starts there and differs in each
      // volume.
      EXPECT_EQ(memcmp(view.header.data(), first.header.data(), 24), 0) << "header bytes 0 to 23 repeat";
      EXPECT_EQ(view.entries.size(), first.entries.size()) << "every volume carries the whole table";
      for (size_t e = 0; e < view.entries.size() && e < first.entries.size(); e++) {
        EXPECT_EQ(view.entries[e].fullName, first.entries[e].fullName);
        const Bytes a = EntryInfo(view.entries[e]);
        const Bytes b = EntryInfo(first.entries[e]);
        if (a.size() != 72 || b.size() != 72) {
          ADD_FAILURE() << "object information of entry " << e << " is not 72 bytes";
          continue;
        }
        // Only 56 of the 72 bytes must repeat. The last 16 are the ones that must still be zero in
        // the first volume, so later volumes may differ there.
        EXPECT_EQ(memcmp(a.data(), b.data(), 56), 0) << "object information repeats";
      }
    } else {
      for (const TableEntry& e : view.entries) {
        const Bytes info = EntryInfo(e);
        if (info.size() != 72) {
          ADD_FAILURE() << "object information is not 72 bytes";
          continue;
        }
        for (size_t i = 56; i < 72; i++) EXPECT_EQ(info[i], 0) << "first volume: no volume numbers yet";
      }
    }

    for (const DataRecord& r : view.records) {
      if (r.state == 0x228) {
        out.starts[r.index]++;
        // Indexing creates an empty entry, so an object that has a start record but no data still
        // appears in the map.
        out.data[r.index];
        continue;
      }
      if (r.state == 0x428) {
        out.ends[r.index]++;
        continue;
      }
      const bool continuation = (r.state & 0x4000u) != 0;
      EXPECT_EQ(continuation, hasPending) << "the rest of a cut record comes first in the next volume";
      if (continuation && hasPending) {
        EXPECT_EQ(r.index, pendingIndex);
        // Both parts of a cut record must agree on the compression bit, since the joined payload
        // is decoded by the state of its last part.
        EXPECT_EQ(r.state & 0x800u, pendingState & 0x800u);
      }
      // A continuation starts from what was saved: 40000 bytes at the end of one volume and 5000
      // in the next make a payload of 45000. If this part is cut as well, the sum is saved again,
      // so a record may span more than two volumes.
      Bytes payload = continuation ? pending : Bytes();
      payload.insert(payload.end(), r.payload.begin(), r.payload.end());
      hasPending = false;
      if (!r.complete) {
        pending = payload;
        pendingState = r.state;
        pendingIndex = r.index;
        hasPending = true;
        continue;
      }
      EXPECT_LE(payload.size(), 65536u);
      Bytes& data = out.data[r.index];
      if (r.state & 0x800u) {
        // A compressed block can only be decoded once its payload is complete, which is why parts
        // are joined first. The buffer holds one block of at most 64 KiB, and only the n decoded
        // bytes are appended.
        Bytes block(65536);
        const ULONG n = TQFSDecompress(block.data(), (ULONG)block.size(), payload.data(), (ULONG)payload.size());
        EXPECT_GT(n, 0u) << "a compressed block decodes";
        data.insert(data.end(), block.begin(), block.begin() + n);
      } else {
        data.insert(data.end(), payload.begin(), payload.end());
      }
    }
    out.views.push_back(view);
  }
  // A record still open after the last volume means that the archive lost its end.
  EXPECT_FALSE(hasPending);
  return out;
}

}  // namespace zeltest
