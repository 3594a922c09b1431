/*
 * Builds a script as a chain of fragments: each step makes one through a wrapper call, and
 * Composition appends it to the ScriptFile, so the order of the Add calls is the order in the
 * file. After the first failure the remaining steps do nothing and the result is 0. Both backup
 * kinds run through CreateBackupScript and differ in the opcode name and the drive fragments;
 * drive restores use the same composition as partition restores.
 */
#include "frontend/script_compose.h"

#include <functional>

#include "frontend/script_file.h"
#include "frontend/script_strings.h"

namespace {

// Makes fragments in order and appends each at once; the first that fails ends the composition.
class Composition {
 public:
  // When the file cannot be created, ok_ stays false, every Add returns at once and Finish gives
  // 0.
  explicit Composition(const std::string& path) : file_(path) { ok_ = file_.Create(); }

  void Add(const std::function<uint32_t(ScriptFragment&)>& make) {
    if (!ok_) return;
    ScriptFragment fragment;
    // A maker that returns 0 stops the expression before Append, so nothing of a failed fragment
    // reaches the file.
    ok_ = make(fragment) != 0 && file_.Append(fragment);
  }

  // After a failure Commit is not called, which leaves the cleanup to ScriptFile's destructor.
  int Finish() { return ok_ && file_.Commit() ? 1 : 0; }

 private:
  ScriptFile file_;
  bool ok_ = false;
};

// The converted strings live until their fragment has been made.
struct Wide {
  bool ok = true;
  ScriptWideString value;
  explicit Wide(const std::string& text) { ok = ScriptStringToWide(text, value); }
  // Points into value's buffer, so the result must not be used after this object is gone. An empty
  // text gives a null pointer and a count of 0, with ok still true.
  ScrString Counted() const { return value.Counted(); }
};

void AddOptions(Composition& c, const std::string& destination, const std::string& backupName, bool eraseMedia,
                bool createRescue, const std::string& rescueRecorder) {
  // Capturing by reference works because Add runs the maker before it returns and keeps no copy of
  // it.
  c.Add([&](ScriptFragment& f) -> uint32_t {
    Wide drive(destination), name(backupName), recorder(rescueRecorder);
    if (!drive.ok || !name.ok || !recorder.ok) return 0;
    BkScrOptions options{drive.Counted(), eraseMedia ? 1 : 0, name.Counted(), createRescue ? 1 : 0,
                         recorder.Counted()};
    return ScriptWriteOptions(options, f);
  });
}

int CreateBackupScript(const std::string& opcode, bool wholeDrives, const std::string& scriptPath,
                       const std::string& destination, const std::string& backupName, bool eraseMedia,
                       const std::vector<std::string>& objects, bool createRescue, const std::string& rescueRecorder) {
  Composition c(scriptPath);
  c.Add([&](ScriptFragment& f) { return ScriptWriteOpcode(opcode, f); });
  c.Add(ScriptBeginParameters);
  AddOptions(c, destination, backupName, eraseMedia, createRescue, rescueRecorder);
  c.Add(ScriptBeginStorage);
  // An empty list still writes the storage begin and end fragments, with nothing between them.
  for (const std::string& object : objects) {
    c.Add([&](ScriptFragment& f) -> uint32_t {
      Wide name(object);
      if (!name.ok) return 0;
      return wholeDrives ? ScriptBeginPhysDrive(BkScrPhysDrive{name.Counted()}, f)
                         : ScriptBeginLogicalDrive(BkScrLogicalDrive{name.Counted(), 0}, f);
    });
    // Must choose by the same flag as the begin fragment above, or the pair would not match.
    c.Add(wholeDrives ? ScriptEndPhysDrive : ScriptEndLogicalDrive);
  }
  c.Add(ScriptEndStorage);
  c.Add(ScriptEndParameters);
  return c.Finish();
}

}  // namespace

std::string ScriptPath() {
  char folder[260];
  UINT length = GetSystemDirectoryA(folder, sizeof folder);
  // The call returns 0 on failure and the needed size when the buffer is too small, so both ends
  // are checked. "C:\Windows\system32" gives "C:\backup_script.xml".
  if (length < 3 || length >= sizeof folder) return "";
  return std::string(folder, 3) + "backup_script.xml";
}

std::string ScriptBackupDriveName(uint32_t number) {
  return number <= 9 ? "Hard Disk " + std::to_string(number) : "";
}

std::string ScriptRestoreDriveName(uint32_t number) {
  return number <= 9 ? "PHYSICALDRIVE" + std::to_string(number) : "";
}

int CreatePartitionBackupScript(const std::string& scriptPath, const std::string& destination,
                                const std::string& backupName, bool eraseMedia,
                                const std::vector<std::string>& partitions, bool createRescue,
                                const std::string& rescueRecorder) {
  // The false selects the logical drive fragments for the objects.
  return CreateBackupScript("PartitionBackup", false, scriptPath, destination, backupName, eraseMedia, partitions,
                            createRescue, rescueRecorder);
}

int CreatePhysDriveBackupScript(const std::string& scriptPath, const std::string& destination,
                                const std::string& backupName, bool eraseMedia, const std::vector<std::string>& drives,
                                bool createRescue, const std::string& rescueRecorder) {
  return CreateBackupScript("PhysDriveBackup", true, scriptPath, destination, backupName, eraseMedia, drives,
                            createRescue, rescueRecorder);
}

int CreateRestoreScript(const std::string& scriptPath, const std::string& backupFile, uint32_t type,
                        const std::vector<std::string>& sources, const std::vector<std::string>& destinations) {
  Composition c(scriptPath);
  c.Add([](ScriptFragment& f) { return ScriptWriteOpcode("Restore", f); });
  c.Add(ScriptBeginParameters);
  c.Add([&](ScriptFragment& f) -> uint32_t {
    Wide path(backupFile);
    return path.ok ? ScriptWriteRsHeader(RsScrHeader{path.Counted(), type}, f) : 0;
  });
  // A source without its destination is a pair that cannot be written.
  for (size_t i = 0; i < sources.size(); ++i) {
    c.Add([&](ScriptFragment& f) -> uint32_t {
      // With three sources and two destinations, i = 2 fails the composition. Surplus destinations
      // are never looked at.
      if (i >= destinations.size()) return 0;
      Wide source(sources[i]), target(destinations[i]);
      if (!source.ok || !target.ok) return 0;
      return ScriptWriteRsMapping(RsScrMapping{source.Counted(), target.Counted()}, f);
    });
  }
  c.Add(ScriptEndParameters);
  return c.Finish();
}

int CreateDriveRestoreScript(const std::string& scriptPath, const std::string& backupFile, uint32_t type,
                             const std::vector<std::string>& sources, const std::vector<std::string>& destinations) {
  return CreateRestoreScript(scriptPath, backupFile, type, sources, destinations);
}
