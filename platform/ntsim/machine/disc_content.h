// What a CD/DVD drive's volume shows of a recorded disc in its tray: the ISO 9660 content of
// the disc's image, unpacked into discs/X-N.content/ (again whenever the image changed) and
// served read-only by the kernel.
#pragma once

#include <string>

#include "platform/ntsim/machine/machine.h"

namespace ntsim {

// The host folder that holds the content of the disc in the drive at a letter, or "" when the
// drive has no recorder, no disc, or a disc without a readable ISO 9660 volume. A drive asked
// for its disc pulls an open tray in.
std::string DiscContentFolder(Machine& machine, char letter);

}  // namespace ntsim
