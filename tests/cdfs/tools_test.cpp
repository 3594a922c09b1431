// Images the generator builds, read by ordinary ISO 9660 tools: every file
// listed at its place with its size, and its bytes extracted equal to the source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "native/cdfs/cdfs_gen.h"
#include "tests/cdfs/cdfs_test_util.h"
#include "tests/support/run_program.h"
#include "tests/support/text.h"

using namespace cdfstest;
namespace fs = std::filesystem;

namespace {

// A command line of the outside tools through the shell, its output and errors joined.
zeltest::RunResult Shell(const std::string& command) {
  // Joined output puts a tool's error text into the failure messages below, which print only
  // `out`. The exit status is that of the shell, so it is the tool's own for a single command.
  zeltest::RunOptions options;
  options.joinOutput = true;
  options.timeoutSeconds = 120;
  return zeltest::RunProgram({"/bin/sh", "-c", command}, options);
}

// `command -v` only looks the name up and exits non-zero when the shell cannot find it, so no tool
// is started here.
bool HaveTool(const std::string& tool) { return Shell("command -v " + tool).exitStatus == 0; }

// Inside single quotes the shell expands nothing, which image names such as "!readme.txt" and the
// temporary paths rely on. The text itself must not hold a single quote, as that would end the
// quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }


// One file of the test image: where it sits in the image, what it holds.
struct ImageFile {
  // Begins with "/", because Slashes puts it there; the parsed listings use the same form as their
  // map keys.
  std::string path;  // image path as the tools show it, "/" separated
  std::vector<uint8_t> bytes;
};

// A tree with the root's callback files, disk files of every size class,
// nested directories and an empty file, plus a boot image.
class ToolImage : public ::testing::Test {
 protected:
  // Each addition to the image is mirrored in `files_`, which is all the later checks compare
  // against. A failed ASSERT here keeps the test body from running, but TearDown still runs.
  void SetUp() override {
    for (const char* tool : {"xorriso", "isoinfo", "bsdtar"})
      ASSERT_TRUE(HaveTool(tool)) << tool << " is missing: run ./scripts/setup";
    // Three different fill bytes, so that data taken from the wrong callback shows up as a
    // difference in content.
    readme_.fill = 0x21;
    archive_.fill = 0x42;
    mark_.fill = 0x63;
    struct Disk {
      const char* name;
      const char* image;
      size_t size;
    };
    // The sizes sit around the 2048-byte sector: 0 has no data, 4096 fills two sectors exactly,
    // 2049 spills one byte into a second, and 131077 leaves five bytes over. Directory names are
    // written in upper case because the image stores them so and the listings are compared by
    // exact case.
    const std::vector<Disk> disks = {
        {"t_setup.exe", "setup.exe", 70000},
        {"t_empty.txt", "empty.txt", 0},
        {"t_ntldr", "BOOT\\I386\\ntldr", 2049},
        {"t_window.bin", "BOOT\\I386\\window.bin", 65536 * 2 + 5},
        {"t_deep.txt", "A\\B\\C\\D\\E\\F\\G\\deep.txt", 12345},
        {"t_long", "LONG\\a_rather_long_file_name_of_sixty_four_characters_0123456789.dat", 4096},
    };
    for (size_t i = 0; i < disks.size(); i++) {
      // The index gives each file its own pattern argument, 1000, 1001 and so on, so that two
      // files with swapped extents do not compare equal.
      std::vector<uint8_t> bytes = Pattern(disks[i].size, 1000 + (uint32_t)i);
      WriteDiskFile(disks[i].name, bytes);
      ASSERT_EQ(CdfsAddFile(image_.get(), NtPath(disks[i].name).c_str(), disks[i].image), 0) << disks[i].image;
      files_.push_back({Slashes(disks[i].image), bytes});
    }
    struct Callback {
      CallLog* log;
      const char* image;
      size_t size;
    };
    // The log is handed over as the callback's context and its address must stay valid until
    // ReadAll has fetched the data, hence the fixture members. "mark.cb" goes into BOOT\I386
    // beside two disk files, so one directory mixes both kinds.
    for (const Callback& c : std::vector<Callback>{{&readme_, "!readme.txt", 120},
                                                   {&archive_, "BackupData.001.xbk", 300001},
                                                   {&mark_, "BOOT\\I386\\mark.cb", 1}}) {
      ASSERT_EQ(CdfsAddCallbackFile(image_.get(), RecordingCallback, c.log, (ULONG)c.size, c.image), 0);
      files_.push_back({Slashes(c.image), CallbackBytes(c.log->fill, c.size)});
    }
    boot_ = Pattern(CDFS_SECTOR_SIZE, 7);
    ASSERT_EQ(CdfsSetBootImage(image_.get(), boot_.data(), 1), 0);
    // The label has to be set before the build: a label given later does not reach the sectors
    // until the next build.
    CdfsSetVolumeLabel(image_.get(), "Backup1");
    CdfsBuildImage(image_.get());
    ASSERT_TRUE(image_->Built);
    path_ = WriteTemp(ReadAll(image_.get()), ".iso");
    out_ = path_ + ".out";
    fs::create_directories(out_);
  }
  void TearDown() override {
    // Setting CDFS_KEEP_IMAGE to anything keeps the .iso for inspection, while the extracted files
    // still go. The empty checks cover a SetUp that stopped before it had made the paths.
    if (!path_.empty() && getenv("CDFS_KEEP_IMAGE") == nullptr) fs::remove(path_);
    if (!out_.empty()) fs::remove_all(out_);
  }
  static std::string Slashes(std::string path) {
    for (char& c : path)
      if (c == '\\') c = '/';
    return "/" + path;
  }
  // Every directory that the files imply, "/A", "/A/B", ...
  std::vector<std::string> Directories() const {
    // The search starts at 1 to step over the leading slash: "/BOOT/I386/ntldr" gives "/BOOT" and
    // "/BOOT/I386", and "/setup.exe" gives nothing. Duplicates are dropped because ExpectListing
    // uses the number of entries.
    std::vector<std::string> dirs;
    for (const ImageFile& f : files_)
      for (size_t cut = f.path.find('/', 1); cut != std::string::npos; cut = f.path.find('/', cut + 1))
        if (std::find(dirs.begin(), dirs.end(), f.path.substr(0, cut)) == dirs.end())
          dirs.push_back(f.path.substr(0, cut));
    return dirs;
  }
  void ExpectListing(const std::map<std::string, uint64_t>& listed, const std::map<std::string, bool>& isDir,
                     const std::string& tool, const std::string& output) {
    // Both maps must be filled with the same keys, since `at` throws for a path that is only in
    // `listed`.
    for (const ImageFile& f : files_) {
      auto it = listed.find(f.path);
      ASSERT_NE(it, listed.end()) << tool << " does not list " << f.path << "\n" << output;
      EXPECT_EQ(it->second, f.bytes.size()) << tool << ": size of " << f.path;
      EXPECT_FALSE(isDir.at(f.path)) << tool << ": " << f.path;
    }
    for (const std::string& d : Directories()) {
      ASSERT_TRUE(isDir.count(d)) << tool << " does not list " << d << "\n" << output;
      EXPECT_TRUE(isDir.at(d)) << tool << ": " << d;
    }
    // With each expected name already found, an equal count means that nothing else was listed.
    // Here that is 9 files and 10 directories, 19 entries, without the root.
    EXPECT_EQ(listed.size(), files_.size() + Directories().size()) << tool << "\n" << output;
  }
  void ExpectExtracted(const std::string& root, const std::string& tool) {
    for (const ImageFile& f : files_) {
      // The strings are joined before the path is made: `f.path` starts with "/", and the `/`
      // operator of fs::path would discard the root in front of an absolute path.
      const fs::path host = root + f.path;
      ASSERT_TRUE(fs::exists(host)) << tool << " did not extract " << f.path;
      EXPECT_TRUE(zeltest::ReadHostFile(host) == f.bytes) << tool << ": bytes of " << f.path;
    }
  }

  Image image_;
  CallLog readme_, archive_, mark_;
  std::vector<uint8_t> boot_;
  std::vector<ImageFile> files_;
  std::string path_, out_;
};

TEST_F(ToolImage, Xorriso) {
  // `-abort_on FAILURE` turns a problem of that severity into a non-zero exit, and `--` ends the
  // arguments of `-find`.
  const zeltest::RunResult list = Shell("xorriso -abort_on FAILURE -indev " + Quote(path_) + " -find / -exec lsdl --");
  ASSERT_EQ(list.exitStatus, 0) << list.out;
  // "-rw-r--r--    1 0        0          70000 Dec 19  2026 '/setup.exe'"
  const std::regex line(R"(^([d-])\S*\s+\d+\s+\S+\s+\S+\s+(\d+)\s+.*'(/[^']*)'$)");
  std::map<std::string, uint64_t> listed;
  std::map<std::string, bool> isDir;
  std::istringstream lines(list.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    // Program messages share the joined output with the listing; whatever does not have the shape
    // of an entry is passed over.
    if (!std::regex_match(l, m, line)) continue;
    // The root is listed too, but Directories does not contain it, so it would upset the count.
    if (m[3] == "/") continue;
    listed[m[3]] = std::stoull(m[2]);
    isDir[m[3]] = m[1] == "d";
  }
  ExpectListing(listed, isDir, "xorriso", list.out);

  const zeltest::RunResult boot = Shell("xorriso -indev " + Quote(path_) + " -report_el_torito plain");
  EXPECT_EQ(boot.exitStatus, 0) << boot.out;
  // The row reads: first boot image, for BIOS, marked bootable, without disk emulation.
  EXPECT_NE(boot.out.find("El Torito boot img :   1  BIOS  y   none"), std::string::npos) << boot.out;

  // xorriso refuses to write to the host's file system until `-osirrox on` allows it.
  const zeltest::RunResult extract = Shell("xorriso -osirrox on -indev " + Quote(path_) + " -extract / " + Quote(out_ + "/x"));
  ASSERT_EQ(extract.exitStatus, 0) << extract.out;
  ExpectExtracted(out_ + "/x", "xorriso");
}

TEST_F(ToolImage, Isoinfo) {
  const zeltest::RunResult info = Shell("isoinfo -d -i " + Quote(path_));
  ASSERT_EQ(info.exitStatus, 0) << info.out;
  EXPECT_NE(info.out.find("Volume id: Backup1"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Volume size is: " + std::to_string(image_->TotalSectors)), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("El Torito"), std::string::npos) << info.out;

  const zeltest::RunResult list = Shell("isoinfo -l -i " + Quote(path_));
  ASSERT_EQ(list.exitStatus, 0) << list.out;
  // "Directory listing of /BOOT/I386/" then "----------   0    0    0            2049 ... [     35 00]  ntldr "
  const std::regex heading(R"(^Directory listing of (/.*)$)");
  // The name is what follows the bracketed extent; the lazy group leaves the padding spaces after
  // it to the final `\s*`.
  const std::regex entry(R"(^([d-])\S*\s+\d+\s+\d+\s+\d+\s+(\d+)\s.*\]\s+(.*?)\s*$)");
  std::map<std::string, uint64_t> listed;
  std::map<std::string, bool> isDir;
  // Entries carry bare names, so the last heading is remembered across lines. It ends in a slash:
  // "/BOOT/I386/" and "ntldr" join to the full path.
  std::string dir;
  std::istringstream lines(list.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (std::regex_match(l, m, heading)) {
      dir = m[1];
    } else if (std::regex_match(l, m, entry)) {
      const std::string name = m[3];
      if (name == "." || name == "..") continue;
      listed[dir + name] = std::stoull(m[2]);
      isDir[dir + name] = m[1] == "d";
    }
  }
  ExpectListing(listed, isDir, "isoinfo", list.out);

  for (const ImageFile& f : files_) {
    const std::string target = out_ + "/isoinfo.bin";
    // The redirection truncates the target, so one file serves all rounds and the empty file
    // yields an empty target. Only standard output is redirected, which leaves error messages in
    // `x.out`.
    const zeltest::RunResult x = Shell("isoinfo -i " + Quote(path_) + " -x " + Quote(f.path) + " > " + Quote(target));
    ASSERT_EQ(x.exitStatus, 0) << x.out;
    EXPECT_TRUE(zeltest::ReadHostFile(target) == f.bytes) << "isoinfo: bytes of " << f.path;
  }
}

TEST_F(ToolImage, Bsdtar) {
  const zeltest::RunResult list = Shell("bsdtar -tvf " + Quote(path_));
  ASSERT_EQ(list.exitStatus, 0) << list.out;
  // "-r--r--r--  1 0      0       70000 Jan  1  1970 setup.exe" / "dr-xr-xr-x ... BOOT"
  const std::regex entry(R"(^([d-])\S*\s+\d+\s+\S+\s+\S+\s+(\d+)\s+\S+\s+\d+\s+[\d:]+\s+(.*)$)");
  std::map<std::string, uint64_t> listed;
  std::map<std::string, bool> isDir;
  std::istringstream lines(list.out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, entry)) continue;
    std::string name = m[3];
    // A directory may be shown with a closing slash; "BOOT/" has to become "BOOT" to match the
    // expected path.
    if (!name.empty() && name.back() == '/') name.pop_back();
    // "." is the root's own entry and is left out of the count.
    if (name == "." || name.empty()) continue;
    listed["/" + name] = std::stoull(m[2]);
    isDir["/" + name] = m[1] == "d";
  }
  ExpectListing(listed, isDir, "bsdtar", list.out);

  // `-C` needs a directory that exists, which SetUp has created.
  const zeltest::RunResult extract = Shell("bsdtar -xf " + Quote(path_) + " -C " + Quote(out_));
  ASSERT_EQ(extract.exitStatus, 0) << extract.out;
  ExpectExtracted(out_, "bsdtar");
}

}  // namespace
