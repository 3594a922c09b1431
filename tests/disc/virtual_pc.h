// A virtual PC (qemu with its BIOS) that boots a disc, presses a key once the disc's boot
// program asks for one, and runs until the first hard disk's boot sector shows its marker.
#pragma once

#include <string>

namespace disctest {

inline constexpr char kHardDiskMarker[] = "HARD DISK BOOT SECTOR RUNS";

struct PcRun {
  std::string console;  // what the PC wrote to its debug console (the boot program's text)
  bool keyPressed = false;
};

// Bounded: the PC is stopped after at most a minute whatever it does.
PcRun BootDiscInPc(const std::string& iso, const std::string& workDir);

}  // namespace disctest
