// The image generator's sector reader over any tree and read plan: a read fills only the
// sectors it reports, never past the image's end, gives the same bytes each time, and a built
// image carries its volume descriptor at sector 16.
//
// The bytes describe the image:
//   flags (bit 0 a boot image of 1 + (next byte & 3) sectors, bit 1 a volume label: a length
//   byte and that many characters);
//   files until a kind byte 0xFF: kind (bit 0: its reads fail), a path length byte, the image
//   path (backslashes between levels), a 16-bit little-endian size in units of 16 bytes;
//   then the read plan to its end: a 16-bit first sector and a sector count byte per read.
#include <cstring>
#include <memory>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

constexpr size_t kMostFiles = 64;
constexpr size_t kMostReads = 64;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return at_ < size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  std::vector<char> Text(size_t length) {
    std::vector<char> text;
    for (size_t i = 0; i < length && More(); ++i) text.push_back(static_cast<char>(Byte()));
    text.push_back('\0');
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

struct FileSource {
  uint32_t index;
  bool fails;
};

// Each sector of a file is a pattern of its file and offset, so any mix-up shows.
BOOLEAN FillSector(PVOID context, PVOID buffer, ULONGLONG offset, ULONGLONG length) {
  const auto* source = static_cast<const FileSource*>(context);
  if (buffer == nullptr) return TRUE;  // the opening call
  if (source->fails) return FALSE;
  auto* out = static_cast<uint8_t*>(buffer);
  for (ULONGLONG i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(source->index * 31 + (offset + i) / 7);
  return TRUE;
}

std::vector<uint8_t> Read(CdfsInfo* info, ULONG first, ULONG count, ULONG* read, NTSTATUS* status) {
  // Exactly sized, so that the sanitizers see a sector written past the ones asked for.
  std::vector<uint8_t> buffer(static_cast<size_t>(count) * CDFS_SECTOR_SIZE + (count == 0 ? 1 : 0));
  *status = CdfsReadSectors(info, first, count, buffer.data(), read);
  return buffer;
}

}  // namespace

int FuzzIsoSectorReaderFillsOnlyWhatItReports(const uint8_t* data, size_t size) {
  FuzzAttachMachine();
  Input in(data, size);
  auto info = std::make_unique<CdfsInfo>();
  CdfsInit(info.get());
  const uint8_t flags = in.Byte();
  std::vector<uint8_t> boot;
  if (flags & 1) {
    boot.resize((1 + (in.Byte() & 3)) * CDFS_SECTOR_SIZE, 0xB0);
    CdfsSetBootImage(info.get(), boot.data(), static_cast<ULONG>(boot.size() / CDFS_SECTOR_SIZE));
  }
  if (flags & 2) CdfsSetVolumeLabel(info.get(), in.Text(in.Byte()).data());

  std::vector<std::unique_ptr<FileSource>> sources;
  while (in.More() && sources.size() < kMostFiles) {
    const uint8_t kind = in.Byte();
    if (kind == 0xFF) break;
    const std::vector<char> path = in.Text(in.Byte());
    const ULONG bytes = static_cast<ULONG>(in.Word()) * 16;
    sources.push_back(std::make_unique<FileSource>(FileSource{static_cast<uint32_t>(sources.size()), (kind & 1) != 0}));
    CdfsAddCallbackFile(info.get(), FillSector, sources.back().get(), bytes, path.data());
  }
  CdfsBuildImage(info.get());

  ULONG read = 0;
  NTSTATUS status = 0;
  if (!info->Built) {
    Read(info.get(), 0, 1, &read, &status);
    FuzzCheck(status == CDFS_STATUS_NOT_BUILT && read == 0, "an image that was not built reads nothing");
  } else {
    const std::vector<uint8_t> descriptor = Read(info.get(), 16, 1, &read, &status);
    FuzzCheck(status == 0 && read == 1 && std::memcmp(descriptor.data() + 1, "CD001", 5) == 0,
              "sector 16 holds the primary volume descriptor");
    for (size_t i = 0; i < kMostReads && in.More(); ++i) {
      const ULONG first = in.Word();
      const ULONG count = in.Byte();
      const std::vector<uint8_t> once = Read(info.get(), first, count, &read, &status);
      if (first >= info->TotalSectors) {
        FuzzCheck(status == CDFS_STATUS_END_OF_IMAGE && read == 0, "a read past the end reads nothing");
        continue;
      }
      const ULONG room = info->TotalSectors - first;
      FuzzCheck(status == 0 && read <= count && read <= room, "a read fills at most the sectors asked for and held");
      ULONG again = 0;
      const std::vector<uint8_t> twice = Read(info.get(), first, count, &again, &status);
      FuzzCheck(again == read && std::memcmp(once.data(), twice.data(), read * CDFS_SECTOR_SIZE) == 0,
                "a sector reads the same each time");
    }
  }
  CdfsFree(info.get());
  return 0;
}
