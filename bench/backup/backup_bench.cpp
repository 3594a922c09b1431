// Times a scheduled backup of a 1 GiB partition through `ntsim boot` (survey, engine, volume
// files on E:) and the engine alone pulling the same partition into nothing; prints both and
// their ratio (goal: the whole run keeps at least 0.9 of the engine's speed).
#include <chrono>
#include <cstdio>
#include <string>

#include "native/archive/tqfs_engine.h"
#include "native/env/env.h"
#include "platform/ntsim/ntsim.h"
#include "tests/backup/backup_machine.h"

namespace {

const std::string kMachine =
    "start 2024-01-15 09:30:00\n"
    "disk 0 size=1100MiB\n"
    "partition 0 start=2048 size=1GiB type=0x07 primary active\n"
    "disk 1 size=1200MiB fill=no\n"
    "partition 1 start=2048 size=rest type=0x07 primary\n"
    "volume C: disk=0 partition=1 label=SYSTEM\n"
    "volume E: disk=1 partition=1 label=BACKUP\n";

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The engine on C: with no volume limit, its bytes dropped.
double EngineAlone(const std::string& dir, uint64_t& bytes) {
  std::string error;
  if (!ntsim::Attach(dir, error)) return -1;
  EnvVolumeInfo info;
  EnvVolumeGetInfo(u"\\??\\C:", nullptr, &info);
  auto start = std::chrono::steady_clock::now();
  PTQFS_HANDLE engine = TQFSCreate();
  UNICODE_STRING name, property;
  EnvStringInitW(&name, u"C:", FALSE);
  TQFSAddObject(engine, &name);
  EnvStringInitW(&property, u"VolumeInfo", FALSE);
  TQFSSetBinaryProperty(engine, &property, &info, sizeof info, FALSE);
  TQFSSetMaxFileSize(engine, 0, 0);
  static UCHAR buffer[65536];
  ULONG done = 0;
  bytes = 0;
  while (TQFSRead(engine, 0, buffer, sizeof buffer, &done) == 0 && done != 0) bytes += done;
  TQFSClose(engine);
  double seconds = Seconds(start);
  ntsim::Detach();
  return seconds;
}

}  // namespace

int main() {
  backuptest::BackupMachine m(kMachine);
  backuptest::BackupJob job;
  job.drives = {u"C:\\"};
  m.Schedule(job);
  auto start = std::chrono::steady_clock::now();
  apptest::RunResult r = m.Boot("Enter Enter");
  const double whole = Seconds(start);
  const uint64_t written = m.Size('E', "BackupData.001.xbk");
  if (r.exitStatus != 0 || written == 0) {
    std::printf("backup run failed (exit %d)\n%s\n", r.exitStatus, r.output.c_str());
    return 1;
  }
  uint64_t bytes = 0;
  const double engine = EngineAlone(m.Dir(), bytes);
  std::printf("scheduled backup of 1 GiB: %.2f s (%.0f MiB/s of source), %llu bytes of volume files\n", whole,
              1024.0 / whole, static_cast<unsigned long long>(written));
  std::printf("engine alone:              %.2f s (%.0f MiB/s of source), %llu archive bytes\n", engine,
              1024.0 / engine, static_cast<unsigned long long>(bytes));
  std::printf("ratio (engine / whole run): %.3f  (goal >= 0.9)\n", engine / whole);
  return 0;
}
