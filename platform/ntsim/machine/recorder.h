// CD/DVD recorders of the machine description: `recorder X: vendor=... product=... revision=...
// class=N`, each at the letter of a `volume X: cdrom` line above it. The tray starts empty.
#pragma once

#include <string>
#include <vector>

#include "platform/ntsim/machine/machine.h"

namespace ntsim {

// Parses the words of one recorder line (words[0] is "recorder") into desc.recorders.
bool ParseRecorderLine(const std::vector<std::string>& words, MachineDesc& desc, std::string& error);
// The normalised lines of every recorder (every value explicit), one per recorder.
std::string FormatRecorderLines(const MachineDesc& desc);
// The recorder at a letter (any case), or null.
const RecorderDesc* FindRecorder(const MachineDesc& desc, char letter);

}  // namespace ntsim
