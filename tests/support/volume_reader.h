// A reader of volume files for tests, written from the format alone and apart from the engine's
// writer and reader: it walks one volume byte by byte and checks the framing rules on the way
// (headers, the block grid and its sync headers, fragments, the end record and the zero fill).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zeltest {

struct TableEntry {
  uint32_t parent = 0;
  std::u16string storedName;
  std::u16string fullName;
  std::vector<uint8_t> properties;  // packed records
};

struct DataRecord {
  uint32_t state = 0;
  uint32_t index = 0;
  std::vector<uint8_t> payload;
  bool complete = true;  // false: cut by the end of a full volume
};

struct VolumeView {
  std::string error;  // the first broken rule; empty when the volume is sound
  std::vector<uint8_t> header;       // the 40-byte header payload
  std::vector<uint8_t> properties;   // the header properties record's payload
  uint64_t propertiesEnd = 0;        // P: where the block grid starts
  uint32_t blockSize = 0;
  uint64_t maxSize = 0;
  uint32_t tableFragments = 0;
  std::vector<uint8_t> table;        // the object table record's payload
  std::vector<TableEntry> entries;
  std::vector<DataRecord> records;   // object records in file order (data phase)
  std::vector<uint64_t> syncOffsets; // where sync headers stand
  uint32_t voidedHeaders = 0;        // record headers cut by a block boundary
  uint32_t midPayloadSyncs = 0;      // sync headers inside a payload
  bool endRecord = false;
  bool zeroFill = false;
  uint64_t engineEnd = 0;            // just past the engine's last byte
  bool cut = false;                  // the volume ended inside the stream (it was full)
};

// Walks one volume file. A volume whose stream is cut at its end (a full volume) is sound.
VolumeView ReadVolume(const std::vector<uint8_t>& bytes);

// The value of a packed property record by name in a run ("0", "1", "Label"...); empty if absent.
std::vector<uint8_t> FindProperty(const std::vector<uint8_t>& run, const std::u16string& name, bool* found = nullptr);

}  // namespace zeltest
