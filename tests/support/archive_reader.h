// Archives read back for the tests: every volume through the independent volume reader, with the
// checks that every archive must pass whatever its sources (volume sizes, headers, header
// properties, the whole object table in every volume, the framing rules), and the objects' data
// joined across volumes and decoded.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/text.h"
#include "tests/support/volume_reader.h"

namespace zeltest {

struct ArchiveContents {
  std::vector<VolumeView> views;
  std::map<uint32_t, Bytes> data;  // object index -> its decoded data, for objects with records
  std::map<uint32_t, int> starts;  // object index -> object start records seen
  std::map<uint32_t, int> ends;
};

// The volumes of one archive in order. maxSize: the maximum volume size the writer was given
// (0: none); blockSize 0: the default block size is expected.
ArchiveContents ReadArchive(const std::vector<Bytes>& volumes, uint64_t maxSize, uint32_t blockSize);

// The volume files stem.001.xbk, stem.002.xbn, ... (file archives .fbk, .fbn) in a host folder,
// up to the first that is missing.
std::vector<Bytes> ReadVolumeSet(const std::string& folder, const std::string& stem, bool fileArchive = false);
std::string VolumeFileName(const std::string& stem, size_t number, bool fileArchive);

// One object of an archive: its full name in the table, its packed property records and its
// decoded data (empty when it has no records).
struct StoredObject {
  std::u16string name;
  Bytes properties;
  Bytes data;
};
// The objects of the first volume's table, in table order.
std::vector<StoredObject> StoredObjects(const ArchiveContents& archive);
// The object of that name, or null.
const StoredObject* FindObject(const std::vector<StoredObject>& objects, const std::u16string& name);

// The object information (property "0") of a table entry, and its fields.
Bytes EntryInfo(const TableEntry& entry);
uint64_t InfoSize(const Bytes& info);
uint32_t InfoField(const Bytes& info, size_t offset);

}  // namespace zeltest
