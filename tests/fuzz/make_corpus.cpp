// Writes the seed corpora of the fuzz harnesses (run by hand; the seeds are kept in the repo):
//   fuzz_make_corpus tests/fuzz/corpus
// The seeds are what the producing code writes (compressed blocks, backup and restore scripts,
// volume files of small file backups, whole partition, drive and file archives, image
// descriptions) and samples of the random and mutated inputs of the decoder's and the script
// readers' random-loop tests. Fixed seeds give the same files each time, but for the host file
// times inside the seeds of file backups.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "native/archive/tqfs_api.h"
#include "native/archive/tqfs_compress.h"
#include "native/archive/tqfs_engine.h"
#include "native/archive/tqfs_step.h"
#include "platform/ntsim/ntsim.h"
#include "tests/app/test_scripts.h"
#include "tests/fuzz/fuzz_targets.h"
#include "tests/support/scratch_machine.h"
#include "tools/jobscript/job_script.h"

namespace {

using Bytes = std::vector<uint8_t>;

class CorpusWriter {
 public:
  CorpusWriter(const std::string& root, const std::string& name) : dir_(root + "/" + name) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void Put(const std::string& what, const Bytes& bytes) {
    char name[64];
    std::snprintf(name, sizeof name, "%02d-%s", count_++, what.c_str());
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
  std::string dir_;
  int count_ = 0;
};

using zeltest::BytesOf;

Bytes Compressed(const Bytes& block) {
  Bytes out(block.size());
  out.resize(TQFSCompress(block.data(), static_cast<ULONG>(block.size()), out.data(), static_cast<ULONG>(out.size())));
  return out;
}

// The damage of the decoder's mutation loop: flipped bits, a cut end, a run overwritten,
// bytes appended, a chunk header damaged.
Bytes Damaged(Bytes b, int how, std::mt19937& gen) {
  if (b.empty()) return b;
  switch (how % 5) {
    case 0:
      for (int k = 0; k < 1 + static_cast<int>(gen() % 4); ++k)
        b[gen() % b.size()] ^= static_cast<uint8_t>(1 << (gen() % 8));
      break;
    case 1:
      b.resize(gen() % b.size());
      break;
    case 2: {
      const size_t at = gen() % b.size();
      for (size_t k = at; k < std::min(b.size(), at + 1 + gen() % 40); ++k) b[k] = static_cast<uint8_t>(gen());
      break;
    }
    case 3:
      for (int k = 0; k < 1 + static_cast<int>(gen() % 5); ++k) b.push_back(static_cast<uint8_t>(gen()));
      break;
    default:
      if (b.size() > 1) b[1] ^= static_cast<uint8_t>(gen() % 256);
      break;
  }
  return b;
}

void BlockDecoderSeeds(const std::string& root) {
  CorpusWriter out(root, "block_decoder");
  std::string prose;
  while (prose.size() < 6000) prose += "The backup of C: holds every sector the volume uses.\r\n";
  Bytes counting(9000);
  for (size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<uint8_t>(i * i / 7);
  Bytes mixed = BytesOf(prose);
  for (int i = 0; i < 2000; ++i) mixed.push_back(static_cast<uint8_t>(i * 2654435761u >> 24));
  const Bytes blocks[] = {Compressed(Bytes(4096, 0)), Compressed(BytesOf(prose)), Compressed(counting),
                          Compressed(mixed), Compressed(Bytes(65536, 0xE5))};
  const char* names[] = {"zeros", "text", "counting", "mixed", "full-block"};
  for (int i = 0; i < 5; ++i) out.Put(names[i], blocks[i]);
  out.Put("stored-chunk", {0x05, 0x00, 1, 2, 3});
  out.Put("abc-seven-times", {0x08, 0x80, 0x08, 0x61, 0x62, 0x63, 0x2F, 0x00});
  std::mt19937 gen(77);
  for (int i = 0; i < 10; ++i) out.Put("damaged", Damaged(blocks[i % 4], i, gen));
  // Noise with a plausible chunk header, as the random loop makes it.
  std::mt19937 noise(2024);
  for (int i = 0; i < 4; ++i) {
    Bytes b(3 + noise() % 200);
    for (auto& x : b) x = static_cast<uint8_t>(noise());
    const uint32_t length = 3 + noise() % b.size();
    b[0] = static_cast<uint8_t>(length);
    b[1] = static_cast<uint8_t>(0x80 | (length >> 8));
    out.Put("noise", b);
  }
}

void ScriptReaderSeeds(const std::string& root) {
  CorpusWriter out(root, "script_reader");
  using jobscript::Dir;
  using jobscript::File;
  jobscript::Job partitions;
  partitions.logicalDrives = {u"C:\\", u"D:\\"};
  partitions.rescue = 1;
  partitions.rescueDrive = u"F:\\";
  jobscript::Job whole;
  whole.opcode = u"PhysDriveBackup";
  whole.physDrives = {u"Hard Disk 0", u"Hard Disk 1"};
  jobscript::Job files;
  files.opcode = u"FileBackup";
  files.logicalDrives = {u"C:\\"};
  files.roots = {Dir(u"C:\\", {Dir(u"Data", {File(u"a.txt"), Dir(u"Sub", {File(u"b.txt")})}), File(u"boot.ini")})};
  jobscript::Job bare;
  bare.withStorage = false;
  const Bytes scripts[] = {zeltest::JobScript(partitions), zeltest::JobScript(whole),
                           zeltest::JobScript(files), zeltest::JobScript(bare),
                           apptest::RestoreScript()};
  const char* names[] = {"partitions", "whole-drives", "file-tree", "no-storage", "restore"};
  for (int i = 0; i < 5; ++i) out.Put(names[i], scripts[i]);
  out.Put("restore-bad-header", apptest::RestoreScriptWithBadHeader());
  out.Put("no-options", apptest::BackupScriptWithoutOptions());
  out.Put("opcode-only", apptest::OpcodeOnlyScript());
  // Mutations as the readers' random loop makes them: a unit changed, a run cut or repeated,
  // a cut to an odd length, the tail of another script spliced on.
  std::mt19937 gen(0x5C12);
  for (int i = 0; i < 8; ++i) {
    Bytes b = scripts[i % 5];
    const Bytes& other = scripts[(i + 2) % 5];
    const size_t at = 2 * (gen() % (b.size() / 2));
    switch (i % 4) {
      case 0: b[at] = static_cast<uint8_t>("<>\"= /\0a"[gen() % 8]); b[at + 1] = 0; break;
      case 1: b.erase(b.begin() + at, b.begin() + std::min(b.size(), at + 2 * (1 + gen() % 16))); break;
      case 2: b.resize(at + 1); break;
      default: b.resize(at); b.insert(b.end(), other.begin() + 2 * (gen() % (other.size() / 2)), other.end()); break;
    }
    out.Put("mutated", b);
  }
}

// The stream a backup handle gives, pulled whole; with a maximum volume size the engine's volume
// switches are taken as the native program takes them (every volume but the last is that long).
Bytes PulledStream(PTQFS_HANDLE h, uint32_t maxSize) {
  Bytes stream, piece(65536);
  const ULONG limit = maxSize == 0 ? 0x40000000u : maxSize;
  if (TQFSSetMaxFileSize(h, limit, 0) != 0) return {};
  for (int pulls = 0; pulls < 10000; ++pulls) {
    ULONG done = 0;
    const TQFS_STATUS status = TQFSRead(h, 0, piece.data(), static_cast<ULONG>(piece.size()), &done);
    if (status == TQFS_STATUS_MAX_FILE_SIZE) {
      if (maxSize == 0 || stream.size() % maxSize != 0 || TQFSNextVolume(h, FALSE) != 0 ||
          TQFSSetMaxFileSize(h, limit, 0) != 0)
        return {};
      continue;
    }
    if (status != 0 || done == 0) break;
    stream.insert(stream.end(), piece.begin(), piece.begin() + done);
  }
  TQFSClose(h);
  return stream;
}

// A backup handle over the named objects, with a small block grid (stored in the header
// properties as any other): the default one pads an archive to 32 MiB.
PTQFS_HANDLE Backup(const std::vector<std::u16string>& objects, uint32_t blockSize) {
  PTQFS_HANDLE h = TQFSCreate();
  if (h == nullptr) return nullptr;
  h->ulBlockPos = blockSize;
  for (const std::u16string& object : objects) {
    UNICODE_STRING s = {static_cast<USHORT>(object.size() * 2), static_cast<USHORT>(object.size() * 2),
                        const_cast<PWSTR>(object.c_str())};
    TQFSAddObject(h, &s);
  }
  return h;
}

// The bytes of a file backup of one host file, pulled from the engine whole.
Bytes FileArchive(const std::string& machine, const std::string& name, const Bytes& contents) {
  const std::string host = machine + "/volumes/c/" + name;
  std::ofstream(host, std::ios::binary)
      .write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
  PTQFS_HANDLE h = Backup({u"C:\\", u"C:\\" + std::u16string(name.begin(), name.end())}, 4096);
  return h == nullptr ? Bytes() : PulledStream(h, 0);
}

void VolumeFramingSeeds(const std::string& root) {
  CorpusWriter out(root, "volume_frames");
  std::string error;
  const std::string machine = ntsim::CreateTempMachine(error);
  if (machine.empty() || !ntsim::Attach(machine, error)) {
    std::fprintf(stderr, "fuzz_make_corpus: no machine: %s\n", error.c_str());
    return;
  }
  ntsim::SetFixedTime(132000000000000000ll);  // the archives' creation time, 2019
  std::string prose;
  while (prose.size() < 3000) prose += "volume file framing\r\n";
  Bytes binary(700);
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
  const Bytes text = FileArchive(machine, "notes.txt", BytesOf(prose));
  const Bytes raw = FileArchive(machine, "data.bin", binary);
  const Bytes empty = FileArchive(machine, "empty.txt", {});
  ntsim::Detach();
  ntsim::RemoveMachineFolder(machine);
  out.Put("text-file", text);
  out.Put("binary-file", raw);
  out.Put("empty-file", empty);
  std::mt19937 gen(41);
  for (int i = 0; i < 6; ++i) out.Put("damaged", Damaged(i % 2 ? raw : text, i, gen));
}

// A restore-stream seed: the cut size, then the stream.
Bytes RestoreInput(PTQFS_HANDLE h, uint32_t maxSize) {
  if (h == nullptr) return {};
  Bytes input(4);
  std::memcpy(input.data(), &maxSize, 4);
  const Bytes stream = PulledStream(h, maxSize);
  input.insert(input.end(), stream.begin(), stream.end());
  return input;
}

// The sources of the fuzz machine's restore pairs: C: with random, text and zero runs, a small
// tree of files on it, and the drive C: lies on.
void RestoreStreamSeeds(const std::string& root) {
  CorpusWriter out(root, "restore_stream");
  std::string error;
  const std::string machine = ntsim::CreateTempMachine(error, kFuzzMachine);
  if (machine.empty() || !ntsim::Attach(machine, error)) {
    std::fprintf(stderr, "fuzz_make_corpus: no machine: %s\n", error.c_str());
    return;
  }
  Bytes partition(256u << 10, 0);
  std::mt19937 gen(5);
  const std::string line = "A restore writes back every block the archive holds. ";
  for (size_t i = 0; i < partition.size() / 4; ++i)
    partition[i] = (i / 4096) % 4 ? static_cast<uint8_t>(line[i % line.size()]) : static_cast<uint8_t>(gen());
  std::fstream image(machine + "/disks/PHYSICALDRIVE0.img", std::ios::binary | std::ios::in | std::ios::out);
  image.seekp(64 * 512);  // where kFuzzMachine's C: starts
  image.write(reinterpret_cast<const char*>(partition.data()), static_cast<std::streamsize>(partition.size()));
  image.close();
  std::filesystem::create_directories(machine + "/volumes/c/Data/Sub");
  std::string prose;
  while (prose.size() < 5000) prose += "restore stream\r\n";
  std::ofstream(machine + "/volumes/c/Data/notes.txt", std::ios::binary) << prose;
  std::ofstream(machine + "/volumes/c/Data/Sub/noise.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(partition.data()), 9000);
  std::ofstream(machine + "/volumes/c/Data/Sub/empty.txt", std::ios::binary);
  const std::vector<std::u16string> files = {u"C:\\", u"C:\\Data", u"C:\\Data\\notes.txt", u"C:\\Data\\Sub",
                                             u"C:\\Data\\Sub\\noise.bin", u"C:\\Data\\Sub\\empty.txt"};
  const Bytes seeds[] = {RestoreInput(Backup({u"C:"}, 4096), 0), RestoreInput(Backup({u"C:"}, 3001), 16384),
                         RestoreInput(Backup({u"PHYSICALDRIVE0"}, 4099), 0), RestoreInput(Backup(files, 3000), 0),
                         RestoreInput(Backup(files, 1000), 4096)};
  ntsim::Detach();
  ntsim::RemoveMachineFolder(machine);
  const char* names[] = {"partition", "partition-volumes", "whole-drive", "files", "files-volumes"};
  for (int i = 0; i < 5; ++i) out.Put(names[i], seeds[i]);
  std::mt19937 damage(61);
  for (int i = 0; i < 6; ++i) out.Put("damaged", Damaged(seeds[(i * 3) % 5], i, damage));
}

// An image description in the harness's own format (iso_sectors_fuzz.cpp).
struct ImageDescription {
  Bytes bytes;
  void Byte(uint8_t b) { bytes.push_back(b); }
  void Word(uint16_t w) { Byte(static_cast<uint8_t>(w)); Byte(static_cast<uint8_t>(w >> 8)); }
  void Text(const std::string& text) {
    Byte(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void File(uint8_t kind, const std::string& path, uint16_t units) {
    Byte(kind);
    Text(path);
    Word(units);
  }
  void Read(uint16_t first, uint8_t count) { Word(first); Byte(count); }
};

void IsoSectorSeeds(const std::string& root) {
  CorpusWriter out(root, "iso_sectors");
  ImageDescription empty;
  empty.Byte(0);
  empty.Byte(0xFF);
  empty.Read(0, 20);
  out.Put("empty-image", empty.bytes);

  ImageDescription rescue;  // the rescue disc's layout: a boot image, a label, text files
  rescue.Byte(3);
  rescue.Byte(0);
  rescue.Text("Rescue disk");
  rescue.File(0, "!rescue.txt", 128);
  rescue.File(0, "!readme.txt", 40);
  rescue.File(0, "bootcd.txt", 2);
  rescue.Byte(0xFF);
  for (uint16_t s = 0; s < 40; s += 7) rescue.Read(s, 7);
  out.Put("rescue-disc", rescue.bytes);

  ImageDescription archive;  // a backup disc: volume files in a folder, one that fails to read
  archive.Byte(2);
  archive.Text("BACKUP");
  archive.File(0, "Backup\\BackupData.001.xbk", 4096);
  archive.File(1, "Backup\\BackupData.002.xbn", 300);
  archive.File(0, "Backup\\Deeper\\Level\\x.txt", 1);
  archive.Byte(0xFF);
  archive.Read(0, 255);
  archive.Read(20, 3);
  archive.Read(60000, 1);
  out.Put("backup-disc", archive.bytes);

  ImageDescription refused;  // paths the tree refuses, and an empty file
  refused.Byte(0);
  refused.File(0, "", 1);
  refused.File(0, "a\\\\b", 1);
  refused.File(0, "..\\up", 1);
  refused.File(0, std::string(230, 'N'), 1);
  refused.File(0, "empty", 0);
  refused.Byte(0xFF);
  refused.Read(18, 4);
  out.Put("refused-paths", refused.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_corpus CORPUS_DIR\n");
    return 2;
  }
  const std::string root = argv[1];
  VolumeFramingSeeds(root);  // these two attach a machine of their own first
  RestoreStreamSeeds(root);
  FuzzAttachMachine();
  BlockDecoderSeeds(root);
  ScriptReaderSeeds(root);
  IsoSectorSeeds(root);
  return 0;
}
