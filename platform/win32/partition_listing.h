// The installation's "run.cmd": it runs "getpartitions.vbs" of the system folder with the script
// host and leaves the script's echoed lines in "RESULT.TXT" there. Here the machine plays the
// script host and WMI: it echoes, for every disk in number order, the disk's caption and its
// DeviceID, then each partition's DeviceID followed by the logical disks on it.
#pragma once

#include <string>

#include "platform/ntsim/machine/machine.h"

namespace win32sim {

// The lines, each ended by CR LF, that the script echoes on this machine.
std::string PartitionListing(const ntsim::Machine& machine);
// Runs the helper: without "getpartitions.vbs" in the system folder the script host writes
// nothing. False with the last error set when "RESULT.TXT" cannot be written.
bool RunPartitionListing();

}  // namespace win32sim
