// Checks that every archive of the backup tests must pass, whatever its sources: volume sizes,
// headers, header properties, the whole object table in every volume, the framing rules (through
// the test-only reader) and the objects' data, joined across volumes and decoded.
#pragma once

#include <map>

#include "tests/archive2/archive2_util.h"
#include "tests/archive2/volume_reader.h"

namespace archive2 {

struct ArchiveContents {
  std::vector<VolumeView> views;
  std::map<uint32_t, Bytes> data;  // object index -> its decoded data, for objects with records
  std::map<uint32_t, int> starts;  // object index -> object start records seen
  std::map<uint32_t, int> ends;
};

// blockSize 0: the default block size is expected.
ArchiveContents CheckArchive(const PullResult& pulled, uint64_t maxSize, uint32_t blockSize);

// The object information (property "0") of a table entry.
Bytes EntryInfo(const TableEntry& entry);
uint64_t InfoSize(const Bytes& info);
uint32_t InfoField(const Bytes& info, size_t offset);

}  // namespace archive2
